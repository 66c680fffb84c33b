/*
 * Wraps spans over the page files and script digests that the build compiles in. A look-up finds a
 * path by binary search and decodes its Brotli stream into a fresh vector on every call. Digest
 * listing returns the digests shared by all pages, followed by those for one page.
 */
#include "core/embedded/embedded_files.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <memory>

namespace dovra {

EmbeddedFileTable::EmbeddedFileTable(std::span<const EmbeddedEntry> entries,
                                     std::span<const std::string_view> script_digests,
                                     std::span<const PageDigests> page_digests)
    : entries_(entries), script_digests_(script_digests), page_digests_(page_digests) {}

std::optional<std::vector<std::uint8_t>> EmbeddedFileTable::get_embedded_file(std::string_view path) const {
  // lower_bound relies on the entries being sorted by path. The exact comparison that follows
  // rejects the nearest non-equal entry.
  const auto it = std::lower_bound(entries_.begin(), entries_.end(), path,
                                   [](const EmbeddedEntry& e, std::string_view p) { return e.path < p; });
  if (it == entries_.end() || it->path != path) return std::nullopt;
  return brotli_decode(it->stored);
}

std::vector<std::string> EmbeddedFileTable::embedded_file_digests(std::string_view page) const {
  std::vector<std::string> out(script_digests_.begin(), script_digests_.end());
  for (const auto& p : page_digests_) {
    // Every PageDigests entry for the page is appended in table order, so repeated entries all
    // contribute.
    if (p.page == page) out.insert(out.end(), p.digests.begin(), p.digests.end());
  }
  return out;
}

std::optional<std::vector<std::uint8_t>> brotli_decode(std::span<const std::uint8_t> stream) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!state) return std::nullopt;

  std::vector<std::uint8_t> out;
  std::size_t avail_in = stream.size();
  const std::uint8_t* next_in = stream.data();
  // A 64 KiB stack buffer. Its contents are appended to out after each decoder call.
  std::uint8_t buf[64 * 1024];
  for (;;) {
    std::size_t avail_out = sizeof buf;
    std::uint8_t* next_out = buf;
    const auto r = BrotliDecoderDecompressStream(state.get(), &avail_in, &next_in, &avail_out, &next_out, nullptr);
    // Output is kept before the result is checked, so a stream that needs several buffer fills
    // collects all of them.
    out.insert(out.end(), buf, next_out);
    if (r == BROTLI_DECODER_RESULT_SUCCESS) {
      // Trailing bytes after the stream's end mean it is not one stream.
      if (avail_in != 0) return std::nullopt;
      return out;
    }
    // The buffer filled up. The loop goes on with it emptied, and the remaining input is still
    // pending.
    if (r == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) continue;
    // NEEDS_MORE_INPUT also ends here, because the whole input was handed over at once.
    return std::nullopt;  // error, or input ended mid-stream
  }
}

}  // namespace dovra
