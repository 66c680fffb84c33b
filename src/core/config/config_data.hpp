#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "core/config/app_config.hpp"

// What the configuration tool generates from config/app.json.
namespace dovra::generated {

struct ConfigData {
  std::string_view product_name;
  std::string_view version;
  std::string_view identifier;
  std::span<const std::string_view> capabilities;
  bool with_global_bridge;
  std::string_view dev_url;
  std::string_view frontend_dist;
  std::span<const std::string_view> bundle_icons;
  std::span<const std::string_view> external_bin;
  std::string_view package_name;
  std::string_view package_authors;
  std::string_view package_description;
  std::string_view package_short_name;
  std::span<const std::uint8_t> window_icon_rgba;
  std::uint32_t window_icon_width;
  std::uint32_t window_icon_height;
};

const ConfigData& config_data();
// The configured windows: the shell's defaults with the configured values set.
std::vector<WindowSettings> configured_windows();

}  // namespace dovra::generated
