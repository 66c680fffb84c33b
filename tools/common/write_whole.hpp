// Generated sources are written beside their final name and then renamed, so
// a generator that fails half-way never leaves a truncated file that the
// build would take as up to date.
#pragma once

#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>

namespace dovra::tools {

// False when the file could not be written; the old file then stays as it was.
inline bool write_whole(const std::filesystem::path& path, std::string_view text) {
  const std::filesystem::path tmp = path.string() + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(text.data(), std::streamsize(text.size()));
    if (!out.flush()) return false;
  }
  std::error_code ec;
  std::filesystem::rename(tmp, path, ec);
  return !ec;
}

}  // namespace dovra::tools
