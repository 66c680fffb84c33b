// Fuzzes the bridge with the text a page posts: parse, token check, access
// check and dispatch to the host's real plug-ins, over windows that show
// nothing. One input is a page's messages in order, split at NUL bytes (the
// transport hands the host C strings, so no message holds one); the page is
// then reloaded, which drops what it registered.
//
// Besides sanitizer reports, these count as failures: a message answered
// other than exactly once, an answer that is not {"ok": ...} or {"error": ...}
// in JSON, and an event script whose argument is not one JSON value.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/app_config.hpp"
#include "shell/app.hpp"
#include "shell/bridge.hpp"
#include "shell/plugins/child_process.hpp"
#include "shell/plugins/core.hpp"
#include "shell/plugins/dialog.hpp"
#include "shell/plugins/fs.hpp"

namespace {

using nlohmann::json;
namespace shell = dovra::shell;

constexpr std::string_view kToken = "fuzz-page-token";
constexpr std::string_view kPage = "dovra://localhost/gallery";
constexpr std::size_t kMaxMessages = 8;

[[noreturn]] void fail(const char* what, std::string_view detail) {
  std::fprintf(stderr, "bridge_fuzz: %s: %.*s\n", what, int(detail.size()), detail.data());
  std::abort();
}

// Windows that answer at once and show nothing: dialogs are cancelled,
// scripts are checked and dropped.
class QuietWindows : public shell::WindowSystem {
 public:
  std::string_view local_origin() const override { return "dovra://localhost"; }
  void post(std::function<void()> fn) override { fn(); }
  void open_dialog(std::string_view, const dovra::plugins::OpenDialogOptions&, std::function<void(dovra::Result<json>)> done) override {
    done(json(nullptr));
  }
  void save_dialog(std::string_view, const dovra::plugins::SaveDialogOptions&, std::function<void(dovra::Result<json>)> done) override {
    done(json(nullptr));
  }
  void message_dialog(std::string_view, const dovra::plugins::MessageDialogOptions&,
                      std::function<void(dovra::Result<bool>)> done) override {
    done(false);
  }
  void open_with_default_handler(const std::string&, std::function<void(dovra::Status)> done) override { done({}); }
  dovra::Result<shell::WindowInfo> window_info(std::string_view label) override {
    if (label != "main") return dovra::Error{"window not found: " + std::string(label)};
    shell::WindowInfo info;
    info.title = "Dovra Desktop";
    info.inner_width = 1280;
    info.inner_height = 800;
    return info;
  }
  std::vector<std::string> window_labels() override { return {"main"}; }
  void evaluate_script(std::string_view, const std::string& script) override {
    // runCallback(<handler>, <one JSON value>);
    constexpr std::string_view head = "window.__DOVRA_INTERNALS__.runCallback(";
    const std::size_t comma = script.find(", ");
    if (!script.starts_with(head) || comma == std::string::npos || !script.ends_with(");")) {
      fail("malformed event script", script);
    }
    const std::string_view argument = std::string_view(script).substr(comma + 2, script.size() - comma - 4);
    if (!json::accept(argument)) fail("event script argument is not one JSON value", script);
  }
};

struct Host {
  QuietWindows windows;
  std::unique_ptr<shell::App> app;
};

Host* g_host = nullptr;
std::filesystem::path g_scratch;

void remove_scratch() {
  std::error_code ec;
  std::filesystem::remove_all(g_scratch, ec);
}

void reload_page(shell::App& app) {
  for (const auto& p : app.plugins()) p->on_page_load(app, "main");
  for (shell::Plugin* p : shell::core_plugins()) p->on_page_load(app, "main");
}

void handle(shell::App& app, std::string_view message) {
  int answers = 0;
  std::string answer;
  shell::handle_bridge_message(app, "main", kPage, kToken, message, [&](dovra::Result<json> result) {
    ++answers;
    answer = shell::answer_text(result);
  });
  if (answers != 1) fail(answers ? "answered more than once" : "never answered", message);
  const json envelope = json::parse(answer, nullptr, false);
  if (!envelope.is_object() || envelope.size() != 1 || !(envelope.contains("ok") || envelope.contains("error"))) {
    fail("malformed answer", answer);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The app-data folder (and any other folder the file-system scope might
  // name) lives in a scratch folder of this run.
  std::string scratch = (std::filesystem::temp_directory_path() / "dovra-bridge-fuzz-XXXXXX").string();
  if (!mkdtemp(scratch.data())) fail("cannot make a scratch folder", scratch);
  g_scratch = scratch;
  std::atexit(remove_scratch);
  setenv("HOME", scratch.c_str(), 1);
  setenv("XDG_DATA_HOME", (scratch + "/data").c_str(), 1);

  std::vector<std::unique_ptr<shell::Plugin>> plugins;
  plugins.push_back(std::make_unique<shell::ChildProcessPlugin>());
  plugins.push_back(std::make_unique<shell::DialogPlugin>());
  plugins.push_back(std::make_unique<shell::FsPlugin>());
  g_host = new Host;
  g_host->app = std::make_unique<shell::App>(dovra::build_app_context(dovra::EmbeddedFileTable({}, {})),
                                             std::move(plugins));
  g_host->app->set_window_system(&g_host->windows);
  for (const auto& p : g_host->app->plugins()) {
    if (auto error = p->init(*g_host->app)) fail("plug-in init failed", error->message);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  shell::App& app = *g_host->app;
  for (std::size_t n = 0; n < kMaxMessages; ++n) {
    const std::size_t end = rest.find('\0');
    handle(app, rest.substr(0, end));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  reload_page(app);
  return 0;
}
