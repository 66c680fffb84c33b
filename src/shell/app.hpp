#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/config/app_config.hpp"
#include "core/result.hpp"
#include "shell/plugin.hpp"
#include "shell/state.hpp"
#include "shell/window_system.hpp"

namespace dovra::shell {

class App;

// The setup step: runs once on the event-loop thread after the configured
// windows exist.
using SetupFn = Status (*)(App& app);

// The running application, as plug-ins, the setup step and the backend see it.
class App {
 public:
  App(ApplicationConfig config, std::vector<std::unique_ptr<Plugin>> plugins);

  const ApplicationConfig& config() const { return config_; }
  StateStore& state() { return state_; }
  const std::vector<std::unique_ptr<Plugin>>& plugins() const { return plugins_; }
  Plugin* plugin(std::string_view name) const;

  // Stores a value under its type (first one wins).
  template <class T>
  bool manage(T value) {
    return state_.manage(std::move(value));
  }

  // The per-user application-data folder of the configured identifier.
  Result<std::filesystem::path> resolve_app_data_dir() const;

  // The platform's windows and desktop; set by the backend before any window
  // exists, so every bridge call finds it.
  WindowSystem& windows() const { return *windows_; }
  void set_window_system(WindowSystem* windows) { windows_ = windows; }

 private:
  ApplicationConfig config_;
  std::vector<std::unique_ptr<Plugin>> plugins_;
  StateStore state_;
  WindowSystem* windows_ = nullptr;
};

// Runs `fn` for the registered plug-ins, then for the shell's core ones.
void for_each_plugin(App& app, const std::function<void(Plugin&)>& fn);

// The address of a window's page under the local origin.
std::string window_page_url(std::string_view local_origin, const WindowSettings& window);

class AppBuilder {
 public:
  AppBuilder& plugin(std::unique_ptr<Plugin> plugin);
  AppBuilder& setup(SetupFn setup);

  // Initialises the plug-ins in order, creates the windows, calls the setup
  // step and runs the event loop on the calling thread. Never returns on
  // success: the process ends with the event loop. Returns the error when the
  // application cannot be built.
  Error build_and_run(ApplicationConfig config) &&;

 private:
  std::vector<std::unique_ptr<Plugin>> plugins_;
  SetupFn setup_ = nullptr;
};

}  // namespace dovra::shell

// Supplied by the platform backend.
namespace dovra::platform {
// Runs the event loop with the configured windows; returns only on failure.
Error run_event_loop(shell::App& app, shell::SetupFn setup);
Result<std::filesystem::path> user_data_home();
Result<std::filesystem::path> current_exe();
}  // namespace dovra::platform
