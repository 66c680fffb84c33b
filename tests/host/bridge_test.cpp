// The script bridge's dispatch and the plug-in commands that need no window:
// what reaches a plug-in, what is refused before it, and the answers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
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
using dovra::shell::App;
using dovra::shell::Invoke;

// The page token that call() and msg() use by default. The bridge compares a message's "token"
// field with the token handed to handle_bridge_message, and a missing or different token gets the
// same ACL refusal as a missing grant.
constexpr const char* kToken = "t0ken";
// Counts as local only because its scheme and host equal FakeWindows::origin. The refusal cases
// keep the path and change the host, scheme or window instead.
constexpr const char* kLocalPage = "dovra://localhost/settings";

// Records what reaches it instead of doing anything.
class RecordingPlugin : public dovra::shell::Plugin {
 public:
  explicit RecordingPlugin(std::string name) : name_(std::move(name)) {}
  std::string_view name() const override { return name_; }
  // Keeps a copy of every Invoke so tests can check its command, args, window label, origin and
  // scopes. The bridge wraps the returned text, so a call answers {"ok": "ran spawn"}.
  dovra::Result<json> invoke(App&, const Invoke& call) override {
    calls.push_back(call);
    return json("ran " + call.command);
  }
  // Only calls that passed every bridge check land here. plugin_calls() sums these vectors to
  // prove that a refusal ran no plug-in code.
  std::vector<Invoke> calls;

 private:
  std::string name_;
};

// Stands in for the platform's windows; remembers the last dialog and script.
class FakeWindows : public dovra::shell::WindowSystem {
 public:
  // The bridge takes a page as local only when it matches this value. Tests reassign the origin
  // field to move what counts as local.
  std::string_view local_origin() const override { return origin; }
  // Runs posted work at once on the caller's thread. A plug-in answer that goes through post
  // therefore arrives before handle_bridge_message returns, and call() can read it synchronously.
  void post(std::function<void()> fn) override { fn(); }
  void open_dialog(std::string_view, const dovra::plugins::OpenDialogOptions& o,
                   std::function<void(dovra::Result<json>)> done) override {
    // The options are stored before the failure check, so a test sees what the plug-in parsed even
    // when the dialog then fails.
    opened = o;
    if (failure) return done(dovra::Error{*failure});
    // No choice is reported as null, which the open test expects back as {"ok": null}.
    done(json(nullptr));
  }
  void save_dialog(std::string_view, const dovra::plugins::SaveDialogOptions&, std::function<void(dovra::Result<json>)> done) override {
    if (failure) return done(dovra::Error{*failure});
    done(json("/saved"));
  }
  void message_dialog(std::string_view label, const dovra::plugins::MessageDialogOptions& o,
                      std::function<void(dovra::Result<bool>)> done) override {
    // The options and the window label are kept so a test can check the parsed buttons and which
    // window the dialog belonged to.
    message = o;
    message_window = std::string(label);
    if (failure) return done(dovra::Error{*failure});
    done(true);
  }
  // The desktop starts the handler later; the test says when, and how it went.
  void open_with_default_handler(const std::string& url, std::function<void(dovra::Status)> done) override {
    // The completion is stored, not called. The test calls opening[i].second later, so no answer
    // reaches the page until the test completes it.
    opening.emplace_back(url, std::move(done));
  }
  dovra::Result<dovra::shell::WindowInfo> window_info(std::string_view label) override {
    // Only "main" exists. Any other label gives "window not found: <label>", the exact text the
    // core plug-in test expects for "other".
    if (label != "main") return dovra::Error{"window not found: " + std::string(label)};
    dovra::shell::WindowInfo info;
    info.title = "Dovra Desktop";
    info.inner_width = 1280;
    info.inner_height = 800;
    info.maximized = true;
    return info;
  }
  std::vector<std::string> window_labels() override { return {"main"}; }
  // Each script is recorded with its window label rather than run. The event test checks both the
  // text and the count.
  void evaluate_script(std::string_view label, const std::string& script) override {
    scripts.emplace_back(std::string(label), script);
  }

  std::string origin = "dovra://localhost";
  std::optional<dovra::plugins::OpenDialogOptions> opened;
  std::optional<dovra::plugins::MessageDialogOptions> message;
  std::string message_window;
  std::vector<std::pair<std::string, std::string>> scripts;
  std::vector<std::pair<std::string, std::function<void(dovra::Status)>>> opening;
  // Set: the system cannot show dialogs, and says why.
  std::optional<std::string> failure;
};

class BridgeTest : public ::testing::Test {
 protected:
  BridgeTest() {
    std::vector<std::unique_ptr<dovra::shell::Plugin>> plugins;
    // Fills recorders in the same order, so recorders[0] is "shell", [1] is "dialog" and [2] is
    // "fs". The App owns the plug-ins and recorders only borrows raw pointers to them.
    for (const char* name : {"shell", "dialog", "fs"}) {
      auto p = std::make_unique<RecordingPlugin>(name);
      recorders.push_back(p.get());
      plugins.push_back(std::move(p));
    }
    app = std::make_unique<App>(dovra::build_app_context(dovra::EmbeddedFileTable({}, {})), std::move(plugins));
    app->set_window_system(&windows);
  }

  // The answer of one call, as the page would get it.
  json call(const json& message, std::string_view label = "main", std::string_view page = kLocalPage,
            std::string_view token = kToken) {
    // The callback fills answer. A missing answer fails the EXPECT and then parses as null, so the
    // comparison fails with a readable value.
    std::optional<std::string> answer;
    dovra::shell::handle_bridge_message(*app, label, page, token, message.dump(),
                                        [&](dovra::Result<json> r) { answer = dovra::shell::answer_text(r); });
    EXPECT_TRUE(answer.has_value());
    return json::parse(answer.value_or("null"));
  }
  // Passing std::nullopt leaves the "token" key out entirely, which is how the "no page token"
  // case is built.
  static json msg(const std::string& cmd, json args = json::object(), std::optional<std::string> token = kToken) {
    json m{{"cmd", cmd}, {"args", std::move(args)}};
    if (token) m["token"] = *token;
    return m;
  }
  std::size_t plugin_calls() const {
    std::size_t n = 0;
    for (auto* r : recorders) n += r->calls.size();
    return n;
  }

  FakeWindows windows;
  std::vector<RecordingPlugin*> recorders;
  // Declared after windows, so the App is destroyed first and never outlives the window system it
  // points to.
  std::unique_ptr<App> app;
};

// Every refusal reason gives this one text, with only the command filled in. Examples are a
// missing grant, another window, a foreign page, a bad token or a missing "plugin:" prefix.
json acl_refusal(const std::string& cmd) { return json{{"error", "Command " + cmd + " not allowed by ACL"}}; }

TEST_F(BridgeTest, RefusesWithTheAclTextBeforeAnyPluginCodeRuns) {
  struct Case {
    const char* why;
    json message;
    std::string label;
    std::string page;
  };
  const Case cases[] = {
      {"not granted", msg("plugin:dialog|confirm", {{"message", "x"}}), "main", kLocalPage},
      {"changes the window", msg("plugin:window|set_size"), "main", kLocalPage},
      {"not granted: kill", msg("plugin:shell|kill", {{"pid", 1}}), "main", kLocalPage},
      {"another window", msg("plugin:dialog|open"), "other", kLocalPage},
      {"a remote page", msg("plugin:dialog|open"), "main", "http://127.0.0.1:8787/remote.html"},
      {"a look-alike host", msg("plugin:dialog|open"), "main", "dovra://localhost.example.com/"},
      {"no page token", msg("plugin:dialog|open", json::object(), std::nullopt), "main", kLocalPage},
      {"a wrong page token", msg("plugin:dialog|open", json::object(), "guess"), "main", kLocalPage},
      {"no plug-in prefix", msg("dialog|open"), "main", kLocalPage},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(call(c.message, c.label, c.page), acl_refusal(c.message["cmd"].get<std::string>())) << c.why;
  }
  // A label or origin the page writes into its message changes nothing.
  json forged = msg("plugin:dialog|open");
  forged["label"] = "main";
  forged["origin"] = "dovra://localhost";
  // The label and origin come from handle_bridge_message's own arguments, never from the message
  // body. A remote page that claims "main" and the local origin is still refused.
  EXPECT_EQ(call(forged, "main", "https://example.com/"), acl_refusal("plugin:dialog|open"));
  EXPECT_EQ(plugin_calls(), 0u);
}

TEST_F(BridgeTest, AnAllowedCallReachesItsPluginWithTheCallerAndTheScopes) {
  // The plug-in's return value comes back under "ok". The command reaches the shell plug-in as
  // "spawn", with the "plugin:shell|" prefix removed.
  EXPECT_EQ(call(msg("plugin:shell|spawn", {{"program", "dovra-sidecar"}})), json({{"ok", "ran spawn"}}));
  EXPECT_EQ(call(msg("plugin:fs|read_file", {{"path", "/etc/hostname"}})), json({{"ok", "ran read_file"}}));
  ASSERT_EQ(recorders[0]->calls.size(), 1u);
  const Invoke& spawn = recorders[0]->calls[0];
  EXPECT_EQ(spawn.command, "spawn");
  EXPECT_EQ(spawn.args, json({{"program", "dovra-sidecar"}}));
  EXPECT_EQ(spawn.window_label, "main");
  EXPECT_EQ(spawn.origin, "dovra://localhost");
  // The command scope carries the allow entries granted for this command. Here that is one entry
  // for the "dovra-sidecar" sidecar with args allowed.
  ASSERT_NE(spawn.command_scope, nullptr);
  EXPECT_EQ(spawn.command_scope->allow,
            std::vector<json>{json({{"args", true}, {"name", "dovra-sidecar"}, {"sidecar", true}})});

  ASSERT_EQ(recorders[2]->calls.size(), 1u);
  const Invoke& read = recorders[2]->calls[0];
  // read_file gets no command scope but does get a global scope, and its allow list is empty. The
  // fs refusal test in PluginTest builds on that empty scope.
  EXPECT_EQ(read.command_scope, nullptr);
  ASSERT_NE(read.global_scope, nullptr);
  EXPECT_TRUE(read.global_scope->allow.empty());
}

TEST_F(BridgeTest, OnlyThePlatformsOwnOriginIsLocal) {
  windows.origin = "http://dovra.localhost";
  const json spawn = msg("plugin:shell|spawn", {{"program", "dovra-sidecar"}});
  EXPECT_EQ(call(spawn, "main", "http://dovra.localhost/gallery"), json({{"ok", "ran spawn"}}));
  ASSERT_EQ(recorders[0]->calls.size(), 1u);
  // Invoke::origin is the platform origin, without the page path "/gallery".
  EXPECT_EQ(recorders[0]->calls[0].origin, "http://dovra.localhost");
  for (const char* page : {"dovra://localhost/", "http://dovra.localhost.example.com/", "https://dovra.localhost/"}) {
    EXPECT_EQ(call(spawn, "main", page), acl_refusal("plugin:shell|spawn")) << page;
  }
  EXPECT_EQ(recorders[0]->calls.size(), 1u);
}

TEST_F(BridgeTest, MalformedMessagesAreAnsweredWithAnError) {
  // Text that is not JSON, a non-object, an object without "cmd", and a non-string "cmd" all get
  // the same error text.
  for (const std::string text : {"not json", "[]", R"({"args":{}})", R"({"cmd":7})"}) {
    std::optional<std::string> answer;
    dovra::shell::handle_bridge_message(*app, "main", kLocalPage, kToken, text,
                                        [&](dovra::Result<json> r) { answer = dovra::shell::answer_text(r); });
    EXPECT_EQ(json::parse(answer.value()), json({{"error", "invalid bridge message: expected {cmd, args}"}})) << text;
  }
  EXPECT_EQ(plugin_calls(), 0u);
}

TEST_F(BridgeTest, DeeplyNestedMessagesAreRefusedBeforeAnythingCopiesThem) {
  // Copying and printing JSON recurse: a message 100,000 levels deep in its
  // arguments or in its token ended the host with a stack overflow.
  const auto nested = [](std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); };
  // The token is dumped as a JSON string literal, quotes included, so it can be pasted straight
  // into the message text.
  const std::string token = json(kToken).dump();
  const json too_deep{{"error", "invalid bridge message: nested more than 64 levels deep"}};
  struct Case {
    std::string text;
    json answer;
  };
  // The outer object is one level. args nested 63 deep makes 64 levels and passes, while 64 deep
  // makes 65 and is refused. The deep token case is refused with the depth error rather than the
  // ACL text, so depth is checked before the token.
  const Case cases[] = {
      {R"({"cmd":"plugin:shell|spawn","args":)" + nested(100000) + R"(,"token":)" + token + "}", too_deep},
      {R"({"cmd":"plugin:shell|spawn","args":{},"token":)" + nested(100000) + "}", too_deep},
      {R"({"cmd":"plugin:shell|spawn","args":)" + nested(64) + R"(,"token":)" + token + "}", too_deep},
      {R"({"cmd":"plugin:shell|spawn","args":)" + nested(63) + R"(,"token":)" + token + "}", {{"ok", "ran spawn"}}},
  };
  for (const auto& c : cases) {
    std::optional<std::string> answer;
    dovra::shell::handle_bridge_message(*app, "main", kLocalPage, kToken, c.text,
                                        [&](dovra::Result<json> r) { answer = dovra::shell::answer_text(r); });
    ASSERT_TRUE(answer.has_value());
    // Only the text's size is streamed on failure, since two of the texts are about 200,000
    // characters long.
    EXPECT_EQ(json::parse(*answer), c.answer) << c.text.size();
  }
  ASSERT_EQ(recorders[0]->calls.size(), 1u);
  // Only the 63-level message reached the plug-in, with its arguments unchanged.
  EXPECT_EQ(recorders[0]->calls[0].args.dump(), nested(63));
}

TEST(BridgeAnswer, ReplacesInvalidUtf8InsteadOfFailing) {
  // The byte 0xFF becomes U+FFFD (EF BF BD) in the dumped answer rather than throwing. An Error
  // becomes {"error": message}.
  EXPECT_EQ(dovra::shell::answer_text(json("a\xff" "b")), "{\"ok\":\"a\xEF\xBF\xBD" "b\"}");
  EXPECT_EQ(dovra::shell::answer_text(dovra::Error{"nope"}), R"({"error":"nope"})");
}

TEST(BridgeScript, PutsOnlyTheInternalGlobalOnThePageUnlessAsked) {
  // The second argument only switches the "if" guard of the public "__DOVRA__" global, while the
  // internals global is always present. The token is embedded as a JSON string literal, so its
  // quote is escaped.
  const std::string internal_only = dovra::shell::bridge_script("post", false, "tok\"en");
  EXPECT_NE(internal_only.find("__DOVRA_INTERNALS__"), std::string::npos);
  EXPECT_NE(internal_only.find("if (false) Object.defineProperty(window, '__DOVRA__'"), std::string::npos);
  EXPECT_NE(internal_only.find(R"(var token = "tok\"en";)"), std::string::npos);
  EXPECT_NE(dovra::shell::bridge_script("post", true, "t").find("if (true) Object.defineProperty(window, '__DOVRA__'"),
            std::string::npos);
  // Two fresh tokens differ, and each is 32 characters long.
  EXPECT_NE(dovra::shell::new_page_token(), dovra::shell::new_page_token());
  EXPECT_EQ(dovra::shell::new_page_token().size(), 32u);
}

// The real plug-ins behind the same bridge.
class PluginTest : public BridgeTest {
 protected:
  PluginTest() {
    std::vector<std::unique_ptr<dovra::shell::Plugin>> plugins;
    plugins.push_back(std::make_unique<dovra::shell::ChildProcessPlugin>());
    plugins.push_back(std::make_unique<dovra::shell::DialogPlugin>());
    plugins.push_back(std::make_unique<dovra::shell::FsPlugin>());
    // The App built by BridgeTest is replaced by one holding the real plug-ins. The same
    // FakeWindows is attached again because set_window_system applies to one App.
    app = std::make_unique<App>(dovra::build_app_context(dovra::EmbeddedFileTable({}, {})), std::move(plugins));
    app->set_window_system(&windows);
  }
};

TEST_F(PluginTest, DialogCommandsParseTheirOptionsBeforeShowingAnything) {
  // FakeWindows answers null, so the page gets {"ok": null}. windows.opened shows the nested
  // "options" object was parsed field by field.
  EXPECT_EQ(call(msg("plugin:dialog|open",
                     {{"options", {{"directory", true}, {"multiple", false}, {"title", "Choose sync folder"}}}})),
            json({{"ok", nullptr}}));
  ASSERT_TRUE(windows.opened);
  EXPECT_TRUE(windows.opened->directory);
  EXPECT_EQ(windows.opened->title, "Choose sync folder");

  EXPECT_EQ(call(msg("plugin:dialog|message", {{"message", "Saved"}, {"buttons", "OkCancel"}})), json({{"ok", true}}));
  ASSERT_TRUE(windows.message);
  EXPECT_EQ(windows.message->buttons, dovra::plugins::MessageButtons::OkCancel);
  EXPECT_EQ(windows.message_window, "main");

  // Cleared so the next check proves that invalid arguments are refused before any dialog is
  // requested.
  windows.message.reset();
  const json bad = call(msg("plugin:dialog|message", {{"message", 5}}));
  EXPECT_EQ(bad, json({{"error", "invalid arguments for plugin:dialog|message: `message` must be a text"}}));
  EXPECT_FALSE(windows.message);
}

TEST_F(PluginTest, ADialogTheSystemCannotShowIsAnErrorNotACancel) {
  // The system's text is passed through unchanged for open, save and message. None of them reports
  // the failure as a cancelled dialog.
  windows.failure = "the system's open dialog failed: Unspecified error (0x80004005)";
  const json error = {{"error", *windows.failure}};
  EXPECT_EQ(call(msg("plugin:dialog|open", {{"options", {{"directory", true}}}})), error);
  EXPECT_EQ(call(msg("plugin:dialog|save", json::object())), error);
  EXPECT_EQ(call(msg("plugin:dialog|message", {{"message", "Saved"}})), error);
}

TEST_F(PluginTest, OpenAnswersOnceTheDesktopStartedTheHandlerOrWithTheSystemsReason) {
  const std::string web = "https://harvenne.test/help";
  // One slot per request. A slot stays empty until that request's callback runs.
  std::vector<std::optional<json>> answers(3);
  // Returns without waiting. For web and mail addresses the answer depends on when the test
  // completes the stored callback.
  auto open = [&](std::size_t i, const std::string& address) {
    dovra::shell::handle_bridge_message(*app, "main", kLocalPage, kToken,
                                        msg("plugin:shell|open", {{"path", address}}).dump(),
                                        [&answers, i](dovra::Result<json> r) {
                                          answers[i] = json::parse(dovra::shell::answer_text(r));
                                        });
  };
  open(0, web);
  open(1, "mailto:studio@harvenne.test");
  // Not an address the desktop may be handed: refused at once.
  open(2, "file:///etc/passwd");
  // Only the two allowed addresses reached the desktop. The "file:" address was answered with an
  // error without being handed over.
  ASSERT_EQ(windows.opening.size(), 2u);
  EXPECT_EQ(windows.opening[0].first, web);
  EXPECT_EQ(windows.opening[1].first, "mailto:studio@harvenne.test");
  ASSERT_TRUE(answers[2]);
  EXPECT_TRUE(answers[2]->contains("error")) << *answers[2];

  EXPECT_FALSE(answers[0]) << "answered before the handler started";
  EXPECT_FALSE(answers[1]);
  const std::string reason = "cannot open mailto:studio@harvenne.test: No application is associated (os error 1155)";
  // The two callbacks are completed in reverse order to show that each answer is tied to its own
  // request. An empty Status becomes {"ok": null}, and an Error keeps the system's reason as it
  // is.
  windows.opening[1].second(dovra::Error{reason});
  windows.opening[0].second({});
  EXPECT_EQ(answers[0], json({{"ok", nullptr}}));
  EXPECT_EQ(answers[1], json({{"error", reason}}));
}

TEST_F(PluginTest, FileSystemRefusesEveryPathOfTheEmptyScopeAndTouchesNothing) {
  const auto dir = std::filesystem::temp_directory_path() / ("dovra-bridge-test-" + std::to_string(::getpid()));
  // The fs global scope allows nothing. So an absolute path, a path with "..", a relative path and
  // a recursive mkdir all get "forbidden path: " followed by the path exactly as sent.
  for (const auto& [cmd, args] : std::vector<std::pair<std::string, json>>{
           {"plugin:fs|mkdir", {{"path", dir.string()}, {"options", {{"recursive", true}}}}},
           {"plugin:fs|read_text_file", {{"path", "/etc/hostname"}}},
           {"plugin:fs|exists", {{"path", "/etc/../etc/hostname"}}},
           {"plugin:fs|read_dir", {{"path", "relative"}}},
       }) {
    EXPECT_EQ(call(msg(cmd, args)), json({{"error", "forbidden path: " + args["path"].get<std::string>()}})) << cmd;
  }
  // The refused mkdir created nothing on disk.
  EXPECT_FALSE(std::filesystem::exists(dir));
}

TEST_F(PluginTest, FileSystemWorksInsideAScopeThatAllowsAFolder) {
  const auto dir = std::filesystem::temp_directory_path() / ("dovra-fs-scope-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "note.txt") << "hi";
  const dovra::acl::GlobalScope scope{{json({{"path", dir.string() + "/**"}})}, {json({{"path", dir.string() + "/secret*"}})}};
  dovra::shell::FsPlugin fs;
  auto run = [&](std::string command, json args) {
    // Calls the plug-in directly, bypassing the bridge's ACL. The fields are command, args, label,
    // origin, command scope (none here) and global scope.
    Invoke call{std::move(command), std::move(args), "main", "dovra://localhost", nullptr, &scope};
    return dovra::shell::answer_text(fs.invoke(*app, call));
  };
  EXPECT_EQ(run("read_text_file", {{"path", (dir / "note.txt").string()}}), R"({"ok":"hi"})");
  // read_file answers the bytes as numbers: "hi" becomes [104, 105].
  EXPECT_EQ(run("read_file", {{"path", (dir / "note.txt").string()}}), R"({"ok":[104,105]})");
  // A missing path inside the scope is answered with false, not with an error.
  EXPECT_EQ(run("exists", {{"path", (dir / "missing").string()}}), R"({"ok":false})");
  EXPECT_EQ(run("mkdir", {{"path", (dir / "a" / "b").string()}, {"options", {{"recursive", true}}}}), R"({"ok":null})");
  EXPECT_TRUE(std::filesystem::is_directory(dir / "a" / "b"));
  EXPECT_EQ(run("read_text_file", {{"path", (dir / "secret.txt").string()}}),
            json({{"error", "forbidden path: " + (dir / "secret.txt").string()}}).dump());
  // "dir/../x" starts with the allowed prefix but leaves the folder, and it is refused.
  EXPECT_EQ(run("read_text_file", {{"path", (dir / ".." / "x").string()}}),
            json({{"error", "forbidden path: " + (dir / ".." / "x").string()}}).dump());
  std::filesystem::remove_all(dir);
}

TEST_F(PluginTest, CorePluginsAnswerQueriesAndRefuseWhatTheHostCannotBack) {
  struct Case {
    const char* cmd;
    json args;
    json answer;
  };
  // Window commands without a label act on "main". join resolves "..": "/a" + "b/../c" + "d.txt"
  // gives "/a/c/d.txt". dirname ignores the trailing slash, and basename strips the given ext.
  const Case cases[] = {
      {"plugin:app|name", {}, {{"ok", "Dovra Desktop"}}},
      {"plugin:app|identifier", {}, {{"ok", "com.harvenne.dovra-desktop"}}},
      {"plugin:window|inner_size", {{"label", "main"}}, {{"ok", {{"width", 1280}, {"height", 800}}}}},
      {"plugin:window|is_maximized", {}, {{"ok", true}}},
      {"plugin:window|title", {{"label", "other"}}, {{"error", "window not found: other"}}},
      {"plugin:path|join", {{"paths", {"/a", "b/../c", "d.txt"}}}, {{"ok", "/a/c/d.txt"}}},
      {"plugin:path|dirname", {{"path", "/a/b/"}}, {{"ok", "/a"}}},
      {"plugin:path|basename", {{"path", "/a/b.txt"}, {"ext", ".txt"}}, {{"ok", "b"}}},
      {"plugin:path|extname", {{"path", "/a/b"}}, {{"error", "the path has no extension"}}},
      {"plugin:path|is_absolute", {{"path", "a/b"}}, {{"ok", false}}},
      {"plugin:path|join", {{"paths", "/a"}}, {{"error", "invalid arguments: `paths` must be a list of texts"}}},
      {"plugin:app|register_listener", {}, {{"error", "command plugin:app|register_listener is not supported by this host"}}},
      {"plugin:tray|new", {}, {{"error", "command plugin:tray|new is not supported by this host"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(call(msg(c.cmd, c.args)), c.answer) << c.cmd;
}

TEST_F(PluginTest, EventsReachTheListenersOfTheirNameUntilThePageChanges) {
  // listen answers with an id, which later appears in the emitted event. 7 is the handler number
  // that runCallback receives.
  const json id = call(msg("plugin:event|listen", {{"event", "saved"}, {"handler", 7}}))["ok"];
  call(msg("plugin:event|listen", {{"event", "other"}, {"handler", 8}}));
  // Only the listener for "saved" gets a script. The payload is inserted as JSON, and "</script>"
  // stays unescaped.
  EXPECT_EQ(call(msg("plugin:event|emit", {{"event", "saved"}, {"payload", {{"x", "</script>"}}}})), json({{"ok", nullptr}}));
  ASSERT_EQ(windows.scripts.size(), 1u);
  EXPECT_EQ(windows.scripts[0].first, "main");
  EXPECT_EQ(windows.scripts[0].second,
            "window.__DOVRA_INTERNALS__.runCallback(7, {\"event\":\"saved\",\"id\":" + id.dump() +
                ",\"payload\":{\"x\":\"</script>\"}});");
  // Names are limited to a small set of characters. A quote or parenthesis in the name is refused
  // before any script is built.
  EXPECT_EQ(call(msg("plugin:event|emit", {{"event", "a'); alert(1); ('"}})),
            json({{"error", "invalid event name: only letters, digits, '-', '/', ':' and '_' are allowed"}}));

  // After on_page_load for "main", the listeners registered by the old page are gone, and emitting
  // "saved" adds no script.
  for (auto* p : dovra::shell::core_plugins()) p->on_page_load(*app, "main");
  call(msg("plugin:event|emit", {{"event", "saved"}}));
  EXPECT_EQ(windows.scripts.size(), 1u);
}

}  // namespace

// The bridge tests build an App but never run the event loop.
namespace dovra::platform {
// Any call returns an Error and no loop is entered.
Error run_event_loop(shell::App&, shell::SetupFn) { return Error{"no event loop in unit tests"}; }
}  // namespace dovra::platform
