/*
 * Checks the path helpers: where the sidecar program lies relative to the host executable, the
 * Linux user data folder, and a child's environment with one variable set. Each function takes the
 * executable path, environment values or OS kind as arguments, so the cases need no real files or
 * process environment.
 */
#include <gtest/gtest.h>

#include "core/paths.hpp"

namespace {

using dovra::OsKind;

// The sidecar goes in the host's folder, unless that folder is named exactly "deps" and has a
// parent, in which case it goes in the parent.
TEST(SidecarPath, BesideTheHostOrAboveDeps) {
  const struct {
    const char* exe;
    OsKind os;
    const char* expected;
  } cases[] = {
      {"/opt/dovra/dovra-desktop", OsKind::Linux, "/opt/dovra/dovra-sidecar"},
      {"/opt/dovra/deps/dovra-desktop", OsKind::Linux, "/opt/dovra/dovra-sidecar"},
      {"/opt/dovra/Deps/dovra-desktop", OsKind::Linux, "/opt/dovra/Deps/dovra-sidecar"},    // exactly "deps"
      {"/opt/dovra/deps2/dovra-desktop", OsKind::Linux, "/opt/dovra/deps2/dovra-sidecar"},
      {"/deps/dovra-desktop", OsKind::Linux, "/dovra-sidecar"},
      {"deps/dovra-desktop", OsKind::Linux, "deps/dovra-sidecar"},                          // "deps" without a parent
      {"/opt/dovra/dovra-desktop.exe", OsKind::Windows, "/opt/dovra/dovra-sidecar.exe"},
      {"/opt/dovra/deps/dovra-desktop.exe", OsKind::Windows, "/opt/dovra/dovra-sidecar.exe"},
  };
  for (const auto& c : cases) {
    // The sidecar's base name is passed separately; the OS kind decides whether ".exe" is added.
    const auto p = dovra::sidecar_program_path(c.exe, "dovra-sidecar", c.os);
    ASSERT_TRUE(p) << c.exe;
    EXPECT_EQ(p.value().string(), c.expected) << c.exe;
  }
}

TEST(SidecarPath, WindowsSuffixRule) {
  const std::pair<const char*, const char*> cases[] = {
      {"tool", "/a/tool.exe"},
      {"tool.exe", "/a/tool.exe"},      // already ends in the extension
      {"tool.EXE", "/a/tool.EXE.exe"},  // compared exactly
      {"tool.v2", "/a/tool.v2.exe"},    // appended, not replaced
      {"toolexe", "/a/toolexe.exe"},    // "exe" in the name is no extension
  };
  for (const auto& [name, expected] : cases) {
    // Only an exact lower-case ".exe" counts as already present; anything else gets ".exe"
    // appended to the whole name.
    EXPECT_EQ(dovra::sidecar_program_path("/a/host.exe", name, OsKind::Windows).value().string(), expected) << name;
    // Linux never appends.
    EXPECT_EQ(dovra::sidecar_program_path("/a/host", name, OsKind::Linux).value().string(),
              std::string("/a/") + name);
  }
}

TEST(SidecarPath, HostWithoutParentFolderFails) {
  // A bare file name and an empty path have no parent folder, so no path results.
  EXPECT_FALSE(dovra::sidecar_program_path("dovra-desktop", "dovra-sidecar", OsKind::Linux));
  EXPECT_FALSE(dovra::sidecar_program_path("", "dovra-sidecar", OsKind::Linux));
}

TEST(DataHome, XdgWhenAbsoluteElseHome) {
  using O = std::optional<std::string_view>;
  // An absolute first argument wins. A relative, empty or missing one falls back to home plus
  // ".local/share", and with no usable home the result is empty.
  EXPECT_EQ(dovra::linux_user_data_home(O("/x/data"), O("/home/u")).value(), "/x/data");
  EXPECT_EQ(dovra::linux_user_data_home(O("relative/data"), O("/home/u")).value(), "/home/u/.local/share");
  EXPECT_EQ(dovra::linux_user_data_home(O(""), O("/home/u")).value(), "/home/u/.local/share");
  EXPECT_EQ(dovra::linux_user_data_home(std::nullopt, O("/home/u")).value(), "/home/u/.local/share");
  EXPECT_FALSE(dovra::linux_user_data_home(std::nullopt, std::nullopt));
  EXPECT_FALSE(dovra::linux_user_data_home(O("rel"), O("")));
}

TEST(Environment, AddedVariableReplacesInheritedOnes) {
  const std::vector<std::string> inherited = {"PATH=/bin", "DOVRA_DESKTOP_DATA_DIR=/old", "HOME=/h",
                                              "DOVRA_DESKTOP_DATA_DIR=/older", "DOVRA_DESKTOP_DATA_DIR_X=keep",
                                              "NOEQUALS"};
  // Every inherited entry named exactly DOVRA_DESKTOP_DATA_DIR is removed, repeats included. A
  // longer name sharing the prefix and an entry without "=" are kept, and the new entry is
  // appended last.
  const auto env = dovra::environment_with(inherited, "DOVRA_DESKTOP_DATA_DIR", "/new dir");
  EXPECT_EQ(env, (std::vector<std::string>{"PATH=/bin", "HOME=/h", "DOVRA_DESKTOP_DATA_DIR_X=keep", "NOEQUALS",
                                           "DOVRA_DESKTOP_DATA_DIR=/new dir"}));
}

}  // namespace
