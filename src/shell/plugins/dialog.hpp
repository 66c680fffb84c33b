#pragma once

#include "shell/plugin.hpp"

namespace dovra::shell {

// "dialog": native file, folder and message dialogs for the page.
class DialogPlugin : public Plugin {
 public:
  std::string_view name() const override { return "dialog"; }
};

}  // namespace dovra::shell
