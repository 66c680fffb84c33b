/*
 * Checks the failure path of the program. failure_report formats the single line written for a
 * fatal error. Death tests confirm that fatal, a stack overflow after runtime_start and a failed
 * allocation each print that line, naming the thread or the size, and end by SIGABRT.
 * run_on_thread is also checked to start a named thread with at least the requested stack size.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>

#include "core/fatal.hpp"
#include "platform/runtime.hpp"

namespace {

// The dying child leaves no core file behind.
void no_core_file() {
  // A zero limit on core files, so the aborting child writes none.
  const rlimit none{0, 0};
  setrlimit(RLIMIT_CORE, &none);
}

// noinline and the volatile 1 KiB frame keep the recursion from being turned into a loop or losing
// its frame, so every call uses stack until it overflows.
[[gnu::noinline]] int recurse(int depth) {
  volatile char pad[1024];
  pad[0] = char(depth);
  return recurse(depth + 1) + pad[0];
}

TEST(FailureReport, NamesThreadMessageAndCause) {
  EXPECT_EQ(dovra::failure_report("main", "failed to spawn sidecar: No such file"),
            "thread 'main' failed: failed to spawn sidecar: No such file\n");
}

TEST(FatalDeathTest, ReportsAndAborts) {
  // The threadsafe style re-runs the test binary for the child instead of forking the current
  // process as is.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        no_core_file();
        dovra::set_thread_name("main");
        dovra::fatal("failed to spawn sidecar", "No such file or directory (os error 2)");
      },
      testing::KilledBySignal(SIGABRT),
      "thread 'main' failed: failed to spawn sidecar: No such file or directory \\(os error 2\\)");
}

TEST(FatalDeathTest, StackOverflowIsReportedWithTheThreadName) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        no_core_file();
        dovra::platform::runtime_start("main");
        recurse(0);
      },
      testing::KilledBySignal(SIGABRT), "thread 'main' has overflowed its stack");
  EXPECT_EXIT(
      {
        no_core_file();
        dovra::platform::runtime_start("main");
        (void)dovra::platform::run_on_thread(8 * 1024 * 1024, "config", [] { recurse(0); });
      },
      testing::KilledBySignal(SIGABRT), "thread 'config' has overflowed its stack");
}

TEST(FatalDeathTest, FailedAllocationIsReportedWithItsSize) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        no_core_file();
        volatile std::size_t huge = std::size_t(1) << 60;
        char* p = new char[huge];
        p[0] = 1;
      },
      testing::KilledBySignal(SIGABRT), "memory allocation of 1152921504606846976 bytes failed");
}

TEST(ConfigThread, RunsOnANamedThreadWithTheAskedStack) {
  std::string name;
  std::size_t stack = 0;
  const auto status = dovra::platform::run_on_thread(8 * 1024 * 1024, "config", [&] {
    name = std::string(dovra::current_thread_name());
    pthread_attr_t attr;
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
  });
  // A false status means the thread ran without error.
  EXPECT_FALSE(status);
  EXPECT_EQ(name, "config");
  // The stack may be rounded up, so only a lower bound is checked.
  EXPECT_GE(stack, 8u * 1024 * 1024);
}

}  // namespace
