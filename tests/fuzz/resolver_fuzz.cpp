// Fuzzes the local origin's resolver with any request path, over the host
// tests' page folder plus one entry whose stream does not decode.
//
// Besides sanitizer reports, these count as failures: a path that gets no
// answer (the page shell is always there), an answer for a path that is not
// one of the request's candidates, an answer from the broken entry, and a
// content type that does not follow from the served path.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/embedded/embedded_files.hpp"
#include "core/embedded/resolver.hpp"

namespace {

constexpr std::string_view kBroken = "/assets/broken.js";
// Not a Brotli stream: its first byte asks for a large window, which the decoder refuses.
constexpr std::uint8_t kBrokenStream[] = {0x11, 0x00, 0x00, 0x00};

[[noreturn]] void fail(const char* what, std::string_view path) {
  std::fprintf(stderr, "resolver_fuzz: %s: %.*s\n", what, int(path.size()), path.data());
  std::abort();
}

const dovra::EmbeddedFileTable& table() {
  static const std::vector<dovra::EmbeddedEntry> entries = [] {
    const auto site = dovra::compiled_embedded_files().list_embedded_files();
    std::vector<dovra::EmbeddedEntry> all(site.begin(), site.end());
    all.push_back({kBroken, kBrokenStream});
    std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
    return all;
  }();
  static const dovra::EmbeddedFileTable t(entries, {});
  return t;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (table().get_embedded_file(kBroken)) fail("the broken entry decodes", kBroken);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view path(reinterpret_cast<const char*>(data), size);
  const auto served = dovra::resolve_request(table(), path);
  if (!served) fail("no answer", path);
  const auto candidates = dovra::candidate_paths(path);
  if (std::find(candidates.begin(), candidates.end(), served->path) == candidates.end()) {
    fail("served a path that is not a candidate", path);
  }
  if (served->path == kBroken) fail("served an entry that does not decode", path);
  if (served->content_type != dovra::content_type_for(served->path)) fail("content type does not follow the path", path);
  return 0;
}
