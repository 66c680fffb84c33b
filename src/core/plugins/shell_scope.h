// Checks of the child-process plug-in's commands, made before anything is
// started or opened.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "../acl/access_control.h"
#include "../paths.hpp"
#include "../result.hpp"

namespace dovra::plugins {

inline constexpr std::string_view kSidecarName = "dovra-sidecar";

// A "spawn" or "execute" call: {program, args, options: {sidecar}}.
struct ProgramRequest {
  std::string program;
  std::vector<std::string> args;
  bool sidecar = false;
};

Result<ProgramRequest> parse_program_request(const nlohmann::json& args);

// Checks the request against the grant's command scope. Only an allow entry
// with the same name and the same sidecar flag lets a program run; a matching
// deny entry wins. A sidecar resolves by sidecar_program_path from the host's
// own executable, the rule the host starts its sidecar by, so the page can
// never point it at another path.
Result<std::filesystem::path> check_program(const ProgramRequest& request, const acl::CommandScope* scope,
                                            const std::filesystem::path& host_exe, OsKind os);

// The address of an "open" call, {path: <url>}. Only web (http, https), mail
// (mailto) and telephone (tel) addresses pass; the result goes to the
// desktop's default opener as one argument, never through a shell.
Result<std::string> parse_open_request(const nlohmann::json& args);
Result<std::string> check_open_url(std::string_view url);

}  // namespace dovra::plugins
