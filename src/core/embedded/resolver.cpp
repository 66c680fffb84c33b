/*
 * Maps a request path of the local origin to an embedded file. It drops one trailing slash,
 * decodes %XX escapes and drops a leading slash. It then tries, in order, the exact path, the path
 * plus ".html", the folder's index.html and finally "/index.html". The content type comes from a
 * case-insensitive extension table.
 */
#include "core/embedded/resolver.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace dovra {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool ends_with_ci(std::string_view s, std::string_view suffix) {
  if (s.size() < suffix.size()) return false;
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
  return std::equal(suffix.begin(), suffix.end(), s.end() - suffix.size(),
                    [&](char a, char b) { return lower(a) == lower(b); });
}

}  // namespace

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A "%" must have two characters after it. "a%2Fb" becomes "a/b", while "%G1" and a "%" near
    // the end stay as written.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = hex_value(text[i + 1]);
      const int lo = hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += char(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

std::vector<std::string> candidate_paths(std::string_view request_path) {
  // Only one trailing slash is removed, and it is removed before decoding.
  if (!request_path.empty() && request_path.back() == '/') request_path.remove_suffix(1);
  std::string path = percent_decode(request_path);
  if (!path.empty() && path.front() == '/') path.erase(0, 1);
  // "/docs/" yields "/docs", "/docs.html", "/docs/index.html" and "/index.html". An empty or "/"
  // request yields "/index.html" first.
  if (path.empty()) path = "index.html";
  const std::string table = "/" + path;
  return {table, table + ".html", table + "/index.html", "/index.html"};
}

std::string_view content_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 17> kTypes{{
      {".html", "text/html"},
      {".htm", "text/html"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".svg", "image/svg+xml"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".txt", "text/plain"},
  }};
  // The first extension the path ends with decides the type. A path matching none is served as
  // "application/octet-stream".
  for (const auto& [ext, type] : kTypes) {
    if (ends_with_ci(path, ext)) return type;
  }
  return "application/octet-stream";
}

std::optional<ServedFile> resolve_request(const EmbeddedFileTable& table, std::string_view request_path) {
  for (auto& candidate : candidate_paths(request_path)) {
    if (auto bytes = table.get_embedded_file(candidate)) {
      std::string type(content_type_for(candidate));
      // The path reported is the candidate that was found, so a fallback reports "/index.html"
      // with the text/html type.
      return ServedFile{std::move(candidate), std::move(type), std::move(*bytes)};
    }
  }
  return std::nullopt;
}

}  // namespace dovra
