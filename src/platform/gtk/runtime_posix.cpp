// POSIX side of the host's run time: thread names, the stack-overflow
// report, the fatal end, the aligned heap, paths and the configuration
// thread.
#include <fcntl.h>
#include <pthread.h>
#include <pwd.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>

#include "core/fatal.hpp"
#include "core/paths.hpp"
#include "platform/runtime.hpp"
#include "shell/app.hpp"

namespace dovra::platform {

namespace {

// The guard area below the current thread's stack; a fault there is an overflow.
thread_local std::uintptr_t t_guard_low = 0;
// Both stay zero until guard_current_thread_stack runs, so the range is empty and no fault counts
// as an overflow.
thread_local std::uintptr_t t_guard_high = 0;

// Uses only write(2), so it can run in a signal handler. It retries on EINTR and silently gives up
// on any other error or a zero-byte write.
void write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    size -= std::size_t(n);
  }
}

void write_signal_safe(const char* text) { write_all(2, text, std::strlen(text)); }

// Runs on the alternate signal stack (SA_ONSTACK). The range it checks belongs to the faulting
// thread, because the bounds are thread_local.
void on_fault(int sig, siginfo_t* info, void*) {
  const auto addr = reinterpret_cast<std::uintptr_t>(info->si_addr);
  if (addr >= t_guard_low && addr < t_guard_high) {
    const std::string_view name = current_thread_name();
    write_signal_safe("\nthread '");
    write_all(2, name.data(), name.size());
    write_signal_safe("' has overflowed its stack\nfatal runtime error: stack overflow\n");
    ::abort();
  }
  // Not an overflow: let the default action handle the fault when it repeats.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  // Returning re-runs the faulting instruction, which faults again and now gets the default action
  // that ends the process.
  sigaction(sig, &dfl, nullptr);
}

}  // namespace

void name_os_thread(std::string_view name) {
  // The main thread's OS name is the process name; leave it as it is.
  if (::getpid() == static_cast<pid_t>(::syscall(SYS_gettid))) return;
  // Linux thread names hold 15 characters plus the terminator, so a 20-character name keeps its
  // first 15; the zeroed buffer supplies the terminator.
  char buf[16] = {0};
  std::memcpy(buf, name.data(), std::min<std::size_t>(name.size(), 15));
  pthread_setname_np(pthread_self(), buf);
}

void write_stderr(std::string_view text) { write_all(2, text.data(), text.size()); }

void end_process_fail_fast() { std::abort(); }

void* allocate_aligned_block(std::size_t size, std::size_t align) noexcept {
  void* p = nullptr;
  // POSIX requires align to be a power of two and a multiple of sizeof(void*); otherwise
  // posix_memalign fails and this returns nullptr.
  return posix_memalign(&p, align, size) == 0 ? p : nullptr;
}

void free_aligned_block(void* p) noexcept { std::free(p); }

void guard_current_thread_stack() {
  const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) == 0) {
    void* stack_addr = nullptr;
    std::size_t stack_size = 0;
    std::size_t guard = 0;
    pthread_attr_getstack(&attr, &stack_addr, &stack_size);
    pthread_attr_getguardsize(&attr, &guard);
    pthread_attr_destroy(&attr);
    // stack_addr is the lowest address of the stack, and the guard lies just below it. With
    // 4096-byte pages and a zero guard size, the range is the 4096 bytes under stack_addr.
    guard = std::max(guard, page);
    t_guard_high = reinterpret_cast<std::uintptr_t>(stack_addr);
    t_guard_low = t_guard_high - guard;
  }

  // The handler needs a stack of its own: the overflowed one is unusable.
  const std::size_t size = std::max<std::size_t>(kAltStackBytes, std::size_t(sysconf(_SC_SIGSTKSZ)));
  // One extra page is mapped so that the lowest page can be made inaccessible below the signal
  // stack.
  void* mem = mmap(nullptr, size + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mem == MAP_FAILED) return;
  mprotect(mem, page, PROT_NONE);  // guard page below the signal stack
  stack_t ss{};
  ss.ss_sp = static_cast<char*>(mem) + page;
  ss.ss_size = size;
  sigaltstack(&ss, nullptr);
}

// Signal handlers are process-wide but alternate stacks and guard bounds are per thread, so each
// thread must call guard_current_thread_stack, as run_on_thread does.
void runtime_start(std::string_view main_thread_name) {
  set_thread_name(main_thread_name);
  struct sigaction sa {};
  sa.sa_sigaction = on_fault;
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGSEGV, &sa, nullptr);
  sigaction(SIGBUS, &sa, nullptr);
  guard_current_thread_stack();
}

// Runs body on a new thread with the requested stack size and blocks until it ends; an invalid
// stack size or a failed creation returns an error and body never runs.
Status run_on_thread(std::size_t stack_bytes, std::string name, std::function<void()> body) {
  struct Job {
    std::string name;
    std::function<void()> body;
  };
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  if (const int err = pthread_attr_setstacksize(&attr, stack_bytes); err != 0) {
    pthread_attr_destroy(&attr);
    return Error{describe_os_error(err)};
  }
  auto* job = new Job{std::move(name), std::move(body)};
  pthread_t thread;
  const int err = pthread_create(
      &thread, &attr,
      [](void* p) -> void* {
        // The new thread owns the job; if creation fails, the caller deletes it instead.
        std::unique_ptr<Job> job(static_cast<Job*>(p));
        set_thread_name(job->name);
        guard_current_thread_stack();
        job->body();
        return nullptr;
      },
      job);
  pthread_attr_destroy(&attr);
  if (err != 0) {
    delete job;
    return Error{describe_os_error(err)};
  }
  pthread_join(thread, nullptr);
  return {};
}

Result<std::filesystem::path> current_exe() {
  std::error_code ec;
  // Relies on the Linux /proc file system.
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return Error{"cannot determine the host's own path: " + ec.message()};
  return p;
}

Result<std::filesystem::path> user_data_home() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  std::optional<std::string> home;
  // HOME wins; the password database is consulted only when HOME is unset.
  if (const char* h = std::getenv("HOME")) {
    home = h;
  } else if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) {
    home = pw->pw_dir;
  }
  return linux_user_data_home(xdg ? std::optional<std::string_view>(xdg) : std::nullopt,
                              home ? std::optional<std::string_view>(*home) : std::nullopt);
}

std::string describe_os_error(int err) {
  // For example, errno 2 becomes "No such file or directory (os error 2)".
  return std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")";
}

}  // namespace dovra::platform
