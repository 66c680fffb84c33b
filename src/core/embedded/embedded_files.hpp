#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dovra {

// One page file: its request path ("/" + path inside the page folder) and
// its stored bytes, one complete Brotli stream.
struct EmbeddedEntry {
  std::string_view path;
  std::span<const std::uint8_t> stored;
};

// Further script digests for one page path.
struct PageDigests {
  std::string_view page;
  std::span<const std::string_view> digests;
};

// The page files compiled into the host. Entries are sorted by path (the
// build tool writes them so), which makes look-up an exact binary search.
class EmbeddedFileTable {
 public:
  EmbeddedFileTable(std::span<const EmbeddedEntry> entries,
                    std::span<const std::string_view> script_digests,
                    std::span<const PageDigests> page_digests = {});

  void setup() const {}
  // Plain bytes, decoded anew on every call; nothing for a missing path or a
  // stream that does not decode.
  std::optional<std::vector<std::uint8_t>> get_embedded_file(std::string_view path) const;
  std::span<const EmbeddedEntry> list_embedded_files() const { return entries_; }
  // The digests for every page, then those of the given page.
  std::vector<std::string> embedded_file_digests(std::string_view page) const;

 private:
  std::span<const EmbeddedEntry> entries_;
  std::span<const std::string_view> script_digests_;
  std::span<const PageDigests> page_digests_;
};

// Decodes one complete Brotli stream; nothing if it is not one.
std::optional<std::vector<std::uint8_t>> brotli_decode(std::span<const std::uint8_t> stream);

// The table that the build made from the page folder.
EmbeddedFileTable compiled_embedded_files();

}  // namespace dovra
