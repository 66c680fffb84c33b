// The plug-ins' own checks of a call's arguments against its scopes.
#include <gtest/gtest.h>

#include "core/acl/access_control.h"
#include "core/plugins/dialog_args.h"
#include "core/plugins/fs_scope.h"
#include "core/plugins/shell_scope.h"

namespace dovra::plugins {
namespace {

using nlohmann::json;

// The error text, empty on success: a check that should have failed then
// reports the case instead of throwing out of the loop.
template <class T>
std::string error_of(const Result<T>& result) {
  return result ? std::string() : result.error().message;
}

// Host executable whose folder, /opt/dovra, is where the sidecar would be looked for.
constexpr const char* kHost = "/opt/dovra/dovra-desktop";

// The command scope the compiled table grants to the main window's local page. It is null when the
// command is refused or unscoped, so the shell tests run against the real grant.
const acl::CommandScope* granted_scope(const char* command) {
  auto result = acl::check_command(acl::access_control_data(), command, "main", acl::PageOrigin::local_page());
  return result ? result.authorization->command_scope : nullptr;
}

// The sidecar is found beside the host executable, one folder up when the host sits in "deps", and
// gets ".exe" on Windows. For example, "/opt/dovra/deps/dovra-desktop.exe" yields
// "/opt/dovra/dovra-sidecar.exe". Spawn and execute resolve alike.
TEST(ShellScope, SidecarFollowsTheHostsPlatformAndFolderWithAnyArguments) {
  const struct {
    const char* host_exe;
    OsKind os;
    const char* sidecar;
  } hosts[] = {
      {"/opt/dovra/dovra-desktop", OsKind::Linux, "/opt/dovra/dovra-sidecar"},
      {"/opt/dovra/dovra-desktop.exe", OsKind::Windows, "/opt/dovra/dovra-sidecar.exe"},
      {"/opt/dovra/deps/dovra-desktop", OsKind::Linux, "/opt/dovra/dovra-sidecar"},  // "deps": one folder up
      {"/opt/dovra/deps/dovra-desktop.exe", OsKind::Windows, "/opt/dovra/dovra-sidecar.exe"},
  };
  for (const auto& host : hosts) {
    for (const char* command : {"plugin:shell|spawn", "plugin:shell|execute"}) {
      // The granted entry has args set to true, so any list is accepted, even one that looks like
      // a shell command.
      for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"--port", "8787"}, {"; rm -rf /"}}) {
        auto result = check_program({"dovra-sidecar", args, true}, granted_scope(command), host.host_exe, host.os);
        ASSERT_TRUE(result) << host.host_exe << ", " << command << ": " << error_of(result);
        // generic_string gives forward slashes, so the Windows cases compare against the same path
        // text.
        EXPECT_EQ(result.value().generic_string(), host.sidecar) << host.host_exe << ", " << command;
      }
    }
  }
  // A host path without a folder names no sidecar.
  EXPECT_FALSE(check_program({"dovra-sidecar", {}, true}, granted_scope("plugin:shell|spawn"), "dovra-desktop",
                             OsKind::Linux));
}

// Only the exact name with the sidecar flag passes. The same name without the flag, an absolute or
// relative path and a different case are all refused with the program as sent in the error text.
TEST(ShellScope, RefusesEveryOtherProgram) {
  const ProgramRequest cases[] = {
      {"dovra-sidecar", {}, false},       // the same name, but not as the sidecar
      {"sh", {"-c", "id"}, true},
      {"/usr/bin/dovra-sidecar", {}, true},
      {"../dovra-sidecar", {}, true},
      {"Dovra-Sidecar", {}, true},
  };
  for (const auto& request : cases) {
    auto result = check_program(request, granted_scope("plugin:shell|spawn"), kHost, OsKind::Linux);
    EXPECT_FALSE(result) << request.program;
    EXPECT_EQ(error_of(result), "program not allowed on the configured shell scope: " + request.program);
  }
  // A missing scope refuses even the sidecar.
  EXPECT_FALSE(check_program({"dovra-sidecar", {}, true}, nullptr, kHost, OsKind::Linux));
}

// In a custom scope, an "args" array allows exactly that argument list, an entry without "args"
// allows only no arguments, and a deny entry naming the program overrides its allow.
TEST(ShellScope, ArgumentRulesAndDenyEntries) {
  acl::CommandScope scope;
  scope.allow = {json{{"name", "tool"}, {"cmd", "/usr/bin/tool"}, {"args", json::array({"--version"})}},
                 json{{"name", "quiet"}, {"cmd", "/usr/bin/quiet"}}};
  EXPECT_TRUE(check_program({"tool", {"--version"}, false}, &scope, kHost, OsKind::Linux));
  EXPECT_FALSE(check_program({"tool", {"--help"}, false}, &scope, kHost, OsKind::Linux));
  EXPECT_TRUE(check_program({"quiet", {}, false}, &scope, kHost, OsKind::Linux));
  EXPECT_FALSE(check_program({"quiet", {"x"}, false}, &scope, kHost, OsKind::Linux));
  scope.deny = {json{{"name", "quiet"}}};
  EXPECT_FALSE(check_program({"quiet", {}, false}, &scope, kHost, OsKind::Linux));
}

// The request reads "program", "args" and "options.sidecar", and tolerates a null "cwd". A missing
// or empty program, a non-text argument, a non-boolean sidecar or a non-object body all fail as
// invalid arguments.
TEST(ShellScope, ParsesSpawnArguments) {
  auto ok = parse_program_request(
      json::parse(R"({"program":"dovra-sidecar","args":["a","b"],"options":{"sidecar":true,"cwd":null}})"));
  ASSERT_TRUE(ok) << error_of(ok);
  EXPECT_EQ(ok.value().program, "dovra-sidecar");
  EXPECT_EQ(ok.value().args, (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(ok.value().sidecar);
  for (const char* bad : {R"({"args":[]})", R"({"program":""})", R"({"program":"x","args":[1]})",
                          R"({"program":"x","options":{"sidecar":"yes"}})", R"("x")"}) {
    auto result = parse_program_request(json::parse(bad));
    EXPECT_FALSE(result) << bad;
    EXPECT_NE(error_of(result).find("invalid arguments"), std::string::npos) << bad;
  }
}

// Only http, https, mailto and tel pass, with the scheme matched in any case. There must be
// content after the scheme, web addresses need "//" and a host, and spaces or line breaks are
// refused. An accepted address is returned unchanged.
TEST(ShellOpen, OnlyWebMailAndTelephoneAddresses) {
  const std::pair<const char*, bool> cases[] = {
      {"https://example.com/a?b#c", true}, {"HTTP://example.com", true},   {"mailto:anna@example.com", true},
      {"tel:+3212345678", true},           {"file:///etc/passwd", false},  {"javascript:alert(1)", false},
      {"/usr/bin/xterm", false},           {"example.com", false},         {"https:example.com", false},
      {"https://", false},                 {"mailto:", false},             {"https://a.com/x y", false},
      {"https://a.com/\n--x", false},      {"smb://host/share", false},    {"", false},
  };
  for (const auto& [url, allowed] : cases) {
    auto result = check_open_url(url);
    EXPECT_EQ(static_cast<bool>(result), allowed) << url;
    if (allowed) {
      EXPECT_EQ(result.value(), url);
    } else {
      EXPECT_NE(error_of(result).find("only web (http, https), mail (mailto) and telephone (tel)"), std::string::npos);
    }
  }
  // The open request needs "path" to be text.
  EXPECT_TRUE(parse_open_request(json{{"path", "https://example.com"}}));
  EXPECT_FALSE(parse_open_request(json{{"path", 5}}));
}

// The granted fs scope allows nothing, so even a file under the app-data folder is refused, as are
// relative and empty paths. The error echoes the path as given.
TEST(FsScope, TheGrantedEmptyScopeRefusesEveryPath) {
  auto result = acl::check_command(acl::access_control_data(), "plugin:fs|read_file", "main",
                                   acl::PageOrigin::local_page());
  ASSERT_TRUE(result);
  const FolderVariables folders = {{"$APPDATA", "/home/u/.config/app"}, {"$HOME", "/home/u"}};
  for (const char* path : {"/home/u/.config/app/x.json", "/etc/passwd", "/", "relative.txt", ""}) {
    auto check = check_fs_path(path, result.authorization->global_scope, result.authorization->command_scope, folders);
    EXPECT_FALSE(check) << path;
    EXPECT_EQ(error_of(check), std::string("forbidden path: ") + path);
  }
}

TEST(FsScope, AllowAndDenyPatterns) {
  const FolderVariables folders = {{"$APPDATA", "/data/app"}, {"$HOME", "/home/u"}};
  acl::GlobalScope scope;
  scope.allow = {json{{"path", "$APPDATA"}}, json{{"path", "$APPDATA/**"}}, json{{"path", "$HOME/*"}},
                 json{{"path", "$UNKNOWN/**"}}};
  scope.deny = {json{{"path", "$APPDATA/secret/**"}}};
  // Paths are normalized before matching: "./" and "//" collapse, and ".." is resolved. So
  // "/data/app/x/../secret/key" hits the deny and "/home/u/../../etc/passwd" leaves $HOME.
  // "/data/application" is refused because patterns match whole segments.
  const std::pair<const char*, bool> cases[] = {
      {"/data/app", true},
      {"/data/app/a/b.txt", true},
      {"/data/app/./a//b.txt", true},
      {"/data/app/secret/key", false},
      {"/data/app/x/../secret/key", false},
      {"/data/app/../other", false},
      {"/data/application", false},
      {"/home/u/notes.txt", true},
      {"/home/u/docs/notes.txt", false},
      {"/home/u/../../etc/passwd", false},
  };
  for (const auto& [path, allowed] : cases) {
    EXPECT_EQ(static_cast<bool>(check_fs_path(path, &scope, nullptr, folders)), allowed) << path;
  }
  // A deny in either scope wins over an allow in the other.
  acl::CommandScope deny_all;
  deny_all.deny = {json{{"path", "$HOME/*"}}};
  EXPECT_FALSE(check_fs_path("/home/u/notes.txt", &scope, &deny_all, folders));
  // On success the value is the normalized path, e.g. "/data/app/a/../b" becomes "/data/app/b".
  EXPECT_EQ(check_fs_path("/data/app/a/../b", &scope, nullptr, folders).value(), "/data/app/b");
}

// All open options are read from the nested "options" object. The extra "recursive" field is
// tolerated.
TEST(DialogArgs, OpenOptions) {
  auto result = parse_open_dialog_args(json::parse(
      R"({"options":{"directory":true,"multiple":false,"title":"Choose export folder","defaultPath":"/home/u",
          "filters":[{"name":"Images","extensions":["jpg","png"]}],"recursive":true}})"));
  ASSERT_TRUE(result) << error_of(result);
  EXPECT_TRUE(result.value().directory);
  EXPECT_FALSE(result.value().multiple);
  EXPECT_EQ(result.value().title, "Choose export folder");
  EXPECT_EQ(result.value().default_path, "/home/u");
  ASSERT_EQ(result.value().filters.size(), 1u);
  EXPECT_EQ(result.value().filters[0].extensions, (std::vector<std::string>{"jpg", "png"}));

  // A missing, null or null-field options object, or a null body, yields defaults: no directory
  // mode, no title and no default path.
  for (const char* defaults : {R"({})", R"({"options":null})", R"({"options":{"title":null}})", "null"}) {
    auto parsed = parse_open_dialog_args(json::parse(defaults));
    ASSERT_TRUE(parsed) << defaults << ": " << error_of(parsed);
    EXPECT_FALSE(parsed.value().directory);
    EXPECT_FALSE(parsed.value().title);
    EXPECT_FALSE(parsed.value().default_path);
  }
}

// Errors start with the command name and give the field's path in backticks. The filter case is
// matched only from "extensions" on, so the test does not fix how the filter's position is
// written.
TEST(DialogArgs, WrongTypesAreRefusedWithTheirField) {
  const std::pair<const char*, const char*> open_cases[] = {
      {R"({"options":{"directory":"yes"}})", "`options.directory` must be a boolean"},
      {R"({"options":{"multiple":1}})", "`options.multiple` must be a boolean"},
      {R"({"options":{"title":7}})", "`options.title` must be a text"},
      {R"({"options":{"defaultPath":["/"]}})", "`options.defaultPath` must be a text"},
      {R"({"options":{"filters":{}}})", "`options.filters` must be a list"},
      {R"({"options":{"filters":[{"name":"x","extensions":[1]}]}})", "extensions` must be a list of texts"},
      {R"({"options":"folder"})", "`options` must be an object"},
  };
  for (const auto& [args, fragment] : open_cases) {
    auto result = parse_open_dialog_args(json::parse(args));
    EXPECT_FALSE(result) << args;
    EXPECT_EQ(error_of(result).rfind("invalid arguments for plugin:dialog|open: ", 0), 0u) << error_of(result);
    EXPECT_NE(error_of(result).find(fragment), std::string::npos) << error_of(result);
  }
  // Save applies the same defaultPath rule under its own command name.
  auto save = parse_save_dialog_args(json::parse(R"({"options":{"defaultPath":false}})"));
  EXPECT_EQ(error_of(save), "invalid arguments for plugin:dialog|save: `options.defaultPath` must be a text");
}

// Buttons default to Ok. The text "YesNo" selects that pair, and an object with ok and cancel
// labels gives OkCancel with those labels.
TEST(DialogArgs, MessageAskAndConfirm) {
  auto message = parse_message_dialog_args(json::parse(R"({"message":"Done","title":"Dovra","kind":"warning"})"));
  ASSERT_TRUE(message) << error_of(message);
  EXPECT_EQ(message.value().message, "Done");
  EXPECT_EQ(message.value().kind, MessageKind::Warning);
  EXPECT_EQ(message.value().buttons, MessageButtons::Ok);

  auto ask = parse_message_dialog_args(json::parse(R"({"message":"Sure?","buttons":"YesNo"})"));
  ASSERT_TRUE(ask);
  EXPECT_EQ(ask.value().buttons, MessageButtons::YesNo);

  auto confirm = parse_message_dialog_args(
      json::parse(R"({"message":"Delete?","buttons":{"ok":"Delete","cancel":"Keep"}})"));
  ASSERT_TRUE(confirm);
  EXPECT_EQ(confirm.value().buttons, MessageButtons::OkCancel);
  EXPECT_EQ(confirm.value().ok_label, "Delete");
  EXPECT_EQ(confirm.value().cancel_label, "Keep");

  // Each bad case is matched by its field fragment only, since the full message text is not fixed
  // here.
  const std::pair<const char*, const char*> bad[] = {
      {R"({})", "`message` must be a text"},
      {R"({"message":3})", "`message` must be a text"},
      {R"({"message":"x","kind":"fatal"})", "`kind` must be"},
      {R"({"message":"x","buttons":"Maybe"})", "`buttons` must be"},
      {R"({"message":"x","buttons":{"ok":1}})", "`buttons.ok` must be a text"},
      {R"({"message":"x","title":{}})", "`title` must be a text"},
  };
  for (const auto& [args, fragment] : bad) {
    auto result = parse_message_dialog_args(json::parse(args));
    EXPECT_FALSE(result) << args;
    EXPECT_NE(error_of(result).find(fragment), std::string::npos) << error_of(result);
  }
}

}  // namespace
}  // namespace dovra::plugins
