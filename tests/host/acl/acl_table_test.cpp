// The compiled-in access-control table: what the page in window "main" may
// call, and the manifests it was resolved from.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/acl/access_control.h"

namespace dovra::acl {
namespace {

// Collects the command part after "plugin:<plugin>|" of each allowed key; rfind at position 0 is a
// starts-with test. The expected lists below are alphabetical, so the comparison relies on the
// table yielding keys in sorted order.
std::vector<std::string> keys_with_prefix(const std::string& plugin) {
  std::vector<std::string> keys;
  const std::string prefix = "plugin:" + plugin + "|";
  for (const auto& [key, grants] : access_control_data().allowed_commands) {
    if (key.rfind(prefix, 0) == 0) keys.push_back(key.substr(prefix.size()));
  }
  return keys;
}

TEST(AccessControlTable, GrantsExactlyTheListedCommandsPerPlugin) {
  // Core plug-ins appear under plain names such as "app" and "window", not "core:app". Each core
  // count matches that manifest's default set size further down, e.g. window has 28 commands and
  // core:window has 28 default members.
  const std::map<std::string, std::vector<std::string>> expected = {
      {"app", {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "shell_version",
               "supports_multiple_windows", "version"}},
      {"event", {"emit", "emit_to", "listen", "unlisten"}},
      {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
      {"menu", {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup",
                "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp",
                "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon",
                "set_text", "text"}},
      {"path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
                "resolve_directory"}},
      {"resources", {"close"}},
      {"tray", {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template",
                "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip",
                "set_visible"}},
      {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
      {"window", {"activity_name", "available_monitors", "current_monitor", "cursor_position", "get_all_windows",
                  "inner_position", "inner_size", "internal_toggle_maximize", "is_always_on_top", "is_closable",
                  "is_decorated", "is_enabled", "is_focused", "is_fullscreen", "is_maximizable", "is_maximized",
                  "is_minimizable", "is_minimized", "is_resizable", "is_visible", "monitor_from_point",
                  "outer_position", "outer_size", "primary_monitor", "scale_factor", "scene_identifier", "theme",
                  "title"}},
      {"dialog", {"message", "open", "save"}},
      {"fs", {"exists", "mkdir", "read_dir", "read_file", "read_text_file", "read_text_file_lines",
              "read_text_file_lines_next"}},
      {"shell", {"execute", "open", "spawn"}},
  };
  std::size_t total = 0;
  for (const auto& [plugin, commands] : expected) {
    EXPECT_EQ(keys_with_prefix(plugin), commands) << plugin;
    total += commands.size();
  }
  // The twelve lists sum to 8+4+5+22+8+1+12+4+28+3+7+3 = 105. Since the table itself also holds
  // 105 keys, it has no key outside these twelve prefixes.
  EXPECT_EQ(total, 105u);
  EXPECT_EQ(access_control_data().allowed_commands.size(), 105u);
  // Nothing is denied in the compiled table, so every refusal comes from a missing grant.
  EXPECT_TRUE(access_control_data().denied_commands.empty());
}

// Each key has exactly one grant, for window "main" only, with no webview limits and for the local
// page only. Only shell spawn and execute carry a command scope id, and no key keeps a "core:"
// part.
TEST(AccessControlTable, EveryKeyHasOneLocalGrantForWindowMain) {
  const auto& data = access_control_data();
  for (const auto& [key, grants] : data.allowed_commands) {
    ASSERT_EQ(grants.size(), 1u) << key;
    const ResolvedGrant& grant = grants.front();
    EXPECT_EQ(grant.windows, std::vector<std::string>{"main"}) << key;
    EXPECT_TRUE(grant.webviews.empty()) << key;
    EXPECT_TRUE(grant.context.local) << key;
    EXPECT_TRUE(grant.context.remote_urls.empty()) << key;
    const bool scoped = key == "plugin:shell|spawn" || key == "plugin:shell|execute";
    EXPECT_EQ(grant.scope_id.has_value(), scoped) << key;
    EXPECT_EQ(key.find("core:"), std::string::npos) << key;
  }
}

// Exactly two command scopes exist. Spawn and execute each point at one holding a single sidecar
// allow entry and no deny entry.
TEST(AccessControlTable, SpawnAndExecuteCarryTheSidecarScope) {
  const auto& data = access_control_data();
  ASSERT_EQ(data.command_scopes.size(), 2u);
  std::set<std::size_t> ids;
  for (const char* key : {"plugin:shell|spawn", "plugin:shell|execute"}) {
    const auto& grant = data.allowed_commands.at(key).front();
    ASSERT_TRUE(grant.scope_id) << key;
    ids.insert(*grant.scope_id);
    const CommandScope& scope = data.command_scopes.at(*grant.scope_id);
    ASSERT_EQ(scope.allow.size(), 1u);
    EXPECT_TRUE(scope.deny.empty());
    const ScopeValue& entry = scope.allow.front();
    // Typed values, keys in sorted order.
    EXPECT_EQ(entry.dump(), R"({"args":true,"name":"dovra-sidecar","sidecar":true})");
    EXPECT_TRUE(entry.at("args").is_boolean());
    EXPECT_TRUE(entry.at("sidecar").is_boolean());
    EXPECT_TRUE(entry.at("name").is_string());
  }
  // Two distinct ids in the set show the grants do not share one scope entry.
  EXPECT_EQ(ids.size(), 2u) << "each grant refers to a scope of its own";
}

// The single global scope belongs to fs, with empty allow and deny lists. That is why FsScope
// refuses every path for the granted read_file.
TEST(AccessControlTable, OnlyGlobalScopeIsAnEmptyFsScope) {
  const auto& globals = access_control_data().global_scopes;
  ASSERT_EQ(globals.size(), 1u);
  ASSERT_EQ(globals.begin()->first, "fs");
  EXPECT_TRUE(globals.begin()->second.allow.empty());
  EXPECT_TRUE(globals.begin()->second.deny.empty());
}

// Expected sizes of one manifest: its permissions, its permission sets and the members of its
// default set.
struct ManifestCounts {
  std::size_t permissions;
  std::size_t sets;
  std::size_t default_members;
};

// The thirteen manifests must all be present and no others, each with a default set named
// "default" and no descriptions or global scope schema anywhere. The permission totals
// 0+30+8+10+44+16+2+24+36+156+10+140+10 give 486, and fs alone supplies all 151 sets.
TEST(AccessControlTable, ManifestsMatchTheirCounts) {
  const std::map<std::string, ManifestCounts> expected = {
      {"core", {0, 0, 9}},          {"core:app", {30, 0, 8}},      {"core:event", {8, 0, 4}},
      {"core:image", {10, 0, 5}},   {"core:menu", {44, 0, 22}},    {"core:path", {16, 0, 8}},
      {"core:resources", {2, 0, 1}}, {"core:tray", {24, 0, 12}},   {"core:webview", {36, 0, 4}},
      {"core:window", {156, 0, 28}}, {"dialog", {10, 0, 3}},       {"fs", {140, 151, 3}},
      {"shell", {10, 0, 1}},
  };
  const auto& manifests = access_control_data().manifests;
  ASSERT_EQ(manifests.size(), expected.size());
  std::size_t permissions = 0, sets = 0;
  for (const auto& [key, counts] : expected) {
    ASSERT_TRUE(manifests.count(key)) << key;
    const Manifest& m = manifests.at(key);
    EXPECT_EQ(m.permissions.size(), counts.permissions) << key;
    EXPECT_EQ(m.permission_sets.size(), counts.sets) << key;
    ASSERT_TRUE(m.default_set) << key;
    EXPECT_EQ(m.default_set->identifier, "default");
    EXPECT_EQ(m.default_set->description, "");
    EXPECT_EQ(m.default_set->permissions.size(), counts.default_members) << key;
    EXPECT_FALSE(m.global_scope_schema) << key;
    for (const auto& [id, p] : m.permissions) EXPECT_FALSE(p.description) << key << " " << id;
    for (const auto& [id, s] : m.permission_sets) EXPECT_EQ(s.description, "") << key << " " << id;
    permissions += m.permissions.size();
    sets += m.permission_sets.size();
  }
  EXPECT_EQ(permissions, 486u);
  EXPECT_EQ(sets, 151u);
}

// Order matters here. The "core" default set lists every core manifest's default in a fixed
// sequence, and fs's default ends with "deny-default".
TEST(AccessControlTable, DefaultSetsNameTheirMembersInOrder) {
  const auto& manifests = access_control_data().manifests;
  using V = std::vector<std::string>;
  EXPECT_EQ(manifests.at("core").default_set->permissions,
            (V{"core:path:default", "core:event:default", "core:window:default", "core:webview:default",
               "core:app:default", "core:image:default", "core:resources:default", "core:menu:default",
               "core:tray:default"}));
  EXPECT_EQ(manifests.at("dialog").default_set->permissions, (V{"allow-message", "allow-save", "allow-open"}));
  EXPECT_EQ(manifests.at("fs").default_set->permissions,
            (V{"create-app-specific-dirs", "read-app-specific-dirs-recursive", "deny-default"}));
  EXPECT_EQ(manifests.at("shell").default_set->permissions, V{"allow-open"});
}

// Each core permission names one command after the naming rule, and the
// dialog's ask and confirm act on "message".
TEST(AccessControlTable, PermissionNamesFollowTheirCommands) {
  // Turns underscores into hyphens, so command "set_as_app_menu" must appear as permission
  // "allow-set-as-app-menu" or "deny-set-as-app-menu".
  auto name_for = [](std::string command) {
    std::replace(command.begin(), command.end(), '_', '-');
    return command;
  };
  std::size_t core_permissions = 0;
  std::set<std::string> core_commands;
  for (const auto& [key, m] : access_control_data().manifests) {
    // Only core manifests and shell are held to the naming rule. Shell is checked but left out of
    // the counts below.
    if (key.rfind("core:", 0) != 0 && key != "shell") continue;
    for (const auto& [id, p] : m.permissions) {
      // Each such permission names exactly one command, either allowed or denied, and never a
      // scope.
      ASSERT_EQ(p.commands_allow.size() + p.commands_deny.size(), 1u) << key << " " << id;
      const bool allow = !p.commands_allow.empty();
      const std::string& command = allow ? p.commands_allow.front() : p.commands_deny.front();
      EXPECT_EQ(id, (allow ? "allow-" : "deny-") + name_for(command)) << key;
      EXPECT_FALSE(p.scope_allow) << key << " " << id;
      if (key != "shell") {
        ++core_permissions;
        core_commands.insert(key + "|" + command);
      }
    }
  }
  // 326 is the sum of the core manifests' permission counts above. Spread over 163 distinct
  // commands, that works out to two per command, fitting one allow and one deny each.
  EXPECT_EQ(core_permissions, 326u);
  EXPECT_EQ(core_commands.size(), 163u);

  const auto& dialog = access_control_data().manifests.at("dialog").permissions;
  // Unlike the naming rule, dialog's ask and confirm permissions both grant the "message" command.
  for (const char* id : {"allow-ask", "allow-confirm"}) {
    EXPECT_EQ(dialog.at(id).commands_allow, std::vector<std::string>{"message"}) << id;
  }
}

// In fs, permissions split into scope permissions, which carry path values and no commands, and
// plain "allow-" permissions naming one command.
TEST(AccessControlTable, FsManifestHoldsScopePermissionsWithoutCommands) {
  const Manifest& fs = access_control_data().manifests.at("fs");
  std::size_t command_pairs = 0, scope_permissions = 0, scope_values = 0;
  for (const auto& [id, p] : fs.permissions) {
    if (p.scope_allow) {
      EXPECT_TRUE(p.commands_allow.empty() && p.commands_deny.empty()) << id;
      ++scope_permissions;
      for (const auto& value : *p.scope_allow) {
        ASSERT_EQ(value.size(), 1u) << id;
        const std::string path = value.at("path").get<std::string>();
        EXPECT_EQ(path.front(), '$') << id;
        const auto slash = path.find('/');
        EXPECT_TRUE(slash == std::string::npos || path.substr(slash) == "/*" || path.substr(slash) == "/**") << path;
        ++scope_values;
      }
    } else if (id.rfind("allow-", 0) == 0 && p.commands_allow.size() == 1) {
      ++command_pairs;
    }
  }
  // These are expected counts: 27 single-command allow permissions and 75 scope permissions
  // holding 145 path values between them.
  EXPECT_EQ(command_pairs, 27u);
  EXPECT_EQ(scope_permissions, 75u);
  EXPECT_EQ(scope_values, 145u);
  EXPECT_EQ(fs.permissions.at("create-app-specific-dirs").commands_allow, std::vector<std::string>{"mkdir"});
  // Despite its "deny-" prefix, this permission lists no denied command.
  EXPECT_TRUE(fs.permissions.at("deny-webview-data-linux").commands_deny.empty());
}

}  // namespace
}  // namespace dovra::acl
