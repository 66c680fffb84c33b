/*
 * Keeps each thread's name in fixed thread-local storage for failure reports. fatal writes one
 * "thread '<name>' failed: <text>" line to stderr and ends the process at once, without unwinding.
 */
#include "core/fatal.hpp"

#include <algorithm>
#include <cstring>

namespace dovra {

namespace {
// Fixed storage so that a signal handler can read it too.
thread_local char t_name[64] = {0};
}  // namespace

void set_thread_name(std::string_view name) {
  // Keeps at most 63 bytes so that the closing NUL fits. The OS still receives the full name.
  const std::size_t n = std::min(name.size(), sizeof t_name - 1);
  std::memcpy(t_name, name.data(), n);
  t_name[n] = '\0';
  platform::name_os_thread(name);
}

std::string_view current_thread_name() {
  // A thread that never set a name, or set an empty one, reports as "<unnamed>".
  if (t_name[0] == '\0') return "<unnamed>";
  return t_name;
}

std::string failure_report(std::string_view thread, std::string_view text) {
  std::string out = "thread '";
  out += thread;
  out += "' failed: ";
  out += text;
  out += '\n';
  return out;
}

void fatal(std::string_view text) {
  platform::write_stderr(failure_report(current_thread_name(), text));
  platform::end_process_fail_fast();
}

// Joins the two parts as "message: cause" and then reports them like the single-text form.
void fatal(std::string_view message, std::string_view cause) {
  std::string text(message);
  text += ": ";
  text += cause;
  fatal(text);
}

}  // namespace dovra
