// The table built from the real page folder: sound whatever the page holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "common/digest.hpp"
#include "core/embedded/embedded_files.hpp"
#include "core/embedded/resolver.hpp"

namespace {

TEST(PageTable, EveryEntryDecodesAndScriptsHaveTheirDigests) {
  const auto table = dovra::compiled_embedded_files();
  const auto entries = table.list_embedded_files();
  ASSERT_FALSE(entries.empty());
  EXPECT_TRUE(std::is_sorted(entries.begin(), entries.end(),
                             [](const auto& a, const auto& b) { return a.path < b.path; }));

  std::vector<std::string> script_digests;
  for (const auto& e : entries) {
    ASSERT_EQ(e.path.substr(0, 1), "/") << e.path;
    const auto plain = table.get_embedded_file(e.path);
    ASSERT_TRUE(plain) << e.path;
    if (e.path.ends_with(".js")) script_digests.push_back(dovra::tools::csp_script_digest(*plain));
  }
  EXPECT_EQ(table.embedded_file_digests("/index.html"), script_digests);

  // The page shell is there, and every page route falls back to it.
  const auto shell = dovra::resolve_request(table, "/gallery");
  ASSERT_TRUE(shell);
  EXPECT_EQ(shell->path, "/index.html");
  EXPECT_EQ(shell->content_type, "text/html");
}

}  // namespace
