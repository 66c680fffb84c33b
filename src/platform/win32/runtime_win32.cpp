// Windows side of the host's run time: thread names, the stack-overflow
// report, the fatal end, the aligned heap, the host's own path, the per-user
// data folder and the configuration thread.
#include <windows.h>
#include <knownfolders.h>
#include <malloc.h>
#include <shlobj.h>

#include <cstring>
#include <memory>

#include "core/fatal.hpp"
#include "platform/runtime.hpp"
#include "platform/win32/win32_text.hpp"
#include "shell/app.hpp"

namespace dovra::platform {

namespace {

void write_handle(HANDLE h, const char* data, std::size_t size) {
  while (size > 0) {
    DWORD written = 0;
    if (!WriteFile(h, data, DWORD(size), &written, nullptr) || written == 0) return;
    data += written;
    size -= written;
  }
}

void write_error_output(const char* data, std::size_t size) {
  // Without a console and without a redirection there is nowhere to write.
  const HANDLE h = GetStdHandle(STD_ERROR_HANDLE);
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return;
  write_handle(h, data, size);
}

void write_error_output(const char* text) { write_error_output(text, std::strlen(text)); }

// Runs on the overflowed thread within the stack guarantee: no allocation.
LONG CALLBACK on_exception(EXCEPTION_POINTERS* info) {
  if (info->ExceptionRecord->ExceptionCode == EXCEPTION_STACK_OVERFLOW) {
    const std::string_view name = current_thread_name();
    write_error_output("\nthread '");
    write_error_output(name.data(), name.size());
    write_error_output("' has overflowed its stack\nfatal runtime error: stack overflow\n");
    end_process_fail_fast();
  }
  return EXCEPTION_CONTINUE_SEARCH;
}

using SetThreadDescriptionFn = HRESULT(WINAPI*)(HANDLE, PCWSTR);

// Windows 10 1607 and later; looked up so that older systems still start.
SetThreadDescriptionFn set_thread_description() {
  static const auto fn = reinterpret_cast<SetThreadDescriptionFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription")));
  return fn;
}

}  // namespace

void name_os_thread(std::string_view name) {
  if (const auto fn = set_thread_description()) fn(GetCurrentThread(), win32::widen(name).c_str());
}

void write_stderr(std::string_view text) { write_error_output(text.data(), text.size()); }

void end_process_fail_fast() {
  // __fastfail(FAST_FAIL_FATAL_APP_EXIT): ends the process at once, with no
  // handler, unwinding or clean-up of any kind.
  asm volatile("int $0x29" : : "c"(7) : "memory");
  __builtin_unreachable();
}

void guard_current_thread_stack() {
  // Room for the overflow report once the stack is used up.
  ULONG guarantee = ULONG(kAltStackBytes);
  SetThreadStackGuarantee(&guarantee);
}

void runtime_start(std::string_view main_thread_name) {
  set_thread_name(main_thread_name);
  AddVectoredExceptionHandler(1, on_exception);
  guard_current_thread_stack();
}

Status run_on_thread(std::size_t stack_bytes, std::string name, std::function<void()> body) {
  struct Job {
    std::string name;
    std::function<void()> body;
  };
  auto job = std::make_unique<Job>(Job{std::move(name), std::move(body)});
  const HANDLE thread = CreateThread(
      nullptr, stack_bytes,
      [](void* p) -> DWORD {
        std::unique_ptr<Job> job(static_cast<Job*>(p));
        set_thread_name(job->name);
        guard_current_thread_stack();
        job->body();
        return 0;
      },
      job.get(), STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (thread == nullptr) return Error{win32::describe_error(GetLastError())};
  job.release();
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  return {};
}

std::string describe_os_error(int err) { return win32::describe_error(static_cast<unsigned long>(err)); }

// Over-aligned blocks come from the aligned heap and must go back to it.
void* allocate_aligned_block(std::size_t size, std::size_t align) noexcept { return _aligned_malloc(size, align); }

void free_aligned_block(void* p) noexcept { _aligned_free(p); }

Result<std::filesystem::path> current_exe() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size()));
    if (n == 0) return Error{"cannot determine the host's own path: " + win32::describe_error(GetLastError())};
    if (n < buffer.size()) {
      buffer.resize(n);
      return std::filesystem::path(buffer);
    }
    buffer.resize(buffer.size() * 2);
  }
}

// The roaming application-data folder (FOLDERID_RoamingAppData). Paths joined
// to it take the system's separator, "\".
Result<std::filesystem::path> user_data_home() {
  PWSTR folder = nullptr;
  const HRESULT hr = SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &folder);
  if (FAILED(hr)) {
    if (folder) CoTaskMemFree(folder);
    return Error{"the roaming application-data folder cannot be resolved: " +
                 win32::describe_hresult(hr)};
  }
  std::filesystem::path path(folder);
  CoTaskMemFree(folder);
  return path;
}

}  // namespace dovra::platform
