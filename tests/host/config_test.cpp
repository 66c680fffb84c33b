/*
 * Checks the application record that build_app_context derives from the compiled embedded file
 * table. It covers identity and package fields, security and bundle settings, the single main
 * window, the default icon and the asset table the record takes over. One shared record, built
 * once by config(), serves most of the tests. The two parsers behind the record, parse_web_address
 * and parse_semantic_version, are also tested directly with good and bad inputs.
 */
#include <gtest/gtest.h>

#include "core/config/app_config.hpp"

namespace {

// Builds the record on the first call and keeps it as a function-local static, so every test reads
// the same instance and the build cost is paid once.
const dovra::ApplicationConfig& config() {
  static const dovra::ApplicationConfig c = dovra::build_app_context(dovra::compiled_embedded_files());
  return c;
}

TEST(AppConfig, IdentityAndPackage) {
  const auto& c = config();
  EXPECT_EQ(c.product_name, "Dovra Desktop");
  EXPECT_EQ(c.version, "1.0.0");
  EXPECT_EQ(c.identifier, "com.harvenne.dovra-desktop");
  EXPECT_EQ(c.package_info.name, "Dovra Desktop");
  // The version is kept parsed as well as in text: "1.0.0" splits into major 1, minor 0 and patch
  // 0, with empty pre-release and build parts.
  EXPECT_EQ(c.package_info.version.major, 1u);
  EXPECT_EQ(c.package_info.version.minor, 0u);
  EXPECT_EQ(c.package_info.version.patch, 0u);
  EXPECT_EQ(c.package_info.version.pre_release, "");
  EXPECT_EQ(c.package_info.version.build, "");
  EXPECT_EQ(c.package_info.authors, "Harvenne");
  EXPECT_EQ(c.package_info.description, "Dovra Desktop \xE2\x80\x94 wedding media sync for photographers");
  EXPECT_EQ(c.package_info.package_name, "dovra-desktop");
}

TEST(AppConfig, SecurityBuildAndBundle) {
  const auto& c = config();
  EXPECT_EQ(c.security.capabilities, std::vector<std::string>{"default"});
  EXPECT_FALSE(c.security.csp);
  EXPECT_FALSE(c.security.dev_csp);
  EXPECT_FALSE(c.with_global_bridge);
  EXPECT_TRUE(c.plugins.empty());
  EXPECT_EQ(c.dev_url.scheme, "http");
  EXPECT_EQ(c.dev_url.host, "127.0.0.1");
  EXPECT_EQ(c.dev_url.port, 5173);
  EXPECT_EQ(c.dev_url.path, "/");
  EXPECT_EQ(c.frontend_dist, "../dist");
  EXPECT_EQ(c.bundle_icons, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                                      "icons/icon.icns", "icons/icon.ico"}));
  EXPECT_EQ(c.external_bin, std::vector<std::string>{"bin/dovra-sidecar"});
  // ASSERT rather than EXPECT, so the test stops before the next line could dereference a null
  // pointer.
  ASSERT_NE(c.access_control, nullptr);
  EXPECT_TRUE(c.access_control->allowed_commands.count("plugin:dialog|open"));
}

TEST(AppConfig, MainWindow) {
  // ASSERT stops the test before windows[0] could read from an empty list.
  ASSERT_EQ(config().windows.size(), 1u);
  const auto& w = config().windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_TRUE(w.create);
  EXPECT_EQ(w.url, "index.html");
  EXPECT_EQ(w.title, "Dovra Desktop");
  EXPECT_EQ(w.width, 1280);
  EXPECT_EQ(w.height, 800);
  EXPECT_EQ(w.min_width, 900);
  EXPECT_EQ(w.min_height, 600);
  // Fields checked only by their truth value here must be unset or false in the record.
  EXPECT_FALSE(w.max_width);
  EXPECT_FALSE(w.max_height);
  EXPECT_FALSE(w.x);
  EXPECT_FALSE(w.center);
  EXPECT_TRUE(w.resizable && w.maximizable && w.minimizable && w.closable);
  EXPECT_FALSE(w.fullscreen || w.maximized);
  EXPECT_TRUE(w.visible && w.focus && w.focusable && w.decorations && w.shadow);
  EXPECT_FALSE(w.transparent || w.always_on_top || w.always_on_bottom || w.skip_taskbar || w.content_protected ||
               w.visible_on_all_workspaces);
  EXPECT_FALSE(w.theme);
  EXPECT_TRUE(w.drag_drop_enabled);
  EXPECT_FALSE(w.zoom_hotkeys_enabled);
  EXPECT_FALSE(w.incognito);
  EXPECT_FALSE(w.data_directory);
  EXPECT_FALSE(w.use_https_scheme);
  EXPECT_FALSE(w.devtools);
  EXPECT_FALSE(w.browser_extensions_enabled);
  EXPECT_FALSE(w.user_agent || w.additional_browser_args || w.proxy_url || w.background_color || w.parent ||
               w.window_class_name);
}

TEST(AppConfig, DefaultWindowIconIsTheCompiledInPixels) {
  const auto& icon = config().default_window_icon;
  EXPECT_EQ(icon.width, 32u);
  EXPECT_EQ(icon.height, 32u);
  EXPECT_EQ(icon.rgba.size(), 4096u);
  // Refers to the pixels, no copy: every build of the record points at the same bytes.
  const auto again = dovra::build_app_context(dovra::compiled_embedded_files());
  // Compares data pointers, not contents, so two equal but separate copies of the pixels would
  // fail.
  EXPECT_EQ(again.default_window_icon.rgba.data(), icon.rgba.data());
}

TEST(AppConfig, TakesTheFileTableOver) {
  EXPECT_TRUE(config().assets.get_embedded_file("/index.html"));
  // Equal counts show the record's asset table lists as many entries as a freshly built compiled
  // table.
  EXPECT_EQ(config().assets.list_embedded_files().size(), dovra::compiled_embedded_files().list_embedded_files().size());
}

TEST(WebAddress, Parsing) {
  // The scheme is lower-cased ("HTTPS" becomes "https"), the port text 8443 becomes a number, and
  // the query and fragment are split off without their "?" and "#".
  const auto a = dovra::parse_web_address("HTTPS://example.org:8443/a/b?x=1#top");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->scheme, "https");
  EXPECT_EQ(a->host, "example.org");
  EXPECT_EQ(a->port, 8443);
  EXPECT_EQ(a->path, "/a/b");
  EXPECT_EQ(a->query, "x=1");
  EXPECT_EQ(a->fragment, "top");
  // Each of these is refused: empty text, text with no scheme, a missing host, a port of 99999 or
  // a non-numeric port, and a scheme starting with a digit.
  for (const char* bad : {"", "127.0.0.1:5173", "http://", "http://:80", "http://h:99999", "http://h:x", "1http://h"}) {
    EXPECT_FALSE(dovra::parse_web_address(bad)) << bad;
  }
}

TEST(SemanticVersion, Parsing) {
  // The pre-release is what follows "-" up to "+", and the build is what follows "+", each without
  // its sign.
  const auto v = dovra::parse_semantic_version("2.10.3-beta.1+build.5");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->major, 2u);
  EXPECT_EQ(v->minor, 10u);
  EXPECT_EQ(v->patch, 3u);
  EXPECT_EQ(v->pre_release, "beta.1");
  EXPECT_EQ(v->build, "build.5");
  // Refused: fewer than three numbers, a non-numeric part, a leading zero, an empty pre-release or
  // build after its sign, and an empty middle number.
  for (const char* bad : {"", "1", "1.0", "1.0.x", "01.0.0", "1.0.0-", "1.0.0+", "1..0"}) {
    EXPECT_FALSE(dovra::parse_semantic_version(bad)) << bad;
  }
}

}  // namespace
