#pragma once

#include <span>
#include <string_view>

#include "shell/plugin.hpp"

namespace dovra::shell {

// The shell's built-in core plug-ins ("app", "event", "path", "window",
// "webview"), reached under "plugin:<name>|..." like the registered ones;
// null for a name without a built-in plug-in.
Plugin* core_plugin(std::string_view name);

// Every built-in core plug-in, for the shell's page-load and exit calls.
std::span<Plugin* const> core_plugins();

}  // namespace dovra::shell
