#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/paths.hpp"
#include "core/result.hpp"
#include "shell/plugin.hpp"

namespace dovra::shell {

// One event of a started program: a line of its stdout or stderr, its end,
// or a read failure.
struct CommandEvent {
  enum class Kind { Stdout, Stderr, Terminated, Error };
  Kind kind;
  std::string data;               // the line (without its newline), or the error
  std::optional<int> exit_code;   // Terminated: the exit code, if it exited
  std::optional<int> signal;      // Terminated: the signal, if one ended it
};

// Unbounded channel from the watcher threads to one receiver. Once the
// receiver is gone every send is refused at once.
class EventChannel {
 public:
  bool send(CommandEvent event);
  void close_receiver();
  std::optional<CommandEvent> try_recv();

 private:
  std::mutex mutex_;
  std::deque<CommandEvent> queue_;
  bool receiver_closed_ = false;
};

class EventReceiver {
 public:
  explicit EventReceiver(std::shared_ptr<EventChannel> channel) : channel_(std::move(channel)) {}
  EventReceiver(EventReceiver&&) = default;
  EventReceiver& operator=(EventReceiver&&) = default;
  ~EventReceiver() {
    if (channel_) channel_->close_receiver();
  }
  std::optional<CommandEvent> try_recv() { return channel_->try_recv(); }

 private:
  std::shared_ptr<EventChannel> channel_;
};

// Splits a byte stream into lines. Overlong lines are passed on in pieces so
// that output without newlines cannot grow memory without bound.
class LineSplitter {
 public:
  static constexpr std::size_t kMaxLine = 64 * 1024;
  void feed(std::string_view chunk, const std::function<void(std::string)>& emit);
  void finish(const std::function<void(std::string)>& emit);

 private:
  std::string pending_;
};

// An OS handle (a file descriptor on POSIX) closed when dropped.
class OwnedHandle {
 public:
  OwnedHandle() = default;
  explicit OwnedHandle(std::intptr_t native) : native_(native) {}
  OwnedHandle(OwnedHandle&& other) noexcept : native_(std::exchange(other.native_, -1)) {}
  OwnedHandle& operator=(OwnedHandle&& other) noexcept;
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  ~OwnedHandle();
  std::intptr_t get() const { return native_; }

 private:
  std::intptr_t native_ = -1;
};

struct ChildProcess {
  std::int64_t pid;
};

// The started sidecar: its process and the write end of its stdin.
struct SidecarHandle {
  std::shared_ptr<const ChildProcess> process;
  OwnedHandle stdin_writer;
};

// A program to start: no arguments unless given, the inherited working folder
// and environment plus `env`, all three standard streams piped.
struct Command {
  std::filesystem::path program;
  std::vector<std::string> args;
  std::vector<std::pair<std::string, std::string>> env;

  Command& add_env(std::string name, std::string value) {
    env.emplace_back(std::move(name), std::move(value));
    return *this;
  }
};

struct Spawned {
  EventReceiver events;
  SidecarHandle handle;
};

// The child-process plug-in's entry in the application state.
class ChildProcessState {
 public:
  // A command for the program `name` shipped beside the host.
  Result<Command> new_sidecar_command(std::string_view name) const;
  // Starts it. Two detached threads read stdout and stderr line by line, a
  // third reaps the child once it ends; all report on the returned channel.
  Result<Spawned> spawn_sidecar_command(const Command& command) const;
};

class PageProcesses;

// "shell": starts companion programs, and for the page opens web, mail and
// telephone addresses with the desktop's default handler and runs the
// programs its command scope allows. Programs the page started are stopped
// when the application exits. Its page-start script turns clicks on links
// that open in a new window into its open command.
class ChildProcessPlugin : public Plugin {
 public:
  ChildProcessPlugin();
  ~ChildProcessPlugin() override;
  std::string_view name() const override { return "shell"; }
  Status init(App& app) override;
  std::string page_start_script() const override;
  void invoke_async(App& app, const Invoke& call, Reply reply) override;
  void on_exit(App& app) override;

 private:
  std::shared_ptr<PageProcesses> page_processes_;
};

}  // namespace dovra::shell

// Supplied by the platform backend.
namespace dovra::platform {

struct PipedChild {
  std::int64_t pid;
  shell::OwnedHandle stdin_writer;
  shell::OwnedHandle stdout_reader;
  shell::OwnedHandle stderr_reader;
};

std::vector<std::string> inherited_environment();
// Starts `program` with exactly `args` and `env`, all three streams piped and
// no other handle of the host inherited. The child is not tied to the host.
Result<PipedChild> spawn_piped(const std::filesystem::path& program, const std::vector<std::string>& args,
                               const std::vector<std::string>& env);
// Reads what is there (blocking); 0 at end of stream, -1 on error (with `error` set).
long read_some(std::intptr_t handle, char* buffer, std::size_t size, std::string& error);
// Waits for the child to end and reaps it.
shell::CommandEvent wait_child(std::int64_t pid);
// Waits for the child to end without reaping it, so its id stays taken.
void wait_child_exited(std::int64_t pid);
// Ends a child that has not been reaped yet, at once.
void stop_child(std::int64_t pid);
void close_handle(std::intptr_t handle);
dovra::OsKind current_os();

}  // namespace dovra::platform
