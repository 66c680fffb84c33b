#pragma once

#include "shell/plugin.hpp"

namespace dovra::shell {

// "fs": file access for page script, within the capability's scopes. Every
// path is checked against the scopes before the disk is touched.
class FsPlugin : public Plugin {
 public:
  std::string_view name() const override { return "fs"; }
  Result<nlohmann::json> invoke(App& app, const Invoke& call) override;
};

}  // namespace dovra::shell
