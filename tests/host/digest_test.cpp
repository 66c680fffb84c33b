/*
 * Checks the hashing and encoding helpers against fixed expected outputs. The cases are SHA-256
 * digests of four inputs, base64 at every padding length, and the quoted form that a content
 * security policy uses for a script digest. Two local helpers turn strings into byte spans and
 * digests into lower-case hex for comparison.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/digest.hpp"

namespace {

std::span<const std::uint8_t> bytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::string hex(std::span<const std::uint8_t> d) {
  static const char* k = "0123456789abcdef";
  std::string out;
  for (auto b : d) {
    // Each byte gives two hex digits, high nibble first: 0xba becomes "ba".
    out += k[b >> 4];
    out += k[b & 15];
  }
  return out;
}

TEST(Sha256, KnownVectors) {
  struct Case {
    std::string input;
    const char* digest;
  };
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",  // 56 bytes: padding spills
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  // On failure the input size is printed instead of the input, since one input is a million bytes
  // long.
  for (const auto& c : cases) EXPECT_EQ(hex(dovra::tools::sha256(bytes(c.input))), c.digest) << c.input.size();
}

TEST(Base64, PaddingCases) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"foobar", "Zm9vYmFy"}};
  // Inputs of 1, 2 and 3 bytes give two, one and no "=" signs; at 4 bytes a new group starts, so
  // "foob" again ends in two.
  for (const auto& [in, out] : cases) EXPECT_EQ(dovra::tools::base64(bytes(in)), out);
}

TEST(CspDigest, FormOfAScriptDigest) {
  const std::string d = dovra::tools::csp_script_digest(bytes("alert('Hello, world.');"));
  EXPECT_EQ(d, "'sha256-qznLcsROx4GACP2dm0UCKCzCG+HiZ1guq6ZZDob/Tng='");
  // 32 digest bytes take 44 base64 characters; adding the 7 of "sha256-" and two quotes gives 53.
  EXPECT_EQ(d.size(), 53u);
}

}  // namespace
