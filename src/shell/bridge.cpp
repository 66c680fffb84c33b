#include "shell/bridge.hpp"

#include <atomic>
#include <cstdio>
#include <exception>
#include <memory>
#include <random>
#include <string>
#include <utility>

#include "shell/app.hpp"
#include "shell/plugins/core.hpp"

namespace dovra::shell {

namespace {

using nlohmann::json;

// Keeps the transport in a closure taken before the page's own scripts run,
// so the page cannot swap it; answers come back as an envelope so that a
// failure always rejects with the plain error text.
constexpr std::string_view kBridgeScript = R"JS((function () {
  if (window.__DOVRA_INTERNALS__) return;
  var post = (POST_MESSAGE);
  var token = PAGE_TOKEN;
  var callbacks = new Map();
  var nextCallback = 1;
  function invoke(cmd, args) {
    var text;
    try {
      text = JSON.stringify({ cmd: String(cmd), args: args === undefined ? {} : args, token: token });
    } catch (e) {
      return Promise.reject('invalid arguments: ' + String(e && e.message ? e.message : e));
    }
    return Promise.resolve()
      .then(function () { return post(text); })
      .then(
        function (answer) {
          var envelope = JSON.parse(answer);
          if (Object.prototype.hasOwnProperty.call(envelope, 'error')) throw String(envelope.error);
          return envelope.ok;
        },
        function (e) { throw String(e && e.message ? e.message : e); });
  }
  function transformCallback(fn, once) {
    var id = nextCallback++;
    callbacks.set(id, { fn: fn, once: !!once });
    return id;
  }
  function unregisterCallback(id) { callbacks.delete(id); }
  function runCallback(id, data) {
    var entry = callbacks.get(id);
    if (!entry) return;
    if (entry.once) callbacks.delete(id);
    if (typeof entry.fn === 'function') entry.fn(data);
  }
  var internals = Object.freeze({
    invoke: invoke,
    transformCallback: transformCallback,
    unregisterCallback: unregisterCallback,
    runCallback: runCallback
  });
  Object.defineProperty(window, '__DOVRA_INTERNALS__', { value: internals, enumerable: false });
  if (PUBLIC_GLOBAL) Object.defineProperty(window, '__DOVRA__', { value: Object.freeze({ invoke: invoke }) });
})();
)JS";

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// Deeper than any command's arguments go. Copying and printing JSON recurse,
// so a deeper message could overflow the stack of the thread handling it.
constexpr std::size_t kMaxDepth = 64;

// Reads a message without building it and stops at the first level deeper
// than kMaxDepth; anything else, invalid JSON included, passes.
class DepthCheck final : public nlohmann::json_sax<json> {
 public:
  bool too_deep = false;

  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return enter(); }
  bool key(string_t&) override { return true; }
  bool end_object() override { return leave(); }
  bool start_array(std::size_t) override { return enter(); }
  bool end_array() override { return leave(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  bool enter() {
    too_deep = ++depth_ > kMaxDepth;
    return !too_deep;
  }
  bool leave() {
    --depth_;
    return true;
  }
  std::size_t depth_ = 0;
};

bool nested_too_deeply(std::string_view message) {
  DepthCheck check;
  json::sax_parse(message, &check);
  return check.too_deep;
}

Plugin* find_plugin(App& app, std::string_view name) {
  if (Plugin* p = app.plugin(name)) return p;
  return core_plugin(name);
}

}  // namespace

std::string bridge_script(std::string_view post_message, bool public_global, std::string_view page_token) {
  std::string script(kBridgeScript);
  replace_all(script, "PAGE_TOKEN", nlohmann::json(page_token).dump());
  replace_all(script, "POST_MESSAGE", post_message);
  replace_all(script, "PUBLIC_GLOBAL", public_global ? "true" : "false");
  return script;
}

std::string answer_text(const Result<json>& result) {
  json envelope = result ? json{{"ok", result.value()}} : json{{"error", result.error().message}};
  // Program output and file names need not be valid UTF-8.
  return envelope.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string new_page_token() {
  std::random_device random;
  std::string token;
  for (int i = 0; i < 4; ++i) {
    char part[9];
    std::snprintf(part, sizeof part, "%08x", unsigned(random()));
    token += part;
  }
  return token;
}

void handle_bridge_message(App& app, std::string_view window_label, std::string_view page_url,
                           std::string_view page_token, std::string_view message, Reply reply) {
  if (nested_too_deeply(message)) {
    reply(Error{"invalid bridge message: nested more than " + std::to_string(kMaxDepth) + " levels deep"});
    return;
  }
  const json parsed = json::parse(message, nullptr, false);
  if (!parsed.is_object() || !parsed.contains("cmd") || !parsed["cmd"].is_string()) {
    reply(Error{"invalid bridge message: expected {cmd, args}"});
    return;
  }
  const std::string key = parsed["cmd"].get<std::string>();

  static const acl::AccessControlData kNoGrants;
  const acl::AccessControlData& grants = app.config().access_control ? *app.config().access_control : kNoGrants;
  // Without the page's token the message did not come from the bridge script
  // of the window's top frame, so the window's address says nothing about it.
  const bool from_top_frame = !page_token.empty() && parsed.value("token", json()) == json(page_token);
  const std::string local_origin(app.windows().local_origin());
  const acl::PageOrigin origin =
      from_top_frame ? acl::origin_of(page_url, local_origin) : acl::PageOrigin::remote_page("");
  const acl::CheckResult check = acl::check_command(grants, key, window_label, origin);
  if (!check) {
    reply(Error{check.error});
    return;
  }
  const acl::Authorization& auth = *check.authorization;

  Invoke call;
  call.command = key.substr(key.find('|') + 1);
  call.args = parsed.contains("args") ? parsed["args"] : json::object();
  call.window_label = std::string(window_label);
  call.origin = origin.local ? local_origin : origin.url;
  call.command_scope = auth.command_scope;
  call.global_scope = auth.global_scope;

  Plugin* plugin = find_plugin(app, auth.plugin);
  if (!plugin) {
    reply(unsupported_command(key));
    return;
  }
  // Answers at most once, so a plug-in that throws after answering changes nothing.
  auto answered = std::make_shared<std::atomic<bool>>(false);
  auto target = std::make_shared<Reply>(std::move(reply));
  Reply once = [answered, target](Result<json> result) {
    if (!answered->exchange(true)) (*target)(std::move(result));
  };
  try {
    plugin->invoke_async(app, call, once);
  } catch (const std::exception& e) {
    once(Error{"command " + key + " failed: " + e.what()});
  }
}

}  // namespace dovra::shell
