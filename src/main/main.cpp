// Dovra Desktop: assembles the web-view application, builds the compiled-in
// configuration on a thread of its own and hands the process to the event loop.
#include <memory>
#include <optional>
#include <utility>

#include "core/config/app_config.hpp"
#include "core/embedded/embedded_files.hpp"
#include "core/fatal.hpp"
#include "main/start_sidecar.hpp"
#include "platform/runtime.hpp"
#include "shell/app.hpp"
#include "shell/plugins/child_process.hpp"
#include "shell/plugins/dialog.hpp"
#include "shell/plugins/fs.hpp"

namespace {

// Stack size for the configuration thread, the 8 MiB the fatal message below names.
constexpr std::size_t kConfigThreadStack = 8 * 1024 * 1024;

[[noreturn]] void run() {
  dovra::shell::AppBuilder builder;
  builder.plugin(std::make_unique<dovra::shell::ChildProcessPlugin>())
      .plugin(std::make_unique<dovra::shell::DialogPlugin>())
      .plugin(std::make_unique<dovra::shell::FsPlugin>());
  builder.setup(&dovra::start_sidecar);

  std::optional<dovra::ApplicationConfig> config;
  // The embedded file table is moved into the lambda and on into build_app_context; the result
  // lands in `config`, captured by reference. `started` holds an error only when the thread could
  // not be made.
  const auto started = dovra::platform::run_on_thread(kConfigThreadStack, "config", [&config, table = dovra::compiled_embedded_files()]() mutable {
    config.emplace(dovra::build_app_context(std::move(table)));
  });
  if (started) dovra::fatal("unable to create thread with 8MiB stack", started->message);

  // `config` is dereferenced here, so it must already be filled when run_on_thread returns.
  // build_and_run hands back only an Error, and that is always fatal.
  const dovra::Error error = std::move(builder).build_and_run(std::move(*config));
  dovra::fatal("error while running dovra desktop application", error.message);
}

}  // namespace

int main() {
  dovra::platform::runtime_start("main");
  run();
}
