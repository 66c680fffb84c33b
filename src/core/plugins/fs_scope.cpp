/*
 * Decides whether a file-system path lies inside the plug-in's scope. check_fs_path first
 * normalises the path lexically. It then asks any_match about the deny lists of both scopes, and
 * only afterwards about the allow lists. any_match expands each scope value into an absolute
 * pattern with expand_pattern and compares it with acl::glob_match.
 */
#include "fs_scope.h"

#include <vector>

namespace dovra::plugins {
namespace {

// Expands a leading folder variable and normalises the pattern; nothing when
// the variable is unknown or the pattern is not absolute.
std::optional<std::string> expand_pattern(const nlohmann::json& value, const FolderVariables& folders) {
  if (!value.is_object() || !value.value("path", nlohmann::json()).is_string()) return std::nullopt;
  std::string pattern = value.at("path").get<std::string>();
  if (!pattern.empty() && pattern.front() == '$') {
    auto end = pattern.find('/');
    auto it = folders.find(pattern.substr(0, end));
    // A value with an unknown variable takes no part in matching for the list it belongs to.
    if (it == folders.end()) return std::nullopt;
    pattern = it->second + (end == std::string::npos ? "" : pattern.substr(end));
  }
  return normalize_absolute_path(pattern);
}

bool any_match(const acl::ScopeLists* scope, bool allow_list, const std::string& path,
               const FolderVariables& folders) {
  if (!scope) return false;
  for (const auto& value : allow_list ? scope->allow : scope->deny) {
    auto pattern = expand_pattern(value, folders);
    if (pattern && acl::glob_match(*pattern, path)) return true;
  }
  return false;
}

}  // namespace

std::optional<std::string> normalize_absolute_path(std::string_view path) {
  if (path.empty() || path.front() != '/') return std::nullopt;
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    auto end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    auto part = path.substr(start, end - start);
    // ".." above the root is dropped, so "/../etc" gives "/etc". Empty parts from doubled or
    // trailing slashes vanish, so "/a//b/" gives "/a/b".
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string out;
  for (auto part : parts) {
    out += '/';
    out += part;
  }
  return out.empty() ? "/" : out;
}

Result<std::string> check_fs_path(std::string_view path, const acl::GlobalScope* global,
                                  const acl::CommandScope* command, const FolderVariables& folders) {
  auto forbidden = [&] { return Error{"forbidden path: " + std::string(path)}; };
  auto normal = normalize_absolute_path(path);
  // A path holding a NUL byte is refused outright, as is a relative one.
  if (!normal || normal->find('\0') != std::string::npos) return forbidden();
  // Deny is checked in both scopes before any allow list, so a deny match wins over every allow
  // match.
  if (any_match(global, false, *normal, folders) || any_match(command, false, *normal, folders)) return forbidden();
  if (any_match(global, true, *normal, folders) || any_match(command, true, *normal, folders)) return *normal;
  return forbidden();
}

}  // namespace dovra::plugins
