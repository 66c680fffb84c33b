#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/embedded/embedded_files.hpp"

namespace dovra {

struct ServedFile {
  std::string path;  // table form, e.g. "/index.html"
  std::string content_type;
  std::vector<std::uint8_t> bytes;
};

// Decodes %XX escapes; a "%" not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view text);

// The table paths tried for a request path, in order.
std::vector<std::string> candidate_paths(std::string_view request_path);

// Content type by file extension.
std::string_view content_type_for(std::string_view path);

// Serves a request of the local origin: the first candidate the table holds.
// Any path that names no file gets the page shell.
std::optional<ServedFile> resolve_request(const EmbeddedFileTable& table, std::string_view request_path);

}  // namespace dovra
