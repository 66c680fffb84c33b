// The check the shell makes on every bridge call.
#include <gtest/gtest.h>

#include "core/acl/access_control.h"

namespace dovra::acl {
namespace {

// Runs the compiled-in table with window "main" and a local page unless told otherwise, so each
// case below names only what differs from the page the host actually loads.
CheckResult check(std::string_view command, std::string_view window = "main",
                  const PageOrigin& origin = PageOrigin::local_page()) {
  return check_command(access_control_data(), command, window, origin);
}

TEST(CommandCheck, AllowsGrantedCommandsFromTheMainWindow) {
  // These five come from different plug-ins, including core tray and shell open, and each is
  // expected to carry no command scope of its own.
  for (const char* command : {"plugin:dialog|open", "plugin:dialog|message", "plugin:fs|read_file",
                              "plugin:tray|remove_by_id", "plugin:shell|open"}) {
    auto result = check(command);
    ASSERT_TRUE(result) << command << ": " << result.error;
    // The authorization echoes the command key exactly as sent.
    EXPECT_EQ(result.authorization->command, command);
    EXPECT_EQ(result.authorization->command_scope, nullptr) << command;
  }
}

// Scopes travel with the authorization: spawn gets a command scope whose first allow entry names
// the sidecar and no global scope, while fs read_file gets the fs global scope, which exists but
// allows nothing.
TEST(CommandCheck, HandsOnTheScopesThatApply) {
  auto spawn = check("plugin:shell|spawn");
  ASSERT_TRUE(spawn);
  EXPECT_EQ(spawn.authorization->plugin, "shell");
  ASSERT_NE(spawn.authorization->command_scope, nullptr);
  EXPECT_EQ(spawn.authorization->command_scope->allow.front().at("name"), "dovra-sidecar");
  EXPECT_EQ(spawn.authorization->global_scope, nullptr);

  auto read = check("plugin:fs|read_file");
  ASSERT_TRUE(read);
  ASSERT_NE(read.authorization->global_scope, nullptr);
  EXPECT_TRUE(read.authorization->global_scope->allow.empty());
}

// Every refusal uses one error text built from the command as sent, including the empty one. The
// cases cover a command the table lacks, the "core:" spelling of a granted key, a window other
// than exactly "main", an empty window, a remote page, and an uppercase prefix, so matching is
// case-sensitive.
TEST(CommandCheck, RefusesWithTheKeyAsSent) {
  struct Case {
    const char* command;
    const char* window;
    PageOrigin origin;
  };
  const Case cases[] = {
      {"plugin:dialog|confirm", "main", PageOrigin::local_page()},
      {"plugin:window|set_size", "main", PageOrigin::local_page()},
      {"plugin:shell|kill", "main", PageOrigin::local_page()},
      {"plugin:fs|write_file", "main", PageOrigin::local_page()},
      {"plugin:core:tray|remove_by_id", "main", PageOrigin::local_page()},
      {"plugin:dialog|open", "main2", PageOrigin::local_page()},
      {"plugin:dialog|open", "", PageOrigin::local_page()},
      {"plugin:dialog|open", "main", PageOrigin::remote_page("https://example.com/")},
      {"PLUGIN:dialog|open", "main", PageOrigin::local_page()},
      {"", "main", PageOrigin::local_page()},
  };
  for (const auto& c : cases) {
    auto result = check(c.command, c.window, c.origin);
    EXPECT_FALSE(result) << c.command << " from " << c.window;
    EXPECT_EQ(result.error, std::string("Command ") + c.command + " not allowed by ACL");
  }
}

// A hand-built table: "a" is granted to window main for remote pages matching one URL pattern
// only, and "b" to any window on local pages but also denied to "side-*".
TEST(CommandCheck, DenyWinsAndRemoteGrantsMatchTheirUrls) {
  AccessControlData data;
  data.allowed_commands["plugin:x|a"] = {ResolvedGrant{{"main"}, {}, {false, {"https://*.example.com/**"}}, {}}};
  data.allowed_commands["plugin:x|b"] = {ResolvedGrant{{"*"}, {}, {true, {}}, {}}};
  data.denied_commands["plugin:x|b"] = {ResolvedGrant{{"side-*"}, {}, {true, {}}, {}}};

  EXPECT_TRUE(check_command(data, "plugin:x|a", "main", PageOrigin::remote_page("https://a.example.com/p/q")));
  EXPECT_FALSE(check_command(data, "plugin:x|a", "main", PageOrigin::remote_page("https://example.org/")));
  // The grant for "a" is remote-only, so even the local page is refused.
  EXPECT_FALSE(check_command(data, "plugin:x|a", "main", PageOrigin::local_page()));
  EXPECT_TRUE(check_command(data, "plugin:x|b", "other", PageOrigin::local_page()));
  // "side-panel" matches both the allow "*" and the deny "side-*", and the deny wins.
  EXPECT_FALSE(check_command(data, "plugin:x|b", "side-panel", PageOrigin::local_page()));
}

// Only the origin counts: path, query and fragment are ignored, but a longer host, a port, another
// scheme or the origin text buried in a path makes the page remote.
TEST(CommandCheck, PageOriginComparesTheWholeOrigin) {
  const std::pair<const char*, bool> cases[] = {
      {"dovra://localhost", true},
      {"dovra://localhost/", true},
      {"dovra://localhost/gallery?x=1", true},
      {"dovra://localhost#top", true},
      {"dovra://localhost.example.com/", false},
      {"dovra://localhost:8080/", false},
      {"http://localhost/", false},
      {"https://example.com/dovra://localhost/", false},
      {"", false},
  };
  for (const auto& [url, local] : cases) {
    auto origin = origin_of(url, "dovra://localhost");
    EXPECT_EQ(origin.local, local) << url;
    // A remote origin keeps the whole URL unchanged.
    if (!local) {
      EXPECT_EQ(origin.url, url);
    }
  }
}

TEST(GlobMatch, Patterns) {
  struct Case {
    const char* pattern;
    const char* text;
    bool match;
  };
  const Case cases[] = {
      {"main", "main", true},       {"main", "main2", false},      {"main", "mai", false},
      {"main", "", false},          {"*", "anything", true},       {"*", "", true},
      {"ma?n", "main", true},       {"ma?n", "man", false},        {"side-*", "side-1", true},
      {"/a/*", "/a/b", true},       {"/a/*", "/a/b/c", false},     {"/a/**", "/a/b/c", true},
      {"/a/**", "/a", false},       {"/a/*/c", "/a/b/c", true},    {"/a/?", "/a//", false},
  };
  for (const auto& c : cases) EXPECT_EQ(glob_match(c.pattern, c.text), c.match) << c.pattern << " vs " << c.text;
}

}  // namespace
}  // namespace dovra::acl
