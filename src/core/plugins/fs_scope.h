// Path check of the file-system plug-in: every path a command names must be
// inside the scope before the disk is touched.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "../acl/access_control.h"
#include "../result.hpp"

namespace dovra::plugins {

// Folder variables such as "$APPDATA" and the absolute folders they stand for.
using FolderVariables = std::map<std::string, std::string>;

// Lexically normalises an absolute path ("/a/./b/../c" -> "/a/c"); nothing
// when the path is not absolute.
std::optional<std::string> normalize_absolute_path(std::string_view path);

// Checks a path against the plug-in's global scope and the grant's command
// scope (either may be null). Scope values are objects {"path": <pattern>},
// the pattern starting with a folder variable, "*" matching within one
// folder and "**" across folders. A path is allowed when an allow pattern
// matches and no deny pattern does; an empty scope allows nothing. Returns
// the normalised path, or "forbidden path: <path>".
Result<std::string> check_fs_path(std::string_view path, const acl::GlobalScope* global,
                                  const acl::CommandScope* command, const FolderVariables& folders);

}  // namespace dovra::plugins
