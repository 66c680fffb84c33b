#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace dovra::crypto {

std::array<std::uint8_t, 32> sha256(std::span<const std::uint8_t> data);
std::string base64(std::span<const std::uint8_t> data);
// The form in which a content security policy names a script:
// "'sha256-" + base64(SHA-256) + "'".
std::string csp_script_digest(std::span<const std::uint8_t> data);

}  // namespace dovra::crypto
