#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "core/heap.hpp"
#include "core/result.hpp"

namespace dovra::platform {

// Room for the stack-overflow report on each guarded thread.
inline constexpr std::size_t kAltStackBytes = 20480;

// Run-time start before main's own work: names the thread and installs the
// stack-overflow report with its own signal stack.
void runtime_start(std::string_view main_thread_name);
// Gives the calling thread its signal stack and overflow detection.
void guard_current_thread_stack();
// Runs `body` on a new named thread with the given stack size and waits for it.
Status run_on_thread(std::size_t stack_bytes, std::string name, std::function<void()> body);
std::string describe_os_error(int err);

}  // namespace dovra::platform
