/*
 * Decides whether a bridge command may run from a given window label and page origin. The command
 * must be a plug-in key, must have a grant in the allowed table that covers the window and origin,
 * and must have no covering entry in the denied table. An allowed call gets an Authorization whose
 * pointers lead into the read-only table, with the grant's command scope and the plug-in's global
 * scope where they exist. Window and URL patterns go through a recursive glob in which "*" and "?"
 * stay within one "/" segment and "**" crosses segments.
 */
#include "access_control.h"

#include <algorithm>

namespace dovra::acl {
namespace {

// Returns the plug-in name of a command key "plugin:<name>|<command>", or
// nothing when the key does not have that form.
std::optional<std::string> plugin_of(std::string_view command) {
  constexpr std::string_view prefix = "plugin:";
  if (command.substr(0, prefix.size()) != prefix) return std::nullopt;
  auto rest = command.substr(prefix.size());
  auto bar = rest.find('|');
  // A zero bar rejects an empty plug-in name, and a bar as the last character rejects an empty
  // command. So "plugin:dialog|open" gives "dialog", while "plugin:|open" and "plugin:dialog|"
  // give nothing.
  if (bar == std::string_view::npos || bar == 0 || bar + 1 == rest.size()) return std::nullopt;
  return std::string(rest.substr(0, bar));
}

// The window label must match some window pattern first. After that, a local page needs only the
// grant's local flag, and a remote page needs one of the URL patterns to match its full address.
bool covers(const ResolvedGrant& grant, std::string_view window_label, const PageOrigin& origin) {
  bool window_ok = std::any_of(grant.windows.begin(), grant.windows.end(),
                               [&](const std::string& p) { return glob_match(p, window_label); });
  if (!window_ok) return false;
  if (origin.local) return grant.context.local;
  return std::any_of(grant.context.remote_urls.begin(), grant.context.remote_urls.end(),
                     [&](const std::string& p) { return glob_match(p, origin.url); });
}

// Returns the first grant, in stored order, that covers the call. Returns null when the command
// has no entry or no grant covers the call. The pointer stays valid as long as the table does.
const ResolvedGrant* find_covering(const std::map<std::string, std::vector<ResolvedGrant>>& table,
                                   std::string_view command, std::string_view window_label,
                                   const PageOrigin& origin) {
  auto it = table.find(std::string(command));
  if (it == table.end()) return nullptr;
  for (const auto& grant : it->second) {
    if (covers(grant, window_label, origin)) return &grant;
  }
  return nullptr;
}

bool glob_from(std::string_view p, std::string_view t) {
  while (!p.empty()) {
    // "**" tries the rest of the pattern against every suffix of the text, the empty one included,
    // so it can span any number of "/".
    if (p.substr(0, 2) == "**") {
      auto rest = p.substr(2);
      for (std::size_t i = 0; i <= t.size(); ++i) {
        if (glob_from(rest, t.substr(i))) return true;
      }
      return false;
    }
    if (p.front() == '*') {
      auto rest = p.substr(1);
      for (std::size_t i = 0; i <= t.size(); ++i) {
        if (glob_from(rest, t.substr(i))) return true;
        // A single "*" may consume characters only up to the first "/". For "*.js" against
        // "a/b.js", offsets 0 and 1 fail, t[1] is "/", and the loop stops, so there is no match.
        if (i < t.size() && t[i] == '/') break;
      }
      return false;
    }
    if (t.empty()) return false;
    if (p.front() == '?') {
      // "?" matches exactly one character, and never "/".
      if (t.front() == '/') return false;
    } else if (p.front() != t.front()) {
      return false;
    }
    p.remove_prefix(1);
    t.remove_prefix(1);
  }
  // With the pattern used up, the match holds only if the text is used up too.
  return t.empty();
}

}  // namespace

bool glob_match(std::string_view pattern, std::string_view text) { return glob_from(pattern, text); }

PageOrigin origin_of(std::string_view page_url, std::string_view local_origin) {
  if (!local_origin.empty() && page_url.substr(0, local_origin.size()) == local_origin) {
    auto rest = page_url.substr(local_origin.size());
    if (rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#') {
      return PageOrigin::local_page();
    }
  }
  return PageOrigin::remote_page(std::string(page_url));
}

std::string not_allowed_error(std::string_view command) {
  return "Command " + std::string(command) + " not allowed by ACL";
}

CheckResult check_command(const AccessControlData& data, std::string_view command,
                          std::string_view window_label, const PageOrigin& origin) {
  CheckResult result;
  auto plugin = plugin_of(command);
  // A command that is not a plug-in key never looks up a grant, so it is always refused.
  const ResolvedGrant* grant = plugin ? find_covering(data.allowed_commands, command, window_label, origin)
                                      : nullptr;
  // A matching deny wins over any grant.
  if (!grant || find_covering(data.denied_commands, command, window_label, origin)) {
    result.error = not_allowed_error(command);
    return result;
  }
  // Dereferencing plugin is sound here because a grant is only looked up when plugin_of succeeded.
  // The two scope pointers start null.
  Authorization auth{std::string(command), *plugin, grant, nullptr, nullptr};
  if (grant->scope_id) {
    auto scope = data.command_scopes.find(*grant->scope_id);
    // A scope id missing from command_scopes leaves command_scope null; it does not refuse the
    // call.
    if (scope != data.command_scopes.end()) auth.command_scope = &scope->second;
  }
  if (auto global = data.global_scopes.find(*plugin); global != data.global_scopes.end()) {
    auth.global_scope = &global->second;
  }
  result.authorization = std::move(auth);
  return result;
}

}  // namespace dovra::acl
