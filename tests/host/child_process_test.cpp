/*
 * Tests the child-process layer on POSIX. LineSplitter turns byte chunks into capped lines, and
 * EventChannel stops taking events once its receiver is dropped.
 * ChildProcessState::spawn_sidecar_command starts a shell script, and the tests check its output
 * lines, exit code, environment and inherited descriptors. Each spawn test writes a script into a
 * fresh TempDir, drains the returned EventReceiver with collect until a Terminated event arrives,
 * then reads back what the script wrote to a file.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "shell/plugins/child_process.hpp"

namespace fs = std::filesystem;
using dovra::shell::CommandEvent;

namespace {

class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/dovra-child-XXXXXX";
    // mkdtemp replaces the XXXXXX with a unique suffix and creates the directory. The destructor
    // removes it with everything the test wrote.
    path_ = mkdtemp(tmpl);
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

fs::path write_script(const fs::path& dir, const std::string& body) {
  const fs::path p = dir / "prog";
  std::ofstream(p) << "#!/bin/sh\n" << body;
  // owner_all gives the owner read, write and execute, so the script can be run directly through
  // its "#!/bin/sh" line.
  fs::permissions(p, fs::perms::owner_all);
  return p;
}

std::string slurp(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Collects events until the termination event arrives.
std::vector<CommandEvent> collect(dovra::shell::EventReceiver& rx) {
  std::vector<CommandEvent> out;
  // Polls every 5 ms for up to 20 seconds. On timeout the test fails but still returns the events
  // it received.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    if (auto e = rx.try_recv()) {
      out.push_back(*e);
      if (e->kind == CommandEvent::Kind::Terminated) return out;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  ADD_FAILURE() << "no termination event";
  return out;
}

TEST(LineSplitter, SplitsAcrossChunksAndCapsLongLines) {
  dovra::shell::LineSplitter s;
  std::vector<std::string> lines;
  const auto emit = [&](std::string l) { lines.push_back(std::move(l)); };
  // "one\ntw" emits "one" and keeps "tw". "o\r\n" completes "two" with the "\r" dropped, and the
  // lone "\n" emits an empty line.
  s.feed("one\ntw", emit);
  s.feed("o\r\n\nthr", emit);
  // finish emits "thr", which has no newline.
  s.finish(emit);
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "", "thr"}));

  lines.clear();
  // 2*kMaxLine+5 characters are cut into two lines of kMaxLine each. The remaining "xxxxx" is
  // emitted when the newline arrives.
  s.feed(std::string(dovra::shell::LineSplitter::kMaxLine * 2 + 5, 'x'), emit);
  s.feed("\n", emit);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].size(), dovra::shell::LineSplitter::kMaxLine);
  EXPECT_EQ(lines[2], "xxxxx");
}

TEST(EventChannel, RefusesEverythingOnceTheReceiverIsGone) {
  auto channel = std::make_shared<dovra::shell::EventChannel>();
  {
    dovra::shell::EventReceiver rx(channel);
    EXPECT_TRUE(channel->send({CommandEvent::Kind::Stdout, "a", {}, {}}));
    EXPECT_EQ(rx.try_recv()->data, "a");
  }
  // The receiver held the channel; once it is destroyed, send returns false instead of queueing.
  EXPECT_FALSE(channel->send({CommandEvent::Kind::Stdout, "b", {}, {}}));
}

TEST(Spawn, PipesLinesEnvironmentAndExit) {
  TempDir dir;
  const fs::path record = dir.path() / "record";
  const auto prog = write_script(dir.path(), "echo \"args=$#\" > '" + record.string() +
                                                 "'\n"
                                                 "env | grep '^DOVRA_DESKTOP_DATA_DIR=' >> '" + record.string() +
                                                 "'\n"
                                                 "printf 'out1\\nout2\\n'; printf 'err1\\n' >&2\n"
                                                 "cat > /dev/null; echo stdin-eof >> '" + record.string() +
                                                 "'\nexit 3\n");
  // The host's own value is set before the spawn and removed after it. The record shows the value
  // given through add_env wins over the inherited one.
  setenv("DOVRA_DESKTOP_DATA_DIR", "/inherited", 1);
  dovra::shell::ChildProcessState processes;
  dovra::shell::Command cmd{prog, {}, {}};
  cmd.add_env("DOVRA_DESKTOP_DATA_DIR", "/data dir/sidecar");
  auto spawned = processes.spawn_sidecar_command(cmd);
  unsetenv("DOVRA_DESKTOP_DATA_DIR");
  ASSERT_TRUE(spawned) << spawned.error().message;

  // Closing our end of its stdin lets the child finish.
  { auto drop = std::move(spawned.value().handle.stdin_writer); }
  const auto events = collect(spawned.value().events);

  std::vector<std::string> out, err;
  for (const auto& e : events) {
    if (e.kind == CommandEvent::Kind::Stdout) out.push_back(e.data);
    if (e.kind == CommandEvent::Kind::Stderr) err.push_back(e.data);
  }
  EXPECT_EQ(out, (std::vector<std::string>{"out1", "out2"}));
  EXPECT_EQ(err, std::vector<std::string>{"err1"});
  ASSERT_FALSE(events.empty());
  // collect stops at the Terminated event, so the last event carries the script's exit code, 3.
  EXPECT_EQ(events.back().exit_code, 3);
  EXPECT_EQ(slurp(record), "args=0\nDOVRA_DESKTOP_DATA_DIR=/data dir/sidecar\nstdin-eof\n");
}

TEST(Spawn, NoOtherHostDescriptorReachesTheChild) {
  TempDir dir;
  const fs::path record = dir.path() / "fds";
  // A descriptor some library left without close-on-exec.
  const int leaky = open("/dev/null", O_RDONLY);
  // At least 3, because 0, 1 and 2 are already open.
  ASSERT_GE(leaky, 3);
  const auto prog = write_script(dir.path(), "ls /proc/self/fd > '" + record.string() + "'\n");
  dovra::shell::ChildProcessState processes;
  auto spawned = processes.spawn_sidecar_command(dovra::shell::Command{prog, {}, {}});
  ASSERT_TRUE(spawned);
  collect(spawned.value().events);
  // Closed only after the child has finished, so it was open in the host during the whole spawn.
  close(leaky);
  // ls sees 0, 1, 2, the record file (its stdout is redirected, so fd 1) and
  // the directory it reads (3): nothing of the host's.
  std::istringstream fds(slurp(record));
  std::vector<int> seen;
  for (int fd; fds >> fd;) seen.push_back(fd);
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3}));
}

TEST(Spawn, MissingProgramIsAnError) {
  dovra::shell::ChildProcessState processes;
  auto spawned = processes.spawn_sidecar_command(dovra::shell::Command{"/nonexistent/dovra-sidecar", {}, {}});
  ASSERT_FALSE(spawned);
  // A missing program fails the spawn itself, and the message contains the system's text for a
  // file that does not exist.
  EXPECT_NE(spawned.error().message.find("No such file or directory"), std::string::npos);
}

}  // namespace
