#pragma once

#include "shell/plugin.hpp"

namespace dovra::shell {

// "fs": file access for page script, within the capability's scopes.
class FsPlugin : public Plugin {
 public:
  std::string_view name() const override { return "fs"; }
};

}  // namespace dovra::shell
