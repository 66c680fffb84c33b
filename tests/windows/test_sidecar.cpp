// Stand-in companion program for the Windows tests. It takes no arguments;
// DOVRA_TEST_SIDECAR_MODE picks what it does:
//   (unset)          reports what it was given on stdout (and, when
//                    DOVRA_TEST_SIDECAR_RECORD names a file, into that file
//                    with its start time, since a host drains the pipes),
//                    writes one line to
//                    stderr, waits for the end of stdin, exits with 3;
//   flood            writes 2,000 lines of 255 bytes to stdout and to stderr
//                    (far more than a pipe holds), exits with 0;
//   fatal            fails the host's way on the main thread;
//   overflow-main    overflows the main thread's stack;
//   overflow-config  overflows the stack of a named 8 MiB thread;
//   alloc            asks for more memory than there is.
// Registered as the desktop's handler of web and mail addresses, it is
// started as `dovra-sidecar.exe --opened <address>` and appends the address
// to the file that DOVRA_TEST_OPEN_RECORD names, followed by " (started
// inside <event>)" when the stand-in web view's marker says that its
// starter was inside a web view event handler.
#include <windows.h>
#include <shellapi.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/fatal.hpp"
#include "platform/runtime.hpp"
#include "platform/win32/win32_text.hpp"

namespace {

using dovra::platform::win32::narrow;

constexpr int kFloodLines = 2000;
// Far beyond any user address space, so the request fails at once: a size
// that fits (64 TiB) could be reserved under wine and then take minutes.
constexpr std::size_t kTooMuch = std::size_t(1) << 60;

std::wstring variable(const wchar_t* name) {
  const DWORD n = GetEnvironmentVariableW(name, nullptr, 0);
  if (n == 0) return L"<unset>";
  std::wstring value(n, L'\0');
  value.resize(GetEnvironmentVariableW(name, value.data(), n));
  return value;
}

void put(HANDLE h, const std::string& line) {
  const std::string text = line + "\n";
  DWORD written = 0;
  WriteFile(h, text.data(), DWORD(text.size()), &written, nullptr);
}

int count_data_dir_entries() {
  int count = 0;
  wchar_t* block = GetEnvironmentStringsW();
  for (const wchar_t* e = block; *e; e += wcslen(e) + 1) {
    const std::wstring entry(e);
    const auto eq = entry.find(L'=', 1);
    const std::wstring name = entry.substr(0, eq);
    if (CompareStringOrdinal(name.c_str(), -1, L"DOVRA_DESKTOP_DATA_DIR", -1, TRUE) == CSTR_EQUAL) ++count;
  }
  FreeEnvironmentStringsW(block);
  return count;
}

std::string probe_state(const std::wstring& value, const std::wstring& name) {
  using CompareFn = BOOL(WINAPI*)(HANDLE, HANDLE);
  const auto same_object = reinterpret_cast<CompareFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernelbase.dll"), "CompareObjectHandles")));
  if (!same_object) return "cannot-compare";
  const HANDLE named = OpenEventW(SYNCHRONIZE, FALSE, name.c_str());
  if (!named) return "event-not-found";
  const auto h = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(std::wcstoll(value.c_str(), nullptr, 10)));
  const bool present = same_object(h, named);
  CloseHandle(named);
  return present ? "present" : "absent";
}

// Appends to the record file, if there is one; each line whole, so a reader
// never sees half of one.
void record(const std::string& line) {
  const std::wstring path = variable(L"DOVRA_TEST_SIDECAR_RECORD");
  if (path == L"<unset>") return;
  const HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  put(file, line);
  CloseHandle(file);
}

int report() {
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  int argc = 0;
  LocalFree(CommandLineToArgvW(GetCommandLineW(), &argc));
  wchar_t cwd[MAX_PATH * 4];
  GetCurrentDirectoryW(DWORD(std::size(cwd)), cwd);
  std::string lines = "args=" + std::to_string(argc - 1);
  lines += "\ndata_dir=" + narrow(variable(L"DOVRA_DESKTOP_DATA_DIR"));
  lines += "\ndata_dir_entries=" + std::to_string(count_data_dir_entries());
  lines += "\ncwd=" + narrow(cwd);
  lines += std::string("\nconsole_window=") + (GetConsoleWindow() ? "yes" : "no");
  // A handle that the test made inheritable must not have come along. Its
  // value may well name a handle of this program's own, so only the test's
  // named event itself at that value counts as present.
  const std::wstring probe = variable(L"DOVRA_TEST_PROBE_HANDLE");
  if (probe != L"<unset>") lines += "\nprobe=" + probe_state(probe, variable(L"DOVRA_TEST_PROBE_NAME"));
  put(out, lines);
  FILETIME now;
  GetSystemTimePreciseAsFileTime(&now);
  const auto ticks = (std::uint64_t(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  // Milliseconds since the Unix epoch, for ordering against other programs.
  record(lines + "\nstarted=" + std::to_string((ticks - 116444736000000000ULL) / 10000));
  put(GetStdHandle(STD_ERROR_HANDLE), "to stderr");
  char buffer[256];
  DWORD n = 0;
  while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &n, nullptr) && n > 0) {
  }
  put(out, "stdin-eof");
  record("stdin-eof");
  return 3;
}

int flood() {
  const std::string line(255, 'x');
  for (int i = 0; i < kFloodLines; ++i) {
    put(GetStdHandle(STD_OUTPUT_HANDLE), line);
    put(GetStdHandle(STD_ERROR_HANDLE), line);
  }
  return 0;
}

// Overflows on purpose.
#pragma GCC diagnostic ignored "-Winfinite-recursion"
__attribute__((noinline)) int recurse(int depth) {
  volatile char frame[4096];
  frame[0] = char(depth);
  return recurse(depth + 1) + frame[0];
}

}  // namespace

// The address as the handler got it, one line each.
int record_opened() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  const std::wstring path = variable(L"DOVRA_TEST_OPEN_RECORD");
  if (argc != 3 || path == L"<unset>") return 2;
  const HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 2;
  const std::wstring inside = variable(L"DOVRA_FAKE_WEBVIEW_IN_EVENT");
  put(file, narrow(argv[2]) + (inside == L"<unset>" ? "" : " (started inside " + narrow(inside.c_str()) + ")"));
  CloseHandle(file);
  LocalFree(argv);
  return 0;
}

int main() {
  int argc = 0;
  LocalFree(CommandLineToArgvW(GetCommandLineW(), &argc));
  if (argc > 1) {
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    const bool opened = std::wstring(argv[1]) == L"--opened";
    LocalFree(argv);
    if (opened) return record_opened();
  }
  const std::wstring mode = variable(L"DOVRA_TEST_SIDECAR_MODE");
  if (mode == L"flood") return flood();
  if (mode == L"<unset>") return report();

  dovra::platform::runtime_start("main");
  if (mode == L"fatal") dovra::fatal("failed to spawn sidecar", "test cause");
  if (mode == L"overflow-main") return recurse(0);
  if (mode == L"alloc") {
    auto* volatile block = new char[kTooMuch];
    return block[0];
  }
  if (mode == L"overflow-config") {
    const auto started = dovra::platform::run_on_thread(8 * 1024 * 1024, "config", [] { recurse(0); });
    if (started) dovra::fatal("unable to create thread with 8MiB stack", started->message);
    return 0;
  }
  return 2;
}
