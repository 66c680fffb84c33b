/*
 * Checks the compiled embedded file table against the fixture folder it was built from, and the
 * resolver that maps request paths to table entries. Entries are stored encoded, and
 * get_embedded_file decodes one on demand. It yields nothing when the path is unknown or the
 * stream does not decode, and the resolver treats that as a missing file. The tests cover every
 * decoded entry against its file on disk, the exact-match lookup, per-page script digests,
 * candidate order, percent-decoding and content types by extension.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/embedded/embedded_files.hpp"
#include "core/embedded/resolver.hpp"

namespace fs = std::filesystem;

namespace {

// The table built from tests/host/fixtures/site by the embed tool.
const dovra::EmbeddedFileTable& table() {
  // Copied once into a static so every test reads the same table.
  static const dovra::EmbeddedFileTable t = dovra::compiled_embedded_files();
  return t;
}

std::vector<std::uint8_t> read_fixture(const std::string& request_path) {
  // Request paths begin with "/". substr(1) drops it so the path joins under the fixture folder;
  // an absolute path would replace the folder instead.
  std::ifstream in(fs::path(DOVRA_FIXTURE_SITE) / request_path.substr(1), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(EmbeddedTable, EveryStoredStreamDecodesToTheFileExactly) {
  std::vector<std::string> on_disk;
  for (const auto& e : fs::recursive_directory_iterator(DOVRA_FIXTURE_SITE)) {
    // Paths are made relative, put in generic form with "/" separators and given a leading "/", so
    // they match the table's entry paths.
    if (e.is_regular_file()) on_disk.push_back("/" + fs::relative(e.path(), DOVRA_FIXTURE_SITE).generic_string());
  }
  // Sorted so the list can be compared with the table's stored order.
  std::sort(on_disk.begin(), on_disk.end());

  std::vector<std::string> listed;
  for (const auto& entry : table().list_embedded_files()) {
    listed.emplace_back(entry.path);
    const auto plain = table().get_embedded_file(entry.path);
    ASSERT_TRUE(plain) << entry.path;
    EXPECT_EQ(*plain, read_fixture(std::string(entry.path))) << entry.path;
  }
  // Every file, in sorted (stored) order.
  EXPECT_EQ(listed, on_disk);
}

TEST(EmbeddedTable, LookUpIsExact) {
  EXPECT_TRUE(table().get_embedded_file("/index.html"));
  // Lookup does no normalising, so each of these misses: no leading slash, other case, a trailing
  // slash, the empty path and a folder name.
  for (const char* missing : {"index.html", "/index.htm", "/INDEX.HTML", "/index.html/", "", "/assets"}) {
    EXPECT_FALSE(table().get_embedded_file(missing)) << missing;
  }
}

TEST(EmbeddedTable, UndecodableStreamCountsAsMissing) {
  std::span<const std::uint8_t> index_stream;
  for (const auto& e : table().list_embedded_files()) {
    if (e.path == "/index.html") index_stream = e.stored;
  }
  static const std::uint8_t garbage[] = {0xff, 0xff, 0xff, 0xff, 0x00};
  // Two damaged copies of the real stream, one byte short and one with an extra zero byte, must
  // both be refused, just like the garbage stream.
  const std::vector<std::uint8_t> truncated(index_stream.begin(), index_stream.end() - 1);
  const std::vector<std::uint8_t> trailing = [&] {
    std::vector<std::uint8_t> v(index_stream.begin(), index_stream.end());
    v.push_back(0);
    return v;
  }();
  // Entries are given in sorted path order, the order the table stores them in.
  const dovra::EmbeddedEntry entries[] = {
      {"/broken.js", garbage}, {"/index.html", index_stream}, {"/trailing.js", trailing}, {"/truncated.js", truncated}};
  const dovra::EmbeddedFileTable t(entries, {});
  // The untouched stream in the hand-built table still decodes to the fixture file.
  EXPECT_EQ(t.get_embedded_file("/index.html"), read_fixture("/index.html"));
  for (const char* bad : {"/broken.js", "/trailing.js", "/truncated.js"}) {
    EXPECT_FALSE(t.get_embedded_file(bad)) << bad;
    // The resolver then falls through to the page shell.
    EXPECT_EQ(dovra::resolve_request(t, bad)->path, "/index.html") << bad;
  }
}

TEST(EmbeddedTable, DigestsAreThoseOfTheScriptsInStoredOrder) {
  // app.js, then chunk.js; worked out with `openssl dgst -sha256 -binary <file> | base64`.
  const std::vector<std::string> expected = {"'sha256-AYnqifDYHCEOZJUc1LFGMP9pi/CdZyUKJsxrCQggXeQ='",
                                             "'sha256-tA3t3mCCi/YdH62/w7t+ouBCHpUR0i8bX7RK5boH27M='"};
  EXPECT_EQ(table().embedded_file_digests("/index.html"), expected);
}

TEST(Resolver, CandidatesInOrder) {
  using V = std::vector<std::string>;
  // The empty request stands for "/index.html". The candidates are the path as is, then with
  // ".html", then as a folder's index.html, and last the page shell.
  EXPECT_EQ(dovra::candidate_paths(""), (V{"/index.html", "/index.html.html", "/index.html/index.html", "/index.html"}));
  EXPECT_EQ(dovra::candidate_paths("/"), dovra::candidate_paths(""));
  EXPECT_EQ(dovra::candidate_paths("/gallery"), (V{"/gallery", "/gallery.html", "/gallery/index.html", "/index.html"}));
  // Only one trailing "/" and one leading "/" go.
  EXPECT_EQ(dovra::candidate_paths("/docs/")[0], "/docs");
  // From "//x//" one leading and one trailing "/" are removed, giving "x/", and a single "/" is
  // put back in front, giving "//x/".
  EXPECT_EQ(dovra::candidate_paths("//x//")[0], "//x/");
}

TEST(Resolver, ServesTheFirstCandidateFound) {
  const struct {
    const char* request;
    const char* served;
  } cases[] = {
      {"", "/index.html"},
      {"/", "/index.html"},
      {"/index.html", "/index.html"},
      {"/gallery", "/index.html"},             // a page route: the page shell
      {"/assets/missing.js", "/index.html"},   // a missing script: the page shell, not an error
      {"/assets/app.js", "/assets/app.js"},
      {"/about", "/about.html"},
      {"/docs", "/docs/index.html"},
      {"/docs/", "/docs/index.html"},
      {"/assets/my%20file.txt", "/assets/my file.txt"},
      {"/assets/%61pp.js", "/assets/app.js"},
      {"/assets/app.js/", "/assets/app.js"},
  };
  // Each case checks the chosen path and also that the served bytes equal that fixture file, so a
  // wrong entry with the right name still fails.
  for (const auto& c : cases) {
    const auto served = dovra::resolve_request(table(), c.request);
    ASSERT_TRUE(served) << c.request;
    EXPECT_EQ(served->path, c.served) << c.request;
    EXPECT_EQ(served->bytes, read_fixture(c.served)) << c.request;
  }
}

TEST(Resolver, PercentDecoding) {
  EXPECT_EQ(dovra::percent_decode("a%20b%2Fc%2fd"), "a b/c/d");
  EXPECT_EQ(dovra::percent_decode("%"), "%");
  EXPECT_EQ(dovra::percent_decode("%4"), "%4");
  // Incomplete or non-hex escapes stay as they are and decoding resumes after them: "%zz%41" keeps
  // "%zz" and turns "%41" into "A".
  EXPECT_EQ(dovra::percent_decode("%zz%41"), "%zzA");
  EXPECT_EQ(dovra::percent_decode("%E2%80%94"), "\xE2\x80\x94");
}

TEST(Resolver, ContentTypeByExtension) {
  EXPECT_EQ(dovra::content_type_for("/index.html"), "text/html");
  EXPECT_EQ(dovra::content_type_for("/assets/index-Dd3giESc.js"), "text/javascript");
  // Only the last extension counts, compared without case, so ".CSS" gives text/css; unknown
  // extensions fall back to application/octet-stream.
  EXPECT_EQ(dovra::content_type_for("/assets/index.CSS"), "text/css");
  EXPECT_EQ(dovra::content_type_for("/brand/dovra-logo.png"), "image/png");
  EXPECT_EQ(dovra::content_type_for("/data.bin"), "application/octet-stream");
}

}  // namespace
