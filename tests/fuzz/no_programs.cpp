// The platform's process calls for the fuzz build: a spawn or execute that
// passes every check fails here instead of starting a program, so a fuzz
// run never forks and never runs whatever lies beside the fuzzer.
#include "shell/plugins/child_process.hpp"

namespace dovra::platform {

std::vector<std::string> inherited_environment() { return {}; }

Result<PipedChild> spawn_piped(const std::filesystem::path&, const std::vector<std::string>&,
                               const std::vector<std::string>&) {
  return Error{"programs are not started in the fuzz build"};
}

long read_some(std::intptr_t, char*, std::size_t, std::string&) { return 0; }

shell::CommandEvent wait_child(std::int64_t) { return {shell::CommandEvent::Kind::Terminated, {}, 0, {}}; }

void wait_child_exited(std::int64_t) {}
void stop_child(std::int64_t) {}
void close_handle(std::intptr_t) {}
OsKind current_os() { return OsKind::Linux; }

}  // namespace dovra::platform
