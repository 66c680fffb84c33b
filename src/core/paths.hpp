#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace dovra {

enum class OsKind { Linux, Windows };

// The companion program's file: beside the host, or one folder up when the
// host sits in a folder named exactly "deps"; ".exe" appended on Windows
// unless the name already has that extension.
Result<std::filesystem::path> sidecar_program_path(const std::filesystem::path& host_exe, std::string_view name,
                                                   OsKind os);

// Per-user data folder on Linux: $XDG_DATA_HOME when set and absolute,
// else $HOME/.local/share.
Result<std::filesystem::path> linux_user_data_home(std::optional<std::string_view> xdg_data_home,
                                                   std::optional<std::string_view> home);

// The inherited environment ("NAME=value" entries) with `name` set to `value`,
// replacing every inherited entry of that name.
std::vector<std::string> environment_with(std::span<const std::string> inherited, std::string_view name,
                                          std::string_view value);

}  // namespace dovra
