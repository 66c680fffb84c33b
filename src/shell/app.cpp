/*
 * Builds the App from its configuration and plug-ins. It finds plug-ins by name, works out the
 * per-user data folder and each window's page address, and records the builder's settings.
 */
#include "shell/app.hpp"

#include <utility>

#include "shell/plugins/core.hpp"

namespace dovra::shell {

App::App(ApplicationConfig config, std::vector<std::unique_ptr<Plugin>> plugins)
    : config_(std::move(config)), plugins_(std::move(plugins)) {}

Plugin* App::plugin(std::string_view name) const {
  for (const auto& p : plugins_) {
    // The first registered plug-in with a matching name wins; the core plug-ins are not searched
    // here, so their names give null.
    if (p->name() == name) return p.get();
  }
  return nullptr;
}

Result<std::filesystem::path> App::resolve_app_data_dir() const {
  auto home = platform::user_data_home();
  if (!home) return home.error();
  return home.value() / config_.identifier;
}

void for_each_plugin(App& app, const std::function<void(Plugin&)>& fn) {
  for (const auto& p : app.plugins()) fn(*p);
  for (Plugin* p : core_plugins()) fn(*p);
}

std::string window_page_url(std::string_view local_origin, const WindowSettings& window) {
  std::string_view page = window.url;
  while (!page.empty() && page.front() == '/') page.remove_prefix(1);
  return std::string(local_origin) + "/" + std::string(page);
}

AppBuilder& AppBuilder::plugin(std::unique_ptr<Plugin> plugin) {
  plugins_.push_back(std::move(plugin));
  return *this;
}

AppBuilder& AppBuilder::setup(SetupFn setup) {
  setup_ = setup;
  return *this;
}

}  // namespace dovra::shell
