/*
 * Serves the dialog plug-in's open, save and message commands without blocking: each parses its
 * options, asks the window system for the native dialog over the calling window, and replies from
 * the dialog's completion callback. Any other command falls to the synchronous `invoke`, whose
 * result is replied at once. The page-start script makes the page's alert and confirm go through
 * the bridge and return promises.
 */
#include "shell/plugins/dialog.hpp"

#include <utility>

#include "core/plugins/dialog_args.h"
#include "shell/app.hpp"

namespace dovra::shell {

namespace {

// alert and confirm answer through the bridge, so they return promises
// instead of blocking the page.
constexpr std::string_view kPageStartScript = R"JS((function () {
  var bridge = window.__DOVRA_INTERNALS__;
  if (!bridge) return;
  window.alert = function (message) {
    return bridge.invoke('plugin:dialog|message', { message: String(message === undefined ? '' : message) });
  };
  window.confirm = function (message) {
    return bridge.invoke('plugin:dialog|confirm', { message: String(message === undefined ? '' : message) });
  };
})();
)JS";

// Replies with the parse error and returns false so the caller only has to return; on success
// `reply` is left untouched for the dialog callback to use.
template <class Options>
bool parsed(const Result<Options>& options, const Reply& reply) {
  if (!options) reply(options.error());
  return options.ok();
}

}  // namespace

std::string DialogPlugin::page_start_script() const { return std::string(kPageStartScript); }

void DialogPlugin::invoke_async(App& app, const Invoke& call, Reply reply) {
  if (call.command == "open") {
    auto options = plugins::parse_open_dialog_args(call.args);
    if (!parsed(options, reply)) return;
    // The answer is passed on as it comes: a path, a list of paths or null.
    app.windows().open_dialog(call.window_label, options.value(),
                              [reply](Result<nlohmann::json> answer) { reply(std::move(answer)); });
  } else if (call.command == "save") {
    auto options = plugins::parse_save_dialog_args(call.args);
    if (!parsed(options, reply)) return;
    app.windows().save_dialog(call.window_label, options.value(),
                              [reply](Result<nlohmann::json> answer) { reply(std::move(answer)); });
  } else if (call.command == "message") {
    auto options = plugins::parse_message_dialog_args(call.args);
    if (!parsed(options, reply)) return;
    // The user's choice becomes JSON true or false; a failure to show the dialog is forwarded as
    // the error.
    app.windows().message_dialog(call.window_label, options.value(),
                                 [reply](Result<bool> affirmative) {
                                   if (!affirmative) return reply(affirmative.error());
                                   reply(nlohmann::json(affirmative.value()));
                                 });
  } else {
    reply(invoke(app, call));
  }
}

}  // namespace dovra::shell
