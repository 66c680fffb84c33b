#pragma once

#include <string>
#include <string_view>

namespace dovra {

// Names the calling thread for failure reports (and for the OS where it can).
void set_thread_name(std::string_view name);
// The calling thread's name, "<unnamed>" when none was given.
std::string_view current_thread_name();

// "thread '<name>' failed: <text>"
std::string failure_report(std::string_view thread, std::string_view text);

// Every host failure is fatal: report to stderr and end at once, no clean-up.
[[noreturn]] void fatal(std::string_view text);
[[noreturn]] void fatal(std::string_view message, std::string_view cause);

}  // namespace dovra

// Supplied by the platform backend.
namespace dovra::platform {
void name_os_thread(std::string_view name);
void write_stderr(std::string_view text);
// POSIX: abort(). Windows: fail-fast with code 7 (fatal application exit).
[[noreturn]] void end_process_fail_fast();
}  // namespace dovra::platform
