// Starting the companion program on Windows: CreateProcessW with the three
// standard streams on anonymous pipes and an explicit Unicode environment.
#include <windows.h>

#include <mutex>
#include <unordered_map>

#include "platform/runtime.hpp"
#include "platform/win32/child_process_win32.hpp"
#include "platform/win32/win32_text.hpp"
#include "shell/plugins/child_process.hpp"

namespace dovra::platform {

namespace {

std::intptr_t native(HANDLE h) { return reinterpret_cast<std::intptr_t>(h); }
HANDLE handle_of(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }

// Process handles of started children, until their waiter takes them. Held
// open, they keep the process identifier from being reused.
std::mutex g_children_mutex;
std::unordered_map<std::int64_t, HANDLE> g_children;

struct Pipe {
  shell::OwnedHandle read;
  shell::OwnedHandle write;
};

// Both ends start out non-inheritable; the child's end is opened up later,
// for that one child only.
Result<Pipe> make_pipe() {
  HANDLE r = nullptr;
  HANDLE w = nullptr;
  if (!CreatePipe(&r, &w, nullptr, 0)) return Error{win32::describe_error(GetLastError())};
  return Pipe{shell::OwnedHandle(native(r)), shell::OwnedHandle(native(w))};
}

// The list of handles that one CreateProcessW may pass on.
class HandleList {
 public:
  explicit HandleList(std::vector<HANDLE> handles) : handles_(std::move(handles)) {}
  ~HandleList() {
    if (list_) DeleteProcThreadAttributeList(list_);
  }
  HandleList(const HandleList&) = delete;
  HandleList& operator=(const HandleList&) = delete;

  Result<LPPROC_THREAD_ATTRIBUTE_LIST> build() {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage_.resize(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
    if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) return Error{win32::describe_error(GetLastError())};
    list_ = list;
    if (!UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                   handles_.size() * sizeof(HANDLE), nullptr, nullptr)) {
      return Error{win32::describe_error(GetLastError())};
    }
    return list;
  }

 private:
  std::vector<HANDLE> handles_;
  std::vector<char> storage_;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

}  // namespace

std::vector<std::string> inherited_environment() {
  std::vector<std::string> out;
  wchar_t* block = GetEnvironmentStringsW();
  if (!block) return out;
  for (const wchar_t* e = block; *e; e += wcslen(e) + 1) out.push_back(win32::narrow(e));
  FreeEnvironmentStringsW(block);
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

  const HANDLE child_in = handle_of(in.value().read.get());
  const HANDLE child_out = handle_of(out.value().write.get());
  const HANDLE child_err = handle_of(err.value().write.get());
  // Only the child's three ends are passed on, and only to this child: the
  // handle list keeps every other inheritable handle of the host (a
  // redirected error output, say) out of it.
  for (const HANDLE h : {child_in, child_out, child_err}) {
    if (!SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) {
      return Error{win32::describe_error(GetLastError())};
    }
  }
  HandleList handles({child_in, child_out, child_err});
  auto attributes = handles.build();
  if (!attributes) return attributes.error();

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = child_in;
  startup.StartupInfo.hStdOutput = child_out;
  startup.StartupInfo.hStdError = child_err;
  startup.lpAttributeList = attributes.value();

  const std::wstring application = program.wstring();
  std::wstring command_line = win32::quote_argument(application);
  for (const auto& a : args) command_line += L" " + win32::quote_argument(win32::widen(a));
  std::wstring environment = win32::environment_block(env);

  PROCESS_INFORMATION info{};
  if (!CreateProcessW(application.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                      win32::kSidecarCreationFlags | EXTENDED_STARTUPINFO_PRESENT, environment.data(), nullptr,
                      &startup.StartupInfo, &info)) {
    return Error{win32::describe_error(GetLastError())};
  }
  CloseHandle(info.hThread);
  const std::int64_t pid = info.dwProcessId;
  {
    std::lock_guard lock(g_children_mutex);
    g_children[pid] = info.hProcess;
  }
  // The child's ends close here with the pipes' other halves.
  return PipedChild{pid, std::move(in.value().write), std::move(out.value().read), std::move(err.value().read)};
}

long read_some(std::intptr_t handle, char* buffer, std::size_t size, std::string& error) {
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(handle_of(handle), buffer, DWORD(size), &n, nullptr)) {
      const DWORD code = GetLastError();
      if (code == ERROR_BROKEN_PIPE) return 0;  // the writer closed its end
      error = win32::describe_error(code);
      return -1;
    }
    // A zero-byte read is a zero-byte write, not the end of the stream.
    if (n > 0) return long(n);
  }
}

shell::CommandEvent wait_child(std::int64_t pid) {
  HANDLE process = nullptr;
  {
    std::lock_guard lock(g_children_mutex);
    const auto it = g_children.find(pid);
    if (it != g_children.end()) {
      process = it->second;
      g_children.erase(it);
    }
  }
  if (!process) return shell::CommandEvent{shell::CommandEvent::Kind::Error, "no such child process", {}, {}};
  WaitForSingleObject(process, INFINITE);
  DWORD code = 0;
  const bool known = GetExitCodeProcess(process, &code);
  CloseHandle(process);
  shell::CommandEvent ended{shell::CommandEvent::Kind::Terminated, {}, {}, {}};
  if (known) ended.exit_code = static_cast<int>(code);
  return ended;
}

void wait_child_exited(std::int64_t pid) {
  // The kept process handle holds the id until wait_child closes it; a
  // duplicate lets this wait run without the lock.
  HANDLE process = nullptr;
  {
    std::lock_guard lock(g_children_mutex);
    const auto it = g_children.find(pid);
    if (it == g_children.end() || !DuplicateHandle(GetCurrentProcess(), it->second, GetCurrentProcess(), &process,
                                                   SYNCHRONIZE, FALSE, 0)) {
      return;
    }
  }
  WaitForSingleObject(process, INFINITE);
  CloseHandle(process);
}

void stop_child(std::int64_t pid) {
  std::lock_guard lock(g_children_mutex);
  if (const auto it = g_children.find(pid); it != g_children.end()) TerminateProcess(it->second, 1);
}

void close_handle(std::intptr_t handle) { CloseHandle(handle_of(handle)); }

OsKind current_os() { return OsKind::Windows; }

}  // namespace dovra::platform
