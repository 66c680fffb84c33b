#pragma once

#include "shell/plugin.hpp"

namespace dovra::shell {

// "dialog": native file, folder and message dialogs for the page. Its
// page-start script puts the page's alert and confirm behind its message and
// confirm commands.
class DialogPlugin : public Plugin {
 public:
  std::string_view name() const override { return "dialog"; }
  std::string page_start_script() const override;
  void invoke_async(App& app, const Invoke& call, Reply reply) override;
};

}  // namespace dovra::shell
