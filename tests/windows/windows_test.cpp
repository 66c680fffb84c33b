// Unit tests of the Windows code paths; they run under wine on the build
// machine. The stand-in companion program dovra-sidecar.exe sits beside
// this test program, where the host looks for its sidecar.
#include <windows.h>
#include <shellapi.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/fatal.hpp"
#include "core/paths.hpp"
#include "platform/runtime.hpp"
#include "platform/win32/child_process_win32.hpp"
#include "platform/win32/win32_text.hpp"
#include "shell/app.hpp"
#include "shell/plugins/child_process.hpp"

namespace {

namespace fs = std::filesystem;
using namespace dovra;
using platform::win32::environment_block;
using platform::win32::quote_argument;

// Each entry ends with its own NUL and one more NUL closes the block, so {L"A=1"} becomes
// "A=1\0\0".
std::wstring block_of(std::initializer_list<const wchar_t*> entries) {
  std::wstring block;
  for (const wchar_t* e : entries) {
    block += e;
    block.push_back(L'\0');
  }
  block.push_back(L'\0');
  return block;
}

// environment_with drops every inherited variable whose name matches the new one in any case, as
// both stale spellings show. environment_block then sorts by name, putting "=C:" first because '='
// sorts before letters, and turns the UTF-8 values into wide text.
TEST(EnvironmentBlock, ReplacesAnInheritedVariableOfAnyCaseAndSortsByName) {
  const std::vector<std::string> inherited = {"Path=C:\\Windows", "dovra_desktop_data_dir=stale",
                                              "=C:=C:\\work", "ALLUSERSPROFILE=C:\\ProgramData",
                                              "Dovra_Desktop_Data_Dir=stale too"};
  const auto env = environment_with(inherited, "DOVRA_DESKTOP_DATA_DIR", "C:\\Users\\Zo\xc3\xab\\sidecar");
  EXPECT_EQ(environment_block(env), block_of({L"=C:=C:\\work", L"ALLUSERSPROFILE=C:\\ProgramData",
                                              L"DOVRA_DESKTOP_DATA_DIR=C:\\Users\\Zo\u00eb\\sidecar",
                                              L"Path=C:\\Windows"}));
}

// Even with no entries the closing NUL follows an empty list, giving exactly two NULs.
TEST(EnvironmentBlock, EmptyEnvironmentIsTwoNuls) { EXPECT_EQ(environment_block({}), std::wstring(2, L'\0')); }

// Each argument must come back from CommandLineToArgvW as exactly one, unchanged argument. The
// hard cases are the empty string, a trailing backslash that must not swallow the closing quote,
// and backslashes right before a quote. "prog.exe " is put first because the parser reads the
// program token by other rules.
TEST(QuoteArgument, RoundTripsThroughTheRunTimesParser) {
  const std::vector<std::wstring> cases = {L"plain", L"", L"with space", L"quote\"inside", L"C:\\dir\\",
                                           L"C:\\with space\\", L"back\\\\\"slash", L"tab\there"};
  for (const auto& arg : cases) {
    const std::wstring line = L"prog.exe " + quote_argument(arg);
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(line.c_str(), &argc);
    ASSERT_EQ(argc, 2) << platform::win32::narrow(line);
    EXPECT_EQ(std::wstring(argv[1]), arg) << platform::win32::narrow(line);
    // CommandLineToArgvW returns one allocation, freed with a single LocalFree.
    LocalFree(argv);
  }
  // An argument with no space, tab or quote is passed through bare, without quotes.
  EXPECT_EQ(quote_argument(L"plain"), L"plain");
}

// Points the user's roaming folder elsewhere, where the system keeps a
// redirected known folder, for the life of the object.
class RedirectedRoamingFolder {
 public:
  // The first query only learns the size; the second fetches any existing AppData value with its
  // type, so the destructor can put it back. The new path is written as REG_EXPAND_SZ, with its
  // terminating NUL counted in the byte size.
  explicit RedirectedRoamingFolder(const std::wstring& path) {
    RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key_, nullptr);
    DWORD size = 0;
    if (RegQueryValueExW(key_, L"AppData", nullptr, &type_, nullptr, &size) == ERROR_SUCCESS) {
      previous_.resize(size);
      RegQueryValueExW(key_, L"AppData", nullptr, &type_, previous_.data(), &size);
    }
    set(REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(path.c_str()), DWORD((path.size() + 1) * sizeof(wchar_t)));
  }
  // When there was no value before, the one written is deleted, so no redirection outlives the
  // object.
  ~RedirectedRoamingFolder() {
    if (previous_.empty()) {
      RegDeleteValueW(key_, L"AppData");
    } else {
      set(type_, previous_.data(), DWORD(previous_.size()));
    }
    RegCloseKey(key_);
  }
  // Reflects only the most recent write; the test checks it right after the constructor's write.
  bool ok() const { return ok_; }

 private:
  static constexpr const wchar_t* kKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
  void set(DWORD type, const BYTE* data, DWORD size) {
    ok_ = RegSetValueExW(key_, L"AppData", 0, type, data, size) == ERROR_SUCCESS;
  }
  HKEY key_ = nullptr;
  // Stays REG_EXPAND_SZ unless the constructor's query finds an existing value and overwrites it
  // with that value's type.
  DWORD type_ = REG_EXPAND_SZ;
  std::vector<BYTE> previous_;
  bool ok_ = false;
};

// user_data_home must follow the registry's redirection of the roaming folder rather than a fixed
// profile path, and must keep the non-ASCII path intact.
TEST(Paths, DataFolderFollowsTheRoamingKnownFolderWhereverTheUserHasIt) {
  // A redirected folder, such as one a company puts on a network share, with
  // a name that is not ASCII.
  const std::wstring redirected = L"C:\\dovra test\\Zo\u00eb \u00c5ngstr\u00f6m\\Roaming";
  std::error_code ec;
  fs::create_directories(redirected, ec);
  ASSERT_FALSE(ec) << ec.message();
  RedirectedRoamingFolder roaming(redirected);
  ASSERT_TRUE(roaming.ok());
  auto home = platform::user_data_home();
  ASSERT_TRUE(home.ok()) << home.error().message;
  // As the shell and the setup step form it: identifier, then "sidecar".
  const fs::path data_dir = home.value() / "com.harvenne.dovra-desktop" / "sidecar";
  EXPECT_EQ(data_dir.wstring(), redirected + L"\\com.harvenne.dovra-desktop\\sidecar");
  // The error code absorbs any failure, so removing the test tree cannot fail the test.
  fs::remove_all(L"C:\\dovra test", ec);
}

// The test program takes the host's place, so the sidecar is looked for beside it: the name gains
// ".exe", sits in the host's folder, and gets no arguments.
TEST(Paths, SidecarIsTheExeBesideTheHost) {
  auto exe = platform::current_exe();
  ASSERT_TRUE(exe.ok()) << exe.error().message;
  EXPECT_EQ(exe.value().filename(), "dovra-windows-tests.exe");
  auto command = shell::ChildProcessState{}.new_sidecar_command("dovra-sidecar");
  ASSERT_TRUE(command.ok()) << command.error().message;
  EXPECT_EQ(command.value().program.wstring(), exe.value().parent_path().wstring() + L"\\dovra-sidecar.exe");
  EXPECT_TRUE(fs::exists(command.value().program));
  EXPECT_TRUE(command.value().args.empty());
}

// path::string() must give UTF-8 bytes here, and widen must turn them back into the same wide
// path.
TEST(Paths, NonAsciiPathsSurviveTheTripThroughUtf8) {
  // The setup step hands the data folder on as text; a user name with
  // accents is common.
  const fs::path dir(L"C:\\Users\\Zo\u00eb \u00c5ngstr\u00f6m\\AppData\\Roaming");
  EXPECT_EQ(dir.string(), "C:\\Users\\Zo\xc3\xab \xc3\x85ngstr\xc3\xb6m\\AppData\\Roaming");
  EXPECT_EQ(platform::win32::widen(dir.string()), dir.wstring());
}

// Events of one started program, collected until it has ended.
struct Collected {
  // Lines are kept in arrival order. exit_code is set only by a Terminated event, and is -1 when
  // that event carried no code.
  std::vector<std::string> out;
  std::vector<std::string> err;
  std::optional<int> exit_code;
};

// Sets the variable in this process so that started programs inherit it. On scope exit it is
// deleted, not restored.
class ScopedVariable {
 public:
  ScopedVariable(const wchar_t* name, const wchar_t* value) : name_(name) { SetEnvironmentVariableW(name, value); }
  ~ScopedVariable() { SetEnvironmentVariableW(name_, nullptr); }

 private:
  const wchar_t* name_;
};

// Gathers events into `c` until the program has ended, or until `enough`
// holds when one is given.
void collect_into(Collected& c, shell::EventReceiver& events, bool (*enough)(const Collected&) = nullptr) {
  // Polls with 2 ms sleeps for up to a minute. An Error event fails the test while collection goes
  // on; Terminated ends collection.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    // `enough` is checked before every receive, so collecting can stop while the program still
    // runs.
    if (enough && enough(c)) return;
    auto e = events.try_recv();
    if (!e) {
      Sleep(2);
      continue;
    }
    switch (e->kind) {
      case shell::CommandEvent::Kind::Stdout: c.out.push_back(e->data); break;
      case shell::CommandEvent::Kind::Stderr: c.err.push_back(e->data); break;
      case shell::CommandEvent::Kind::Error: ADD_FAILURE() << "read error: " << e->data; break;
      case shell::CommandEvent::Kind::Terminated: c.exit_code = e->exit_code.value_or(-1); return;
    }
  }
  ADD_FAILURE() << "the program did not end in time";
}

Collected collect(shell::EventReceiver& events) {
  Collected c;
  collect_into(c, events);
  return c;
}

// Splits at the first '='. A line without one maps to an empty value, and a repeated key keeps its
// last value.
std::map<std::string, std::string> fields(const std::vector<std::string>& lines) {
  std::map<std::string, std::string> out;
  for (const auto& line : lines) {
    const auto eq = line.find('=');
    out[line.substr(0, eq)] = eq == std::string::npos ? "" : line.substr(eq + 1);
  }
  return out;
}

// The sidecar writes six key=value report lines, then waits for stdin to close, writes
// "stdin-eof", writes one line to stderr and exits with 3. The report must show no arguments, the
// data folder as set, the host's working directory, and no access to the host's inheritable probe
// handle.
TEST(SpawnSidecar, GetsTheDataFolderNoArgumentsTheHostsFolderAndOnlyItsPipes) {
  shell::ChildProcessState processes;
  auto command = processes.new_sidecar_command("dovra-sidecar");
  ASSERT_TRUE(command.ok()) << command.error().message;

  // An inheritable handle of the host's own (a named event, so that the
  // sidecar can tell it from a handle of its own at the same value), and an
  // inherited variable of the same name in another case.
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  // The process id in the event's name keeps it apart from other test runs at the same time.
  const std::wstring probe_name = L"dovra-test-probe-" + std::to_wstring(GetCurrentProcessId());
  const HANDLE probe = CreateEventW(&inheritable, TRUE, FALSE, probe_name.c_str());
  ASSERT_NE(probe, nullptr);
  // The handle's value is passed as decimal text so the sidecar can test that same value.
  const std::wstring probe_text = std::to_wstring(reinterpret_cast<std::intptr_t>(probe));
  ScopedVariable probe_var(L"DOVRA_TEST_PROBE_HANDLE", probe_text.c_str());
  ScopedVariable probe_name_var(L"DOVRA_TEST_PROBE_NAME", probe_name.c_str());
  // A lower-case copy of the data folder's variable, which the spawn must replace rather than pass
  // along.
  ScopedVariable stale(L"dovra_desktop_data_dir", L"stale");

  const fs::path data_dir(L"C:\\Users\\Zo\u00eb\\AppData\\Roaming\\com.harvenne.dovra-desktop\\sidecar");
  command.value().add_env("DOVRA_DESKTOP_DATA_DIR", data_dir.string());
  auto spawned = processes.spawn_sidecar_command(command.value());
  ASSERT_TRUE(spawned.ok()) << spawned.error().message;

  // Wait for the report, then close the sidecar's stdin as the host's end
  // would: it waits for exactly that before it exits.
  Collected got;
  // Stops at six lines, because the sidecar goes no further until its stdin closes.
  collect_into(got, spawned.value().events, [](const Collected& c) { return c.out.size() == 6; });
  ASSERT_EQ(got.out.size(), 6u) << ::testing::PrintToString(got.out);
  ASSERT_FALSE(got.exit_code.has_value());
  { auto closing = std::move(spawned.value().handle); }
  collect_into(got, spawned.value().events);
  // The probe stays open until the sidecar has ended, so its handle exists for the whole time the
  // sidecar looks for it.
  CloseHandle(probe);

  wchar_t cwd[MAX_PATH * 4];
  GetCurrentDirectoryW(DWORD(std::size(cwd)), cwd);
  // Only the first six lines form the report; the seventh is checked on its own below.
  const auto report = fields({got.out.begin(), got.out.begin() + 6});
  EXPECT_EQ(report.at("args"), "0");
  EXPECT_EQ(report.at("data_dir"), data_dir.string());
  EXPECT_EQ(report.at("data_dir_entries"), "1");
  EXPECT_EQ(report.at("cwd"), platform::win32::narrow(cwd));
  EXPECT_EQ(report.at("probe"), "absent");
  EXPECT_EQ(got.out.back(), "stdin-eof");
  EXPECT_EQ(got.out.size(), 7u);
  EXPECT_EQ(got.err, std::vector<std::string>{"to stderr"});
  EXPECT_EQ(got.exit_code, 3);
}

// The sidecar writes 2000 lines to each of stdout and stderr. Both pipes must be read while it
// runs, or it could block on a full pipe and the test would time out. The last line of 255
// characters must arrive whole.
TEST(SpawnSidecar, OutputIsDrainedLineByLineWhateverItsVolume) {
  shell::ChildProcessState processes;
  auto command = processes.new_sidecar_command("dovra-sidecar");
  ASSERT_TRUE(command.ok());
  command.value().add_env("DOVRA_TEST_SIDECAR_MODE", "flood");
  auto spawned = processes.spawn_sidecar_command(command.value());
  ASSERT_TRUE(spawned.ok()) << spawned.error().message;
  const Collected c = collect(spawned.value().events);
  EXPECT_EQ(c.out.size(), 2000u);
  EXPECT_EQ(c.err.size(), 2000u);
  EXPECT_EQ(c.out.back(), std::string(255, 'x'));
  EXPECT_EQ(c.exit_code, 0);
}

// Spawning a program that does not exist must fail, and the message must carry the system's error
// number.
TEST(SpawnSidecar, MissingProgramIsAnErrorWithTheSystemsCause) {
  shell::Command command{fs::path(L"C:\\no such folder\\dovra-sidecar.exe"), {}, {}};
  auto spawned = shell::ChildProcessState{}.spawn_sidecar_command(command);
  ASSERT_FALSE(spawned.ok());
  EXPECT_NE(spawned.error().message.find("(os error "), std::string::npos) << spawned.error().message;
}

// Each mode makes the sidecar fail in a different way. Each must write its one-line report to
// stderr and end with the fail-fast status rather than an ordinary exit code.
TEST(FatalEnd, ReportsAndEndsThroughFailFast) {
  struct Case {
    const char* mode;
    const char* report;
  };
  const Case cases[] = {
      {"fatal", "thread 'main' failed: failed to spawn sidecar: test cause"},
      {"overflow-main", "thread 'main' has overflowed its stack"},
      {"overflow-config", "thread 'config' has overflowed its stack"},
      {"alloc", "memory allocation of 1152921504606846976 bytes failed"},
  };
  // STATUS_STACK_BUFFER_OVERRUN: what a fail-fast request ends a process with.
  constexpr int kFailFastExit = static_cast<int>(0xC0000409);
  for (const auto& c : cases) {
    shell::ChildProcessState processes;
    auto command = processes.new_sidecar_command("dovra-sidecar");
    ASSERT_TRUE(command.ok());
    command.value().add_env("DOVRA_TEST_SIDECAR_MODE", c.mode);
    auto spawned = processes.spawn_sidecar_command(command.value());
    ASSERT_TRUE(spawned.ok()) << spawned.error().message;
    const Collected got = collect(spawned.value().events);
    bool found = false;
    // The report may be any line of stderr, not only the last.
    for (const auto& line : got.err) found = found || line == c.report;
    EXPECT_TRUE(found) << c.mode << ": " << ::testing::PrintToString(got.err);
    EXPECT_EQ(got.exit_code, kFailFastExit) << c.mode;
  }
}

// GetThreadDescription is looked up at run time because kernel32 may not export it. Without it,
// only the thread name and the stack guarantee are checked.
TEST(Threads, NamedThreadGetsItsDescriptionAndStackGuarantee) {
  using GetThreadDescriptionFn = HRESULT(WINAPI*)(HANDLE, PWSTR*);
  const auto get = reinterpret_cast<GetThreadDescriptionFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription")));
  std::wstring description;
  ULONG guarantee = 0;
  std::string name;
  // An empty optional means the thread ran. The captured values are read right after the call
  // returns, so the body has finished by then.
  const auto started = platform::run_on_thread(8 * 1024 * 1024, "config", [&] {
    name = std::string(current_thread_name());
    PWSTR text = nullptr;
    if (get && SUCCEEDED(get(GetCurrentThread(), &text)) && text) {
      description = text;
      LocalFree(text);
    }
    // With a value of zero, SetThreadStackGuarantee changes nothing and writes the current
    // guarantee into `guarantee`.
    SetThreadStackGuarantee(&guarantee);
  });
  ASSERT_FALSE(started.has_value()) << started->message;
  EXPECT_EQ(name, "config");
  EXPECT_EQ(guarantee, 20480u);
  if (get) {
    EXPECT_EQ(description, L"config");
  }
}

}  // namespace
