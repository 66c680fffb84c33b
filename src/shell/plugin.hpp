#pragma once

#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/acl/access_control.h"
#include "core/result.hpp"

namespace dovra::shell {

class App;

// A page-to-native call as the bridge hands it to a plug-in, after the access
// check has passed. The command is the part after "plugin:<name>|". The
// window label and origin are the shell's own knowledge of the caller, never
// what the page wrote into its message.
struct Invoke {
  std::string command;
  nlohmann::json args;
  std::string window_label;
  std::string origin;
  // The grant's command scope and the plug-in's global scope (null when none).
  const acl::CommandScope* command_scope = nullptr;
  const acl::GlobalScope* global_scope = nullptr;
};

// The answer to a command this host does not carry out; `key` is
// "plugin:<name>|<command>".
inline Error unsupported_command(std::string_view key) {
  return Error{"command " + std::string(key) + " is not supported by this host"};
}

// Delivers a command's answer; may be called from any thread, exactly once.
using Reply = std::function<void(Result<nlohmann::json>)>;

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

  // Commands that wait (dialogs, programs run to completion) answer later
  // through `reply`; the rest answer at once through invoke().
  virtual void invoke_async(App& app, const Invoke& call, Reply reply) { reply(invoke(app, call)); }

  // Called on the event-loop thread when a window starts showing a new page:
  // whatever the old page registered is gone.
  virtual void on_page_load(App& app, std::string_view window_label) {
    (void)app;
    (void)window_label;
  }

  // Called on the event-loop thread when the application exits.
  virtual void on_exit(App& app) { (void)app; }
};

}  // namespace dovra::shell
