// The web view plumbing's own rules: the bridge envelope, which addresses the
// host serves, the loopback grant's context, which frame asked for a new
// window, window sizes by DPI and on small screens, and how failures are
// named.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/win32/webview_plumbing.hpp"
#include "platform/win32/win32_text.hpp"

namespace {

using namespace dovra::platform::win32;
using nlohmann::json;

// answer_envelope echoes id and doc unchanged and puts the handler's text under "answer" as a
// string, not as parsed JSON, so the page can match the answer to its call. The message also stays
// raw JSON text. The unnumbered check below shows that a fractional id such as 1.5 still counts as
// numeric.
TEST(BridgeEnvelope, CarriesTheBridgeTextAndEchoesTheIdAndTheDocumentInTheAnswer) {
  const auto call = parse_bridge_call(R"({"id": 7, "doc": "9f3a", "message": "{\"cmd\":\"plugin:dialog|open\"}"})");
  ASSERT_TRUE(call.has_value());
  EXPECT_EQ(call->message, R"({"cmd":"plugin:dialog|open"})");
  const json answer = json::parse(answer_envelope(*call, R"({"ok":null})"));
  // Both sides are compared as parsed JSON, so the key order and spacing of answer_envelope's
  // output do not matter.
  EXPECT_EQ(answer, json({{"id", 7}, {"doc", "9f3a"}, {"answer", R"({"ok":null})"}}));
  // A message that is no string still gets its one answer, from the bridge.
  EXPECT_EQ(parse_bridge_call(R"({"id": 1.5, "doc": "d", "message": {"cmd": "x"}})")->message, "");
}

// Each input lacks a usable caller: empty or non-JSON text, a non-object, a missing id, an id that
// is a string or null, a missing doc, or a doc that is not a string. Every one yields nullopt, so
// no answer envelope can be built.
TEST(BridgeEnvelope, WithoutANumericIdOrADocumentThereIsNobodyToAnswer) {
  for (const char* text : {"", "not json", "[]", R"({"doc": "d", "message": "m"})",
                           R"({"id": "7", "doc": "d", "message": "m"})", R"({"id": null, "doc": "d", "message": "m"})",
                           R"({"id": 7, "message": "m"})", R"({"id": 7, "doc": 3, "message": "m"})"}) {
    EXPECT_FALSE(parse_bridge_call(text).has_value()) << text;
  }
}

// With a context id the grant carries it as browserContextId. Without one the key is left out
// entirely, not set to null or an empty string.
TEST(LoopbackGrant, NamesThePagesBrowserContextWhenTheWebViewToldIt) {
  EXPECT_EQ(json::parse(loopback_grant_params(kLocalOrigin, "5B1E7A")),
            json::parse(R"({"permission": {"name": "loopback-network"}, "setting": "granted",
                            "origin": "http://dovra.localhost", "browserContextId": "5B1E7A"})"));
  EXPECT_EQ(json::parse(loopback_grant_params(kLocalOrigin)),
            json::parse(R"({"permission": {"name": "loopback-network"}, "setting": "granted",
                            "origin": "http://dovra.localhost"})"));
  // browser_context_of reads targetInfo.browserContextId from a target-info answer, and only a
  // non-empty string counts. An empty string, a number, a targetInfo that is not an object, an
  // empty object and unparseable text all give nullopt.
  const struct {
    const char* answer;
    std::optional<std::string> context;
  } answers[] = {
      {R"({"targetInfo": {"targetId": "T1", "type": "page", "browserContextId": "5B1E7A"}})", "5B1E7A"},
      {R"({"targetInfo": {"targetId": "T1", "type": "page"}})", std::nullopt},
      {R"({"targetInfo": {"browserContextId": ""}})", std::nullopt},
      {R"({"targetInfo": {"browserContextId": 7}})", std::nullopt},
      {R"({"targetInfo": "page"})", std::nullopt},
      {"{}", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& a : answers) EXPECT_EQ(browser_context_of(a.answer), a.context) << a.answer;
}

// A Top or Sub kind from the web view decides outright, and Top wins even when a same-origin frame
// was seen. Only Unknown is settled by the seen frames: the top document is assumed unless some
// sub-frame could have made the request.
TEST(NewWindowSource, AFrameOfUnknownKindIsTheTopDocumentUnlessASeenSubFrameMayHaveAsked) {
  const std::string top = "http://dovra.localhost/gallery";
  // Wraps each {name, url} SeenFrame in a shared_ptr, the form from_top_document takes.
  auto frames = [](std::vector<SeenFrame> seen) {
    std::vector<std::shared_ptr<SeenFrame>> out;
    for (auto& f : seen) out.push_back(std::make_shared<SeenFrame>(std::move(f)));
    return out;
  };
  // As the cases show, a seen frame could be the asker when its URL has the source's origin or its
  // name equals a non-empty source name. A frame on another origin, or one with an empty URL,
  // leaves the top document as the answer.
  const struct {
    const char* what;
    FrameKind kind;
    std::string source, name;
    std::vector<std::shared_ptr<SeenFrame>> frames;
    bool top;
  } cases[] = {
      {"no frames: only the top document can have asked", FrameKind::Unknown, top, "", {}, true},
      {"a frame elsewhere cannot be the local source", FrameKind::Unknown, top, "",
       frames({{"map", "https://maps.example.com/embed?q=1"}}), true},
      {"a frame not yet navigated", FrameKind::Unknown, top, "", frames({{"", ""}}), true},
      {"a frame of the same origin could have asked", FrameKind::Unknown, top, "",
       frames({{"", "http://dovra.localhost/frame.html"}}), false},
      {"a frame of that name asked", FrameKind::Unknown, "https://maps.example.com/embed", "map",
       frames({{"map", "https://maps.example.com/embed"}}), false},
      {"the source's name is a seen frame's", FrameKind::Unknown, top, "inner",
       frames({{"inner", "about:blank"}}), false},
      {"the web view says top", FrameKind::Top, top, "", frames({{"", "http://dovra.localhost/frame.html"}}), true},
      {"the web view says sub-frame", FrameKind::Sub, top, "", {}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(from_top_document(c.kind, c.source, c.name, c.frames), c.top) << c.what;
}

// local_request_path returns only the path. Query and fragment are cut, percent-escapes are kept,
// and a bare origin, even with a query, maps to "/". A host that merely starts with the local
// host, the https scheme, or another host gives nullopt.
TEST(LocalRequests, OnlyTheLocalOriginIsServedAndOnlyItsPathCounts) {
  const struct {
    const char* uri;
    std::optional<std::string> path;
  } cases[] = {
      {"http://dovra.localhost/", "/"},
      {"http://dovra.localhost", "/"},
      {"http://dovra.localhost/gallery", "/gallery"},
      {"http://dovra.localhost/assets/my%20file.txt?v=2#top", "/assets/my%20file.txt"},
      {"http://dovra.localhost?x=1", "/"},
      {"http://dovra.localhost.example.com/index.html", std::nullopt},
      {"https://dovra.localhost/index.html", std::nullopt},
      {"http://127.0.0.1:8787/health", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(local_request_path(c.uri, kLocalOrigin), c.path) << c.uri;
}

// scale_to_dpi multiplies by dpi/96 and yields whole pixels. For example, 1280 at 144 DPI is 1920,
// and 601 at 120 DPI is 751.25, reported as 751.
TEST(Dpi, LogicalSizesScaleWithTheMonitor) {
  const struct {
    double logical;
    unsigned dpi;
    int physical;
  } cases[] = {{1280, 96, 1280}, {1280, 144, 1920}, {800, 144, 1200}, {900, 144, 1350},
               {600, 144, 900},  {1280, 120, 1600}, {900, 168, 1575}, {601, 120, 751}};
  for (const auto& c : cases) EXPECT_EQ(scale_to_dpi(c.logical, c.dpi), c.physical) << c.logical << "@" << c.dpi;
}

// Boxes are left, top, right, bottom. A window taller than the work area takes the work area's top
// and bottom. One sticking out at the right is shifted left with its width kept: 600..1896 becomes
// 70..1366. Negative coordinates work the same way. A work area below the minimum gives exactly
// the minimum, at its top left.
TEST(WorkArea, AWindowTooBigForItsScreenIsMadeToFitButNeverBelowItsMinimum) {
  // Outer sizes at 96 DPI: 1280 x 800 with a frame of 16 x 39 is 1296 x 839;
  // the minimum 900 x 600 is 916 x 639.
  const Box full_hd{0, 0, 1920, 1040};
  const struct {
    const char* what;
    Box window, work;
    Box fitted;
  } cases[] = {
      {"fits: stays as placed", {26, 26, 1322, 865}, full_hd, {26, 26, 1322, 865}},
      {"1366 x 768 with a task bar: as high as the work area", {26, 26, 1322, 865}, {0, 0, 1366, 728},
       {26, 0, 1322, 728}},
      {"sticks out at the right: moved left", {600, 26, 1896, 865}, {0, 0, 1366, 1040}, {70, 26, 1366, 865}},
      {"a second monitor to the left, task bar on top", {-1900, 40, -604, 879}, {-1920, 40, 0, 808},
       {-1900, 40, -604, 808}},
      {"smaller than the minimum: the minimum, at the top left", {26, 26, 1322, 865}, {0, 0, 800, 600},
       {0, 0, 916, 639}},
  };
  for (const auto& c : cases) EXPECT_EQ(fit_into_work_area(c.window, c.work, 916, 639), c.fitted) << c.what;
}

// The system's text must come first, be non-empty and have its line breaks removed. The code
// follows as eight hex digits in parentheses.
TEST(Failures, NameTheCodeInHexAfterTheSystemsOwnText) {
  // Passed as a signed long, the code is negative, yet the text must show it in its unsigned hex
  // form.
  const std::string text = describe_hresult(long(0x80070005UL));
  EXPECT_GT(text.size(), std::string(" (0x80070005)").size()) << text;
  EXPECT_TRUE(text.ends_with(" (0x80070005)")) << text;
  EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
  EXPECT_TRUE(describe_hresult(0x80004005L).ends_with(" (0x80004005)"));
}

}  // namespace
