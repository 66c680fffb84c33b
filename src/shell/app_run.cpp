// Kept apart from the rest of the application so that code and tests that
// only need an App do not pull in the platform's event loop.
#include <utility>

#include "shell/app.hpp"

namespace dovra::shell {

Error AppBuilder::build_and_run(ApplicationConfig config) && {
  config.assets.setup();
  // The app lives until the process ends: the event loop never hands it back.
  auto* app = new App(std::move(config), std::move(plugins_));
  for (const auto& p : app->plugins()) {
    if (auto err = p->init(*app)) {
      return Error{"plugin " + std::string(p->name()) + " failed to initialize: " + err->message};
    }
  }
  return platform::run_event_loop(*app, setup_);
}

}  // namespace dovra::shell
