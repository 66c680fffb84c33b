// The child-process plug-in's page commands: open, spawn and execute.
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "core/plugins/shell_scope.h"
#include "shell/app.hpp"
#include "shell/plugins/child_process.hpp"

namespace dovra::shell {

// The programs the page started that have not ended yet, with the write end
// of their stdin. An entry leaves only after its program ended and before it
// is reaped, so stopping an entry can never hit a reused process id.
class PageProcesses {
 public:
  void add(std::int64_t pid, OwnedHandle stdin_writer) {
    std::lock_guard lock(mutex_);
    live_.emplace(pid, std::move(stdin_writer));
  }
  void remove(std::int64_t pid) {
    std::lock_guard lock(mutex_);
    live_.erase(pid);
  }
  void stop_all() {
    std::lock_guard lock(mutex_);
    for (const auto& entry : live_) platform::stop_child(entry.first);
  }

 private:
  std::mutex mutex_;
  std::map<std::int64_t, OwnedHandle> live_;
};

namespace {

using nlohmann::json;

constexpr std::string_view kPageStartScript = R"JS((function () {
  var bridge = window.__DOVRA_INTERNALS__;
  if (!bridge) return;
  var schemes = ['http:', 'https:', 'mailto:', 'tel:'];
  window.addEventListener('click', function (event) {
    if (event.defaultPrevented || event.button !== 0) return;
    var link = event.target && event.target.closest ? event.target.closest('a') : null;
    if (!link || link.target !== '_blank' || !link.href) return;
    var url;
    try {
      url = new URL(link.href, document.baseURI);
    } catch (e) {
      return;
    }
    if (schemes.indexOf(url.protocol) === -1) return;
    event.preventDefault();
    bridge.invoke('plugin:shell|open', { path: url.href }).catch(function (error) {
      console.error(error);
    });
  });
})();
)JS";

std::string read_to_end(OwnedHandle pipe, bool keep) {
  std::string out;
  char buf[16 * 1024];
  for (;;) {
    std::string error;
    const long n = platform::read_some(pipe.get(), buf, sizeof buf, error);
    if (n <= 0) break;
    if (keep) out.append(buf, std::size_t(n));
  }
  return out;
}

// Waits for the program's end, takes it off the list and reaps it.
CommandEvent wait_and_reap(const std::shared_ptr<PageProcesses>& processes, std::int64_t pid) {
  platform::wait_child_exited(pid);
  processes->remove(pid);
  return platform::wait_child(pid);
}

// A program the command scope lets the page run, with its arguments.
struct CheckedProgram {
  std::filesystem::path path;
  std::vector<std::string> args;
};

Result<CheckedProgram> checked_program(const Invoke& call) {
  auto request = plugins::parse_program_request(call.args);
  if (!request) return request.error();
  auto exe = platform::current_exe();
  if (!exe) return exe.error();
  auto program = plugins::check_program(request.value(), call.command_scope, exe.value(), platform::current_os());
  if (!program) return program.error();
  return CheckedProgram{std::move(program.value()), std::move(request.value().args)};
}

}  // namespace

ChildProcessPlugin::ChildProcessPlugin() : page_processes_(std::make_shared<PageProcesses>()) {}
ChildProcessPlugin::~ChildProcessPlugin() = default;

Status ChildProcessPlugin::init(App& app) {
  app.manage(ChildProcessState{});
  return {};
}

std::string ChildProcessPlugin::page_start_script() const { return std::string(kPageStartScript); }

void ChildProcessPlugin::invoke_async(App& app, const Invoke& call, Reply reply) {
  if (call.command == "open") {
    auto url = plugins::parse_open_request(call.args);
    if (!url) return reply(url.error());
    // Answered once the handler started, or with why it could not.
    app.windows().open_with_default_handler(url.value(), [reply = std::move(reply)](Status status) {
      if (status) return reply(*status);
      reply(json(nullptr));
    });
    return;
  }
  if (call.command != "spawn" && call.command != "execute") return reply(invoke(app, call));

  auto program = checked_program(call);
  if (!program) return reply(program.error());
  const CheckedProgram& checked = program.value();
  auto started = platform::spawn_piped(checked.path, checked.args, platform::inherited_environment());
  if (!started) return reply(Error{"failed to start " + checked.path.string() + ": " + started.error().message});
  platform::PipedChild child = std::move(started.value());
  const std::int64_t pid = child.pid;
  auto processes = page_processes_;

  if (call.command == "spawn") {
    // Nothing reads the program's output: it is drained so that the program
    // never blocks on a full pipe. Its stdin stays open while it runs.
    processes->add(pid, std::move(child.stdin_writer));
    std::thread(read_to_end, std::move(child.stdout_reader), false).detach();
    std::thread(read_to_end, std::move(child.stderr_reader), false).detach();
    std::thread(wait_and_reap, processes, pid).detach();
    return reply(json(pid));
  }

  // execute: no input, runs to its end on a thread of its own.
  processes->add(pid, OwnedHandle());
  child.stdin_writer = OwnedHandle();
  std::thread([processes, pid, reply, out = std::move(child.stdout_reader),
               err = std::move(child.stderr_reader)]() mutable {
    std::string stderr_text;
    std::thread err_reader([&] { stderr_text = read_to_end(std::move(err), true); });
    std::string stdout_text = read_to_end(std::move(out), true);
    err_reader.join();
    const CommandEvent ended = wait_and_reap(processes, pid);
    if (ended.kind == CommandEvent::Kind::Error) return reply(Error{"failed to wait for the program: " + ended.data});
    reply(json{{"code", ended.exit_code ? json(*ended.exit_code) : json(nullptr)},
               {"signal", ended.signal ? json(*ended.signal) : json(nullptr)},
               {"stdout", std::move(stdout_text)},
               {"stderr", std::move(stderr_text)}});
  }).detach();
}

void ChildProcessPlugin::on_exit(App&) { page_processes_->stop_all(); }

}  // namespace dovra::shell
