/*
 * Setup step that starts the companion program. It makes a "sidecar" folder under the app data
 * folder and builds a sidecar command through the child-process plug-in's state. It passes that
 * folder in the DOVRA_DESKTOP_DATA_DIR variable, spawns the program and gives the process handle
 * to the app. Each failing step ends the process via fatal, so the function only ever returns
 * success.
 */
#include "main/start_sidecar.hpp"

#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>

#include "core/fatal.hpp"
#include "shell/plugins/child_process.hpp"

namespace dovra {

Status start_sidecar(shell::App& app) {
  auto app_dir = app.resolve_app_data_dir();
  if (!app_dir) fatal("failed to resolve app data dir", app_dir.error().message);

  const std::filesystem::path data_dir = app_dir.value() / "sidecar";
  std::error_code ec;
  std::filesystem::create_directories(data_dir, ec);
  // create_directories reports no error when the folder already exists, so is_directory also
  // catches a file standing at that path.
  if (ec || !std::filesystem::is_directory(data_dir)) {
    fatal("failed to create sidecar data dir",
          ec ? ec.message() + " (" + data_dir.string() + ")" : data_dir.string() + " is not a folder");
  }

  // The child-process plug-in must be registered before setup runs; main adds it to the builder.
  auto* processes = app.state().try_get<shell::ChildProcessState>();
  if (!processes) fatal("failed to create sidecar", "the child-process plug-in is not initialised");
  auto command = processes->new_sidecar_command(kSidecarProgram);
  if (!command) fatal("failed to create sidecar", command.error().message);
  command.value().add_env(kSidecarDataDirVariable, data_dir.string());

  auto spawned = processes->spawn_sidecar_command(command.value());
  if (!spawned) {
    fatal("failed to spawn sidecar", spawned.error().message + " (" + command.value().program.string() + ")");
  }
  app.manage(std::move(spawned.value().handle));
  {
    // Nothing listens to the sidecar's output; dropping the receiver makes
    // the watcher threads discard every line while still draining the pipes.
    auto unread = std::move(spawned.value().events);
  }

  // Setup returns only after a 250 ms pause following the spawn.
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  return {};
}

}  // namespace dovra
