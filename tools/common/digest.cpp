/*
 * Hashes bytes with SHA-256 and base64-encodes them through GLib, then joins the two into the
 * quoted form a content security policy uses to name a script. The deleters let unique_ptr free
 * GLib's checksum and string on every return path.
 */
#include "digest.hpp"

#include <glib.h>

#include <memory>

namespace dovra::tools {

namespace {

struct ChecksumFree {
  void operator()(GChecksum* c) const { g_checksum_free(c); }
};
struct GFree {
  void operator()(gchar* p) const { g_free(p); }
};

}  // namespace

std::array<std::uint8_t, 32> sha256(std::span<const std::uint8_t> data) {
  const std::unique_ptr<GChecksum, ChecksumFree> sum(g_checksum_new(G_CHECKSUM_SHA256));
  g_checksum_update(sum.get(), data.data(), gssize(data.size()));
  std::array<std::uint8_t, 32> out{};
  // Starts at the buffer's 32 bytes, the size a SHA-256 digest needs; the call reads it as the
  // room available.
  gsize len = out.size();
  g_checksum_get_digest(sum.get(), out.data(), &len);
  return out;
}

std::string base64(std::span<const std::uint8_t> data) {
  const std::unique_ptr<gchar, GFree> text(g_base64_encode(data.data(), data.size()));
  // The std::string copies the text before the unique_ptr frees GLib's buffer.
  return text.get();
}

std::string csp_script_digest(std::span<const std::uint8_t> data) {
  const auto digest = sha256(data);
  return "'sha256-" + base64(digest) + "'";
}

}  // namespace dovra::tools
