/*
 * Helpers for paths and the environment: where a sidecar program lies next to the host executable,
 * which folder is the Linux user data home, and how to build an environment list with one variable
 * set. Failures come back as an Error in the Result instead of ending the process.
 */
#include "core/paths.hpp"

#include <algorithm>

namespace dovra {

namespace fs = std::filesystem;

Result<fs::path> sidecar_program_path(const fs::path& host_exe, std::string_view name, OsKind os) {
  if (host_exe.empty() || !host_exe.has_parent_path()) {
    return Error{"the host's own path has no parent folder: \"" + host_exe.string() + "\""};
  }
  fs::path dir = host_exe.parent_path();
  // An executable inside a "deps" folder looks one level up. "/out/debug/deps/host" gives
  // "/out/debug/<name>".
  if (dir.filename() == "deps" && dir.has_parent_path() && dir.parent_path() != dir) dir = dir.parent_path();
  fs::path program = dir / std::string(name);
  // ".exe" is added only on Windows, and only when the name does not already end with it.
  if (os == OsKind::Windows && program.extension() != ".exe") program += ".exe";
  return program;
}

Result<fs::path> linux_user_data_home(std::optional<std::string_view> xdg_data_home,
                                      std::optional<std::string_view> home) {
  // A relative or empty XDG_DATA_HOME is ignored, and HOME decides instead.
  if (xdg_data_home && !xdg_data_home->empty() && fs::path(*xdg_data_home).is_absolute()) {
    return fs::path(*xdg_data_home);
  }
  if (!home || home->empty()) return Error{"the user's home folder is not known (HOME is not set)"};
  return fs::path(*home) / ".local" / "share";
}

std::vector<std::string> environment_with(std::span<const std::string> inherited, std::string_view name,
                                          std::string_view value) {
  std::vector<std::string> out;
  out.reserve(inherited.size() + 1);
  for (const auto& entry : inherited) {
    const auto eq = entry.find('=');
    // An entry without "=" is compared as a whole to the name.
    const std::string_view entry_name = std::string_view(entry).substr(0, eq);
    // Drops every inherited entry with the same name, then appends the new value last, so exactly
    // one copy remains.
    if (entry_name != name) out.push_back(entry);
  }
  out.push_back(std::string(name) + "=" + std::string(value));
  return out;
}

}  // namespace dovra
