/*
 * Starts a sidecar with piped streams and turns its output into events on a shared channel. Two
 * detached threads split stdout and stderr into lines, and a third reaps the child and then waits
 * for both readers before sending its end, so the Terminated event comes after every line. Shared
 * pointers keep the channel alive until the last side lets go. Once the receiver closes, sends are
 * refused and any queued events are dropped.
 */
#include "shell/plugins/child_process.hpp"

#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/paths.hpp"
#include "shell/app.hpp"

namespace dovra::shell {

bool EventChannel::send(CommandEvent event) {
  std::lock_guard lock(mutex_);
  if (receiver_closed_) return false;
  queue_.push_back(std::move(event));
  return true;
}

void EventChannel::close_receiver() {
  std::lock_guard lock(mutex_);
  receiver_closed_ = true;
  // Events still queued are freed here, since nothing will read them.
  queue_.clear();
}

std::optional<CommandEvent> EventChannel::try_recv() {
  std::lock_guard lock(mutex_);
  if (queue_.empty()) return std::nullopt;
  CommandEvent e = std::move(queue_.front());
  queue_.pop_front();
  return e;
}

void LineSplitter::feed(std::string_view chunk, const std::function<void(std::string)>& emit) {
  while (!chunk.empty()) {
    const auto nl = chunk.find('\n');
    const std::size_t take = nl == std::string_view::npos ? chunk.size() : nl;
    const std::size_t room = kMaxLine - pending_.size();
    // A piece is cut at the remaining room and emitted unfinished. For example, 70000 bytes with
    // no newline emit 65536 bytes and keep the other 4464 pending. A piece without a newline that
    // exactly fills the room is emitted at once. A line of exactly kMaxLine bytes followed by its
    // newline is kept whole.
    if (take > room || (nl == std::string_view::npos && take == room)) {
      pending_.append(chunk.substr(0, room));
      chunk.remove_prefix(room);
      emit(std::exchange(pending_, {}));
      continue;
    }
    pending_.append(chunk.substr(0, take));
    if (nl == std::string_view::npos) return;
    chunk.remove_prefix(take + 1);
    // Strips a CRLF ending. This also works when the '\r' came at the end of the previous chunk.
    if (!pending_.empty() && pending_.back() == '\r') pending_.pop_back();
    emit(std::exchange(pending_, {}));
  }
}

void LineSplitter::finish(const std::function<void(std::string)>& emit) {
  // Flushes the text after the last newline at end of stream; nothing is emitted when none is
  // pending.
  if (!pending_.empty()) emit(std::exchange(pending_, {}));
}

OwnedHandle& OwnedHandle::operator=(OwnedHandle&& other) noexcept {
  if (this != &other) {
    // The handle held before is closed first; the self-check keeps a self-move from closing its
    // own handle.
    if (native_ != -1) platform::close_handle(native_);
    native_ = std::exchange(other.native_, -1);
  }
  return *this;
}

OwnedHandle::~OwnedHandle() {
  if (native_ != -1) platform::close_handle(native_);
}

Result<Command> ChildProcessState::new_sidecar_command(std::string_view name) const {
  auto exe = platform::current_exe();
  if (!exe) return exe.error();
  // The program is found beside the running executable for the current OS; a failure of either
  // lookup passes its error on.
  auto program = sidecar_program_path(exe.value(), name, platform::current_os());
  if (!program) return program.error();
  return Command{std::move(program.value()), {}, {}};
}

namespace {

// The pipe readers still running. Not std::latch: where the standard library
// has no futex to wait on (the Windows build), its wait can miss the last
// count-down and block for good, and the program's end is never reported.
class Countdown {
 public:
  explicit Countdown(int count) : left_(count) {}
  void count_down() {
    {
      std::lock_guard lock(mutex_);
      --left_;
    }
    zero_.notify_all();
  }
  void wait() {
    std::unique_lock lock(mutex_);
    // The predicate covers a count that reached zero before wait was called.
    zero_.wait(lock, [this] { return left_ == 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable zero_;
  int left_;
};

void read_lines(OwnedHandle pipe, CommandEvent::Kind kind, std::shared_ptr<EventChannel> channel,
                std::shared_ptr<Countdown> readers_done) {
  LineSplitter splitter;
  // A refused send (receiver gone) just drops the line: reading goes on so
  // that the child never blocks on a full pipe.
  const auto emit = [&](std::string line) { channel->send(CommandEvent{kind, std::move(line), {}, {}}); };
  char buf[16 * 1024];
  for (;;) {
    std::string error;
    const long n = platform::read_some(pipe.get(), buf, sizeof buf, error);
    if (n > 0) {
      splitter.feed(std::string_view(buf, std::size_t(n)), emit);
      continue;
    }
    // The pending partial line goes out before any read error, so the error follows the last line.
    splitter.finish(emit);
    if (n < 0) channel->send(CommandEvent{CommandEvent::Kind::Error, std::move(error), {}, {}});
    break;
  }
  // Counts down only after the last send, which is what lets the waiter order Terminated last.
  readers_done->count_down();
}

}  // namespace

Result<Spawned> ChildProcessState::spawn_sidecar_command(const Command& command) const {
  std::vector<std::string> env = platform::inherited_environment();
  for (const auto& [name, value] : command.env) env = environment_with(env, name, value);

  auto started = platform::spawn_piped(command.program, command.args, env);
  if (!started) return started.error();
  auto& child = started.value();

  auto channel = std::make_shared<EventChannel>();
  // Two, one for each reader thread; the waiter does not count itself.
  auto readers_done = std::make_shared<Countdown>(2);
  auto process = std::make_shared<const ChildProcess>(ChildProcess{child.pid});

  std::thread(read_lines, std::move(child.stdout_reader), CommandEvent::Kind::Stdout, channel, readers_done)
      .detach();
  std::thread(read_lines, std::move(child.stderr_reader), CommandEvent::Kind::Stderr, channel, readers_done)
      .detach();
  std::thread([process, channel, readers_done] {
    CommandEvent ended = platform::wait_child(process->pid);
    // The child can end before its pipes are drained, so the waiter holds its end event until both
    // readers finish.
    readers_done->wait();
    channel->send(std::move(ended));
  }).detach();

  return Spawned{EventReceiver(channel), SidecarHandle{process, std::move(child.stdin_writer)}};
}

}  // namespace dovra::shell
