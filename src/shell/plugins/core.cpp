/*
 * Five built-in plug-ins answer page commands synchronously: app facts from the config, path
 * arithmetic, window and web view queries, and page events. Each `invoke` compares `call.command`
 * against its known names, reads arguments with the `text_arg`/`texts_arg` checks, and returns
 * JSON or an error naming "plugin:<name>|<command>". The event plug-in keeps the one piece of
 * shared state, a mutex-guarded list of listeners; emitting copies the matching listeners under
 * the lock and then runs a callback script in each listener's window. The plug-ins are static
 * objects that `core_plugin` finds by name.
 */
#include "shell/plugins/core.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <vector>

#include "shell/app.hpp"

namespace dovra::shell {

namespace {

using nlohmann::json;

// The shell layer's own version.
constexpr std::string_view kShellVersion = "1.0.0";

// Builds the error's command text from the plug-in name, so a "frob" call to the path plug-in
// reports "plugin:path|frob".
Error unsupported(std::string_view plugin, const Invoke& call) {
  return unsupported_command("plugin:" + std::string(plugin) + "|" + call.command);
}

// Fails alike when `args` is not an object, lacks the key or holds a non-text there; the message
// names the key.
Result<std::string> text_arg(const json& args, const char* name) {
  if (!args.is_object() || !args.contains(name) || !args[name].is_string()) {
    return Error{std::string("invalid arguments: `") + name + "` must be a text"};
  }
  return args[name].get<std::string>();
}

// One non-text element rejects the whole list; an empty array is accepted and gives an empty
// vector.
Result<std::vector<std::string>> texts_arg(const json& args, const char* name) {
  if (!args.is_object() || !args.contains(name) || !args[name].is_array()) {
    return Error{std::string("invalid arguments: `") + name + "` must be a list of texts"};
  }
  std::vector<std::string> out;
  for (const auto& v : args[name]) {
    if (!v.is_string()) return Error{std::string("invalid arguments: `") + name + "` must be a list of texts"};
    out.push_back(v.get<std::string>());
  }
  return out;
}

class AppPlugin : public Plugin {
 public:
  std::string_view name() const override { return "app"; }
  // Every answer but the last two comes from the app's config; "supports_multiple_windows" is
  // always true.
  Result<json> invoke(App& app, const Invoke& call) override {
    const auto& c = call.command;
    if (c == "name") return json(app.config().product_name);
    if (c == "version") return json(app.config().version);
    if (c == "identifier") return json(app.config().identifier);
    if (c == "shell_version") return json(kShellVersion);
    if (c == "supports_multiple_windows") return json(true);
    return unsupported(name(), call);
  }
};

// Path joining and splitting, on the platform's path rules.
class PathPlugin : public Plugin {
 public:
  std::string_view name() const override { return "path"; }
  Result<json> invoke(App&, const Invoke& call) override {
    namespace fs = std::filesystem;
    const auto& c = call.command;
    // Parts are joined with `/=`, so an absolute part replaces everything before it: ["a", "/b",
    // "c"] gives "/b/c".
    if (c == "join" || c == "resolve") {
      auto parts = texts_arg(call.args, "paths");
      if (!parts) return parts.error();
      fs::path joined;
      for (const auto& p : parts.value()) joined /= fs::path(p);
      if (c == "resolve") {
        std::error_code ec;
        // Relative results are made absolute against the current working folder; the later
        // `lexically_normal` only removes "." and ".." textually and never consults the disk or
        // follows links.
        joined = fs::absolute(joined, ec);
        if (ec) return Error{"cannot resolve the path: " + ec.message()};
      }
      return json(joined.lexically_normal().string());
    }
    // Every command below needs a single `path` text, so an unknown command without one reports
    // the argument error, not the unsupported one.
    auto path = text_arg(call.args, "path");
    if (!path) return path.error();
    const fs::path p(path.value());
    // An empty path normalises to nothing, hence the explicit ".": "a/./b/../c" gives "a/c", ""
    // gives ".".
    if (c == "normalize") return json(p.empty() ? std::string(".") : p.lexically_normal().string());
    if (c == "is_absolute") return json(p.is_absolute());
    if (c == "dirname") {
      // A trailing separator leaves no file name, so the parent is used first: "a/b/" becomes
      // "a/b" and answers "a". A bare "a" has no parent, and "/" is its own parent; both are
      // errors.
      const fs::path trimmed = p.has_filename() ? p : p.parent_path();
      if (!trimmed.has_parent_path() || trimmed.parent_path() == trimmed) return Error{"the path has no parent folder"};
      return json(trimmed.parent_path().string());
    }
    if (c == "extname") {
      // `extension()` keeps the leading dot, which `substr(1)` drops: "x.tar.gz" answers "gz";
      // ".bashrc" has no extension under the library's rules and is an error.
      const std::string ext = p.extension().string();
      if (ext.empty()) return Error{"the path has no extension"};
      return json(ext.substr(1));
    }
    if (c == "basename") {
      // As in dirname, a trailing separator falls back to the last real component: "a/b/" answers
      // "b".
      std::string base = (p.has_filename() ? p : p.parent_path()).filename().string();
      if (base.empty()) return Error{"the path has no base name"};
      if (call.args.contains("ext") && call.args["ext"].is_string()) {
        const std::string ext = call.args["ext"].get<std::string>();
        // The suffix is cut only when the name stays non-empty: "x.txt" with ".txt" gives "x",
        // ".txt" with ".txt" stays ".txt".
        if (!ext.empty() && base.size() > ext.size() && base.ends_with(ext)) base.resize(base.size() - ext.size());
      }
      return json(base);
    }
    return unsupported(name(), call);
  }
};

// The window named in the call's `label`, else the calling one.
std::string target_label(const Invoke& call) {
  if (call.args.is_object() && call.args.contains("label") && call.args["label"].is_string()) {
    return call.args["label"].get<std::string>();
  }
  return call.window_label;
}

json size_of(int w, int h) { return json{{"width", w}, {"height", h}}; }
json position_of(int x, int y) { return json{{"x", x}, {"y", y}}; }

class WindowPlugin : public Plugin {
 public:
  std::string_view name() const override { return "window"; }
  Result<json> invoke(App& app, const Invoke& call) override {
    const auto& c = call.command;
    // Only this command needs no window; all others look the window up first, so an unknown label
    // reports `window_info`'s error before any command check.
    if (c == "get_all_windows") return json(app.windows().window_labels());
    auto found = app.windows().window_info(target_label(call));
    if (!found) return found.error();
    const WindowInfo& w = found.value();
    if (c == "title") return json(w.title);
    if (c == "inner_size") return size_of(w.inner_width, w.inner_height);
    if (c == "outer_size") return size_of(w.outer_width, w.outer_height);
    if (c == "inner_position") return position_of(w.inner_x, w.inner_y);
    if (c == "outer_position") return position_of(w.outer_x, w.outer_y);
    if (c == "scale_factor") return json(w.scale_factor);
    if (c == "theme") return json(w.theme);
    // Each boolean query is a row here, matched by a linear scan over the command name.
    const std::pair<const char*, bool> flags[] = {
        {"is_focused", w.focused},         {"is_maximized", w.maximized},     {"is_minimized", w.minimized},
        {"is_fullscreen", w.fullscreen},   {"is_visible", w.visible},         {"is_decorated", w.decorated},
        {"is_resizable", w.resizable},     {"is_maximizable", w.maximizable}, {"is_minimizable", w.minimizable},
        {"is_closable", w.closable},       {"is_always_on_top", w.always_on_top}, {"is_enabled", w.enabled},
    };
    for (const auto& [flag, value] : flags) {
      if (c == flag) return json(value);
    }
    return unsupported(name(), call);
  }
};

// One web view per window, labelled like its window.
class WebviewPlugin : public Plugin {
 public:
  std::string_view name() const override { return "webview"; }
  Result<json> invoke(App& app, const Invoke& call) override {
    const auto& c = call.command;
    if (c == "get_all_webviews") {
      json all = json::array();
      // Each window is listed with a web view of the same label, following the
      // one-web-view-per-window rule.
      for (const auto& label : app.windows().window_labels()) all.push_back({{"label", label}, {"windowLabel", label}});
      return all;
    }
    if (c == "webview_position" || c == "webview_size") {
      auto found = app.windows().window_info(target_label(call));
      if (!found) return found.error();
      // The web view fills its window's content area.
      if (c == "webview_position") return position_of(0, 0);
      return size_of(found.value().inner_width, found.value().inner_height);
    }
    return unsupported(name(), call);
  }
};

// Events between the page and the shell: the page listens with a callback
// of the bridge, emit delivers to every listener of that event name.
class EventPlugin : public Plugin {
 public:
  std::string_view name() const override { return "event"; }

  Result<json> invoke(App& app, const Invoke& call) override {
    const auto& c = call.command;
    // Every event command, unlisten included, needs a valid event name first.
    auto event = text_arg(call.args, "event");
    if (!event) return event.error();
    if (!valid_event_name(event.value())) {
      return Error{"invalid event name: only letters, digits, '-', '/', ':' and '_' are allowed"};
    }
    if (c == "listen") {
      // The handler is a callback id of the page's bridge, later passed back to `runCallback`.
      if (!call.args.contains("handler") || !call.args["handler"].is_number_unsigned()) {
        return Error{"invalid arguments: `handler` must be a callback id"};
      }
      std::lock_guard lock(mutex_);
      // Ids start at 1 and are taken under the lock, so concurrent listens never share one.
      const std::uint64_t id = next_id_++;
      listeners_.push_back({id, event.value(), call.window_label, call.args["handler"].get<std::uint64_t>()});
      return json(id);
    }
    if (c == "unlisten") {
      if (!call.args.contains("eventId") || !call.args["eventId"].is_number_unsigned()) {
        return Error{"invalid arguments: `eventId` must be a listener id"};
      }
      const auto id = call.args["eventId"].get<std::uint64_t>();
      std::lock_guard lock(mutex_);
      // Only the calling window can drop its own listener; an unknown id or another window's id
      // changes nothing and still answers null.
      std::erase_if(listeners_, [&](const Listener& l) { return l.id == id && l.window_label == call.window_label; });
      return json(nullptr);
    }
    if (c == "emit" || c == "emit_to") {
      std::optional<std::string> only;
      if (c == "emit_to") {
        // The target is either a window label text or an object whose `label` is a text.
        const json target = call.args.value("target", json());
        if (target.is_string()) only = target.get<std::string>();
        else if (target.is_object() && target.value("label", json()).is_string()) only = target["label"].get<std::string>();
        else return Error{"invalid arguments: `target` must name a window"};
      }
      // A missing payload is sent as JSON null; plain emit has no `only` and reaches listeners in
      // every window.
      deliver(app, event.value(), call.args.value("payload", json()), only);
      return json(nullptr);
    }
    return unsupported(name(), call);
  }

  // A new page in a window drops every listener that window registered, since their callback ids
  // belonged to the page that was replaced.
  void on_page_load(App&, std::string_view window_label) override {
    std::lock_guard lock(mutex_);
    std::erase_if(listeners_, [&](const Listener& l) { return l.window_label == window_label; });
  }

 private:
  struct Listener {
    std::uint64_t id;
    std::string event;
    std::string window_label;
    std::uint64_t handler;
  };

  // Bytes go through `unsigned char` so `isalnum` never sees a negative value; an empty name is
  // rejected.
  static bool valid_event_name(const std::string& name) {
    if (name.empty()) return false;
    for (unsigned char ch : name) {
      if (!std::isalnum(ch) && ch != '-' && ch != '/' && ch != ':' && ch != '_') return false;
    }
    return true;
  }

  // Matching listeners are copied under the lock and scripts run after it is released, so
  // `evaluate_script` never runs with `mutex_` held.
  void deliver(App& app, const std::string& event, const json& payload, const std::optional<std::string>& only) {
    std::vector<Listener> targets;
    {
      std::lock_guard lock(mutex_);
      for (const auto& l : listeners_) {
        if (l.event == event && (!only || l.window_label == *only)) targets.push_back(l);
      }
    }
    for (const auto& l : targets) {
      // Each callback gets the event name, its own listener id and the shared payload.
      const json data{{"event", event}, {"id", l.id}, {"payload", payload}};
      // JSON text is a valid script expression, so nothing of the payload can
      // leave the call's argument.
      app.windows().evaluate_script(
          l.window_label, "window.__DOVRA_INTERNALS__.runCallback(" + std::to_string(l.handler) + ", " +
                              data.dump(-1, ' ', false, json::error_handler_t::replace) + ");");
    }
  }

  // Guards `listeners_` and `next_id_`, which listen, unlisten, page load and delivery touch from
  // different calls.
  std::mutex mutex_;
  std::vector<Listener> listeners_;
  std::uint64_t next_id_ = 1;
};

// Static instances live for the whole program; their names are distinct, so name lookup finds at
// most one.
AppPlugin g_app;
EventPlugin g_event;
PathPlugin g_path;
WindowPlugin g_window;
WebviewPlugin g_webview;
const std::array<Plugin*, 5> g_core{&g_app, &g_event, &g_path, &g_window, &g_webview};

}  // namespace

// Linear search over the five built-ins; null when no built-in has that name.
Plugin* core_plugin(std::string_view name) {
  for (Plugin* p : g_core) {
    if (p->name() == name) return p;
  }
  return nullptr;
}

// A view of the static array, valid for the program's whole run.
std::span<Plugin* const> core_plugins() { return g_core; }

}  // namespace dovra::shell
