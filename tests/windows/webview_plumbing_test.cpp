// The web view plumbing's own rules: the bridge envelope, which addresses the
// host serves, window sizes by DPI and how failures are named.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/win32/webview_plumbing.hpp"

namespace {

using namespace dovra::platform::win32;
using nlohmann::json;

TEST(BridgeEnvelope, CarriesTheBridgeTextAndEchoesTheIdInTheAnswer) {
  const auto call = parse_bridge_call(R"({"id": 7, "message": "{\"cmd\":\"plugin:dialog|open\"}"})");
  ASSERT_TRUE(call.has_value());
  EXPECT_EQ(call->message, R"({"cmd":"plugin:dialog|open"})");
  const json answer = json::parse(answer_envelope(call->id, R"({"ok":null})"));
  EXPECT_EQ(answer, json({{"id", 7}, {"answer", R"({"ok":null})"}}));
  // A message that is no string still gets its one answer, from the bridge.
  EXPECT_EQ(parse_bridge_call(R"({"id": 1.5, "message": {"cmd": "x"}})")->message, "");
}

TEST(BridgeEnvelope, WithoutANumericIdThereIsNobodyToAnswer) {
  for (const char* text : {"", "not json", "[]", R"({"message": "m"})", R"({"id": "7", "message": "m"})",
                           R"({"id": null, "message": "m"})"}) {
    EXPECT_FALSE(parse_bridge_call(text).has_value()) << text;
  }
}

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
  EXPECT_EQ(response_headers("text/javascript"), "Content-Type: text/javascript");
}

TEST(Dpi, LogicalSizesScaleWithTheMonitor) {
  const struct {
    double logical;
    unsigned dpi;
    int physical;
  } cases[] = {{1280, 96, 1280}, {1280, 144, 1920}, {800, 144, 1200}, {900, 144, 1350},
               {600, 144, 900},  {1280, 120, 1600}, {900, 168, 1575}, {601, 120, 751}};
  for (const auto& c : cases) EXPECT_EQ(scale_to_dpi(c.logical, c.dpi), c.physical) << c.logical << "@" << c.dpi;
}

TEST(Failures, NameTheCodeInHexAndTheMissingRuntimeWhatToInstall) {
  EXPECT_EQ(hresult_hex(long(0x80070002UL)), "0x80070002");
  EXPECT_EQ(hresult_hex(0), "0x00000000");
  const std::string text = missing_runtime_message("0x80070002");
  EXPECT_NE(text.find("Microsoft Edge WebView2 Runtime"), std::string::npos);
  EXPECT_NE(text.find("install"), std::string::npos);
  EXPECT_NE(text.find("0x80070002"), std::string::npos);
}

}  // namespace
