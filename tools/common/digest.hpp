// Digests of the page's scripts, made at build time by the embed tool. The
// running host only compares the stored texts, so it needs none of this.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace dovra::tools {

std::array<std::uint8_t, 32> sha256(std::span<const std::uint8_t> data);
// Standard alphabet, padded with "=", no line breaks.
std::string base64(std::span<const std::uint8_t> data);
// The form in which a content security policy names a script:
// "'sha256-" + base64(SHA-256) + "'".
std::string csp_script_digest(std::span<const std::uint8_t> data);

}  // namespace dovra::tools
