// Access-control data: which bridge commands the page may call, from which
// window and origin, and with which scopes. The table is resolved from the
// capability and the plug-ins' permission manifests when the host is built
// (see tools/acl) and is read-only while the host runs.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace dovra::acl {

// Scope values are typed JSON objects; nlohmann::json keeps object keys sorted.
using ScopeValue = nlohmann::json;

struct ScopeLists {
  std::vector<ScopeValue> allow;
  std::vector<ScopeValue> deny;
};

using CommandScope = ScopeLists;
using GlobalScope = ScopeLists;

// Where the calling page was served from: the host's own local origin, or a
// remote address.
struct PageOrigin {
  bool local = true;
  std::string url;  // remote pages only

  static PageOrigin local_page() { return {true, {}}; }
  static PageOrigin remote_page(std::string url) { return {false, std::move(url)}; }
};

// Classifies the calling page's address: local when it lies on the host's
// own origin (e.g. "dovra://localhost"), compared as a whole origin so that
// "dovra://localhost.example.com/" stays remote.
PageOrigin origin_of(std::string_view page_url, std::string_view local_origin);

// Which pages a grant covers: the local origin, or remote addresses that
// match one of the URL patterns.
struct ExecutionContext {
  bool local = true;
  std::vector<std::string> remote_urls;
};

struct ResolvedGrant {
  std::vector<std::string> windows;   // window-label patterns
  std::vector<std::string> webviews;  // web-view label patterns
  ExecutionContext context;
  std::optional<std::size_t> scope_id;  // key into AccessControlData::command_scopes
};

struct Permission {
  std::string identifier;
  std::optional<std::string> description;
  std::vector<std::string> commands_allow;
  std::vector<std::string> commands_deny;
  std::optional<std::vector<ScopeValue>> scope_allow;
  std::optional<std::vector<ScopeValue>> scope_deny;
};

struct PermissionSet {
  std::string identifier;
  std::string description;
  std::vector<std::string> permissions;
};

struct Manifest {
  std::optional<PermissionSet> default_set;
  std::map<std::string, Permission> permissions;         // by identifier
  std::map<std::string, PermissionSet> permission_sets;  // by identifier
  std::optional<nlohmann::json> global_scope_schema;
};

struct AccessControlData {
  std::map<std::string, std::vector<ResolvedGrant>> allowed_commands;
  std::map<std::string, std::vector<ResolvedGrant>> denied_commands;
  std::map<std::size_t, CommandScope> command_scopes;
  std::map<std::string, GlobalScope> global_scopes;  // by plug-in name
  std::map<std::string, Manifest> manifests;         // by plug-in key, e.g. "core:tray"
};

// The table compiled into the host (generated at build time).
const AccessControlData& access_control_data();

// What an allowed call carries on to its plug-in.
struct Authorization {
  std::string command;   // the command key
  std::string plugin;    // "dialog" for "plugin:dialog|open"
  const ResolvedGrant* grant = nullptr;
  const CommandScope* command_scope = nullptr;  // null when the grant has none
  const GlobalScope* global_scope = nullptr;    // null when the plug-in has none
};

struct CheckResult {
  std::optional<Authorization> authorization;
  std::string error;  // set when not allowed

  explicit operator bool() const { return authorization.has_value(); }
};

// The check made on every bridge call before any plug-in code runs.
CheckResult check_command(const AccessControlData& data, std::string_view command,
                          std::string_view window_label, const PageOrigin& origin);

// The text with which a refused call fails on the page.
std::string not_allowed_error(std::string_view command);

// Glob matching as used by window patterns and path scopes: "*" and "?" stop
// at "/", "**" crosses it.
bool glob_match(std::string_view pattern, std::string_view text);

}  // namespace dovra::acl
