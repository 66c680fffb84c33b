/*
 * Declares the run-time application record: the parsed development address and version, per-window
 * settings that start from the shell's defaults, security and package data, the window icon, a
 * pointer to the compiled-in access table and the embedded page table. build_app_context fills the
 * record once from the generated configuration. parse_web_address and parse_semantic_version check
 * the two texts that need parsing.
 */
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/acl/access_control.h"
#include "core/embedded/embedded_files.hpp"

namespace dovra {

// A parsed web address: scheme "://" host [":" port] path ["?" query] ["#" fragment].
struct WebAddress {
  std::string scheme;
  std::string host;
  // Empty when the address names no port.
  std::optional<std::uint16_t> port;
  // "/" when the address has no path.
  std::string path;
  std::string query;
  std::string fragment;
};

struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  // The text after the first "-" of the version, empty when there is none.
  std::string pre_release;
  // The text after "+", empty when there is none.
  std::string build;
};

// The shell's window record. Member defaults are the shell's defaults.
struct WindowSettings {
  std::string label = "main";
  bool create = true;
  std::string url = "index.html";  // relative to the local origin
  std::string title = "Dovra Desktop shell";
  double width = 800;
  double height = 600;
  std::optional<double> min_width;
  std::optional<double> min_height;
  std::optional<double> max_width;
  std::optional<double> max_height;
  std::optional<double> x;
  std::optional<double> y;
  bool center = false;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool fullscreen = false;
  bool maximized = false;
  bool visible = true;
  bool focus = true;
  bool focusable = true;
  bool decorations = true;
  bool shadow = true;
  bool transparent = false;
  bool always_on_top = false;
  bool always_on_bottom = false;
  bool skip_taskbar = false;
  bool content_protected = false;
  bool visible_on_all_workspaces = false;
  std::optional<std::string> theme;  // none: follow the system
  bool drag_drop_enabled = true;
  bool zoom_hotkeys_enabled = false;
  bool incognito = false;
  std::optional<std::string> data_directory;
  bool use_https_scheme = false;
  std::optional<bool> devtools;
  bool browser_extensions_enabled = false;
  std::optional<std::string> user_agent;
  std::optional<std::string> additional_browser_args;
  std::optional<std::string> proxy_url;
  std::optional<std::string> background_color;
  bool background_throttling_disabled = false;
  std::optional<std::string> parent;
  std::optional<std::string> window_class_name;
  bool prevent_overflow = false;
};

struct SecuritySettings {
  // Capabilities are named here, not held. The resolved grants live in
  // ApplicationConfig::access_control.
  std::vector<std::string> capabilities;  // references by name
  std::optional<std::string> csp;
  std::optional<std::string> dev_csp;
};

struct PackageInfo {
  std::string name;
  SemanticVersion version;
  std::string authors;
  std::string description;
  std::string package_name;
};

// Points at compiled-in pixels; never copies them.
struct WindowIcon {
  // A view into data compiled into the program. The pixels must outlive the record, which holds
  // for static data.
  std::span<const std::uint8_t> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct ApplicationConfig {
  std::string product_name;
  // The version as written. package_info.version holds the same text parsed.
  std::string version;
  std::string identifier;
  std::vector<WindowSettings> windows;
  SecuritySettings security;
  bool with_global_bridge = false;
  // Already checked. build_app_context ends the process if the configured text does not parse.
  WebAddress dev_url;
  std::string frontend_dist;
  std::vector<std::string> bundle_icons;
  std::vector<std::string> external_bin;
  // build_app_context leaves this empty.
  std::map<std::string, nlohmann::json> plugins;
  PackageInfo package_info;
  WindowIcon default_window_icon;
  // The resolved capability grants, compiled in; read-only for the whole run.
  const acl::AccessControlData* access_control = nullptr;
  // Owns the table moved in. The table's spans still point at compiled-in data.
  EmbeddedFileTable assets;
};

// Builds the record from the compiled-in configuration and takes the table over.
ApplicationConfig build_app_context(EmbeddedFileTable assets);

// Both parsers return nothing on malformed text and never end the process themselves.
std::optional<WebAddress> parse_web_address(std::string_view text);
std::optional<SemanticVersion> parse_semantic_version(std::string_view text);

}  // namespace dovra
