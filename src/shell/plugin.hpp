#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/result.hpp"

namespace dovra::shell {

class App;

// A page-to-native call as the bridge hands it to a plug-in, after the access
// check has passed. The command is the part after "plugin:<name>|".
struct Invoke {
  std::string command;
  nlohmann::json args;
  std::string window_label;
  std::string origin;
};

// A plug-in of the shell. The builder keeps them in registration order and
// initialises them in that order when the application is built.
class Plugin {
 public:
  virtual ~Plugin() = default;

  // The prefix under which the page addresses its commands ("plugin:<name>|...")
  // and under which the capability grants them.
  virtual std::string_view name() const = 0;

  // May put the plug-in's own entries into the application state.
  virtual Status init(App& app) {
    (void)app;
    return {};
  }

  // Script injected into every page before the page's own scripts run.
  virtual std::string page_start_script() const { return {}; }

  // Runs one allowed command; the answer is JSON for the page, an error its text.
  virtual Result<nlohmann::json> invoke(App& app, const Invoke& call) {
    (void)app;
    return Error{"command " + call.command + " not found"};
  }
};

}  // namespace dovra::shell
