// Starting the companion program on POSIX.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/runtime.hpp"
#include "shell/plugins/child_process.hpp"

// The process environment, copied entry by entry by inherited_environment.
extern char** environ;

namespace dovra::platform {

namespace {

// A close-on-exec descriptor numbered 3 or higher, so that placing it on
// 0, 1 or 2 in the child is always a real dup2 that clears close-on-exec.
Result<int> above_stdio(int fd) {
  if (fd > 2) return fd;
  const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  const int err = errno;
  ::close(fd);
  // The original descriptor is closed in both outcomes; errno is saved first because close may
  // change it.
  if (moved < 0) return Error{describe_os_error(err)};
  return moved;
}

struct Pipe {
  shell::OwnedHandle read;
  shell::OwnedHandle write;
};

Result<Pipe> make_pipe() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return Error{describe_os_error(errno)};
  auto r = above_stdio(fds[0]);
  // On failure above_stdio has already closed the read end, so only the write end is left to close
  // here.
  if (!r) {
    ::close(fds[1]);
    return r.error();
  }
  auto w = above_stdio(fds[1]);
  // Likewise, the moved read end is closed when the write end cannot be moved.
  if (!w) {
    ::close(r.value());
    return w.error();
  }
  return Pipe{shell::OwnedHandle(r.value()), shell::OwnedHandle(w.value())};
}

// Ties init and destroy of the spawn actions and attributes to one scope, so every return after
// construction releases them.
class SpawnSetup {
 public:
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
};

}  // namespace

std::vector<std::string> inherited_environment() {
  std::vector<std::string> out;
  for (char** e = environ; e && *e; ++e) out.emplace_back(*e);
  return out;
}

Result<PipedChild> spawn_piped(const std::filesystem::path& program, const std::vector<std::string>& args,
                               const std::vector<std::string>& env) {
  auto in = make_pipe();
  if (!in) return in.error();
  auto out = make_pipe();
  if (!out) return out.error();
  auto err = make_pipe();
  if (!err) return err.error();

  SpawnSetup s;
  // The child gets the read end of the first pipe as stdin and the write ends of the other two as
  // stdout and stderr; the host keeps the opposite ends.
  posix_spawn_file_actions_adddup2(&s.actions, int(in.value().read.get()), 0);
  posix_spawn_file_actions_adddup2(&s.actions, int(out.value().write.get()), 1);
  posix_spawn_file_actions_adddup2(&s.actions, int(err.value().write.get()), 2);
  // Whatever else is open in the host (some library's descriptor without
  // close-on-exec included) stays out of the child.
  posix_spawn_file_actions_addclosefrom_np(&s.actions, 3);

  // Default signal handling and an empty mask, whatever the host's threads use.
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&s.attr, &all);
  posix_spawnattr_setsigmask(&s.attr, &none);
  posix_spawnattr_setflags(&s.attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  const std::string path = program.string();
  std::vector<char*> argv;
  // argv[0] is the program path. The strings stay owned by path, args and env, which outlive the
  // posix_spawn call.
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  pid_t pid = 0;
  // posix_spawn reports failure in its return value, not in errno, so rc is what gets described.
  if (const int rc = posix_spawn(&pid, path.c_str(), &s.actions, &s.attr, argv.data(), envp.data()); rc != 0) {
    return Error{describe_os_error(rc)};
  }
  // The child's ends close here with the pipes' other halves.
  return PipedChild{pid, std::move(in.value().write), std::move(out.value().read), std::move(err.value().read)};
}

long read_some(std::intptr_t handle, char* buffer, std::size_t size, std::string& error) {
  for (;;) {
    const ssize_t n = ::read(int(handle), buffer, size);
    // A result of 0 means end of input. Interrupted reads are retried; other failures give -1 with
    // the text in `error`.
    if (n >= 0) return long(n);
    if (errno == EINTR) continue;
    error = describe_os_error(errno);
    return -1;
  }
}

shell::CommandEvent wait_child(std::int64_t pid) {
  int status = 0;
  for (;;) {
    if (waitpid(pid_t(pid), &status, 0) >= 0) break;
    if (errno == EINTR) continue;
    return shell::CommandEvent{shell::CommandEvent::Kind::Error, describe_os_error(errno), {}, {}};
  }
  shell::CommandEvent ended{shell::CommandEvent::Kind::Terminated, {}, {}, {}};
  // A normal exit fills exit_code and a death by signal fills signal; the other stays empty.
  if (WIFEXITED(status)) ended.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) ended.signal = WTERMSIG(status);
  return ended;
}

void wait_child_exited(std::int64_t pid) {
  siginfo_t info{};
  // WNOWAIT leaves the child unreaped, so a later wait_child can still collect its status; only
  // EINTR makes it retry.
  while (waitid(P_PID, id_t(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
  }
}

// SIGKILL cannot be caught, so the child ends without any clean-up of its own.
void stop_child(std::int64_t pid) { ::kill(pid_t(pid), SIGKILL); }

void close_handle(std::intptr_t handle) { ::close(int(handle)); }

OsKind current_os() { return OsKind::Linux; }

}  // namespace dovra::platform
