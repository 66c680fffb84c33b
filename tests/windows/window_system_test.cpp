// The shell's windows on Win32, without a web view: tasks for the event-loop
// thread (bridge answers among them) arrive exactly once and in order even
// while its message queue is full, the desktop's handler of an address starts
// from the loop and not from the caller, and a dialog the system cannot show,
// or a choice without a path, answers with an error instead of passing for a
// cancel.
#include <windows.h>
#include <shobjidl.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <numeric>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/config/app_config.hpp"
#include "platform/win32/win32_window_system.hpp"

namespace {

using dovra::Result;
using dovra::platform::Win32WindowSystem;
using nlohmann::json;
namespace win32 = dovra::platform::win32;

// The event-loop thread's message queue, full for the first wake-ups.
std::atomic<int> g_refusals{0};
std::atomic<int> g_posts{0};

BOOL WINAPI full_at_first(HWND window, UINT msg, WPARAM wparam, LPARAM lparam) {
  ++g_posts;
  if (g_refusals > 0) {
    --g_refusals;
    SetLastError(ERROR_NOT_ENOUGH_QUOTA);
    return FALSE;
  }
  return PostMessageW(window, msg, wparam, lparam);
}

// Dispatches the calling thread's messages until `done` holds or the time is up.
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }
  return true;
}

TEST(WindowSystemTasks, EveryTaskRunsOnceAndInOrderWhileTheMessageQueueIsFull) {
  Win32WindowSystem windows("Dovra Desktop", "http://dovra.localhost", full_at_first);
  ASSERT_FALSE(windows.start());
  g_refusals = 5;
  g_posts = 0;
  std::vector<int> ran;  // touched on this thread only
  std::thread other([&] {
    for (int i = 0; i < 500; ++i) windows.post([&ran, i] { ran.push_back(i); });
  });
  other.join();
  ASSERT_TRUE(pump_until([&] { return ran.size() >= 500; })) << ran.size() << " tasks ran";
  // Time for a task that would run twice.
  pump_until([] { return false; }, std::chrono::milliseconds(300));
  std::vector<int> expected(500);
  std::iota(expected.begin(), expected.end(), 0);
  EXPECT_EQ(ran, expected);
  // One wake-up for all of them, tried again until the queue took it.
  EXPECT_EQ(g_posts, 6);
}

TEST(WindowSystemTasks, ATaskRunsOnTheLoopThreadAtOnceWhenPostedThere) {
  Win32WindowSystem windows("Dovra Desktop", "http://dovra.localhost");
  ASSERT_FALSE(windows.start());
  bool ran = false;
  windows.post([&] { ran = true; });
  EXPECT_TRUE(ran);
  bool queued = false;
  windows.queue([&] { queued = true; });
  EXPECT_FALSE(queued);
  EXPECT_TRUE(pump_until([&] { return queued; }));
}

// The desktop as the test sets it up: records what it was asked to open,
// and has no handler while `g_no_handler` is set.
std::vector<std::wstring> g_launched;
bool g_no_handler = false;

BOOL WINAPI recording_launch(SHELLEXECUTEINFOW* info) {
  g_launched.emplace_back(info->lpFile);
  if (g_no_handler) {
    SetLastError(ERROR_NO_ASSOCIATION);
    return FALSE;
  }
  return TRUE;
}

TEST(Opener, TheHandlerStartsFromTheLoopAfterTheCallerReturnedAndAFailureCarriesTheSystemsText) {
  Win32WindowSystem windows("Dovra Desktop", "http://dovra.localhost", PostMessageW, recording_launch);
  ASSERT_FALSE(windows.start());
  g_launched.clear();
  g_no_handler = false;
  std::vector<dovra::Status> outcomes;
  auto record = [&](dovra::Status s) { outcomes.push_back(std::move(s)); };

  // The caller may be a web view event, inside which the shell must not run.
  windows.open_with_default_handler("https://harvenne.test/help?q=a%20b", record);
  EXPECT_TRUE(g_launched.empty()) << "the handler started inside the caller";
  EXPECT_TRUE(outcomes.empty());
  ASSERT_TRUE(pump_until([&] { return outcomes.size() == 1; }));
  EXPECT_EQ(g_launched, std::vector<std::wstring>{L"https://harvenne.test/help?q=a%20b"});
  EXPECT_FALSE(outcomes[0]);

  g_no_handler = true;
  windows.open_with_default_handler("tel:+4930123456", record);
  ASSERT_TRUE(pump_until([&] { return outcomes.size() == 2; }));
  ASSERT_TRUE(outcomes[1]);
  const std::string& error = outcomes[1]->message;
  EXPECT_EQ(error.rfind("cannot open tel:+4930123456: ", 0), 0u) << error;
  EXPECT_TRUE(error.ends_with(" (os error 1155)")) << error;
  EXPECT_GT(error.size(), std::string("cannot open tel:+4930123456:  (os error 1155)").size()) << error;
}

// IUnknown of a COM object that lives on the test's stack.
template <class Interface, const IID& kIid>
class OnStack : public Interface {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, kIid)) return E_NOINTERFACE;
    *out = this;
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
};

// A chosen item as the file dialogs hand it out, with a file-system path or
// (a library, a phone's folder) without one.
class ChosenItem final : public OnStack<IShellItem, IID_IShellItem> {
 public:
  explicit ChosenItem(std::optional<std::wstring> path) : path_(std::move(path)) {}
  HRESULT STDMETHODCALLTYPE BindToHandler(IBindCtx*, REFGUID, REFIID, void**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetParent(IShellItem**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetDisplayName(SIGDN form, LPWSTR* out) override {
    *out = nullptr;
    if (form != SIGDN_FILESYSPATH) return E_NOTIMPL;
    if (!path_) return E_INVALIDARG;
    *out = static_cast<LPWSTR>(CoTaskMemAlloc((path_->size() + 1) * sizeof(wchar_t)));
    std::copy(path_->c_str(), path_->c_str() + path_->size() + 1, *out);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetAttributes(SFGAOF, SFGAOF*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Compare(IShellItem*, SICHINTF, int*) override { return E_NOTIMPL; }

 private:
  std::optional<std::wstring> path_;
};

class ChosenItems final : public OnStack<IShellItemArray, IID_IShellItemArray> {
 public:
  explicit ChosenItems(std::vector<ChosenItem*> items) : items_(std::move(items)) {}
  HRESULT STDMETHODCALLTYPE BindToHandler(IBindCtx*, REFGUID, REFIID, void**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetPropertyStore(GETPROPERTYSTOREFLAGS, REFIID, void**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetPropertyDescriptionList(REFPROPERTYKEY, REFIID, void**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetAttributes(SIATTRIBFLAGS, SFGAOF, SFGAOF*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetCount(DWORD* count) override {
    *count = DWORD(items_.size());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetItemAt(DWORD i, IShellItem** out) override {
    if (i >= items_.size()) return E_INVALIDARG;
    *out = items_[i];
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE EnumItems(IEnumShellItems**) override { return E_NOTIMPL; }

 private:
  std::vector<ChosenItem*> items_;
};

TEST(Dialogs, AChoiceIsItsPathsAndAnItemWithoutAPathIsAnErrorNotACancel) {
  ChosenItem photos(L"C:\\Users\\mira\\Pictures\\\u00c6r\u00f8 wedding");
  ChosenItem raw(L"D:\\RAW");
  ChosenItem library(std::nullopt);
  const std::string photos_path = "C:\\Users\\mira\\Pictures\\\u00c6r\u00f8 wedding";
  const struct {
    const char* what;
    std::vector<ChosenItem*> items;
    bool multiple;
    json answer;  // null with an error expected instead
    bool error;
  } cases[] = {
      {"one folder", {&photos}, false, json(photos_path), false},
      {"two files", {&photos, &raw}, true, json::array({photos_path, "D:\\RAW"}), false},
      {"nothing chosen", {}, false, json(nullptr), false},
      {"nothing chosen of many", {}, true, json::array(), false},
      {"a folder without a path", {&library}, false, json(nullptr), true},
      {"the second of two without a path", {&raw, &library}, true, json(nullptr), true},
  };
  for (const auto& c : cases) {
    ChosenItems items(c.items);
    const Result<json> answer = win32::chosen_paths(&items, c.multiple);
    if (c.error) {
      ASSERT_FALSE(answer.ok()) << c.what << ": " << answer.value().dump();
      EXPECT_EQ(answer.error().message.rfind("the chosen item has no path on this computer: ", 0), 0u)
          << answer.error().message;
      EXPECT_TRUE(answer.error().message.ends_with(" (0x80070057)")) << answer.error().message;
    } else {
      ASSERT_TRUE(answer.ok()) << c.what << ": " << answer.error().message;
      EXPECT_EQ(answer.value(), c.answer) << c.what;
    }
  }
  EXPECT_FALSE(win32::chosen_path(&library).ok());
  EXPECT_EQ(win32::chosen_path(&raw).value(), json("D:\\RAW"));
}

TEST(Dialogs, ADialogTheSystemCannotShowAnswersAnErrorNotACancel) {
  Win32WindowSystem windows("Dovra Desktop", "http://dovra.localhost");
  ASSERT_FALSE(windows.start());
  // Over a window that is gone, the system's message box is refused.
  HWND gone = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  ASSERT_NE(gone, nullptr);
  DestroyWindow(gone);
  dovra::WindowSettings main;
  main.label = "main";
  windows.add_window(main, gone);

  std::optional<Result<bool>> message;
  dovra::plugins::MessageDialogOptions options;
  options.message = "Saved.";
  windows.message_dialog("main", options, [&](Result<bool> answer) { message = std::move(answer); });
  ASSERT_TRUE(pump_until([&] { return message.has_value(); }));
  ASSERT_FALSE(message->ok());
  EXPECT_EQ(message->error().message.rfind("the system's message box failed: ", 0), 0u) << message->error().message;
  EXPECT_NE(message->error().message.find("(os error 1400)"), std::string::npos) << message->error().message;

  // Without a display wine cannot make the system's file dialogs; this test
  // runs without one.
  wchar_t display[64];
  if (GetEnvironmentVariableW(L"DISPLAY", display, 64)) GTEST_SKIP() << "a display is set: the dialog would show";
  std::optional<Result<json>> opened;
  windows.open_dialog("main", dovra::plugins::OpenDialogOptions{},
                      [&](Result<json> answer) { opened = std::move(answer); });
  ASSERT_TRUE(pump_until([&] { return opened.has_value(); }));
  ASSERT_FALSE(opened->ok()) << opened->value().dump();
  EXPECT_EQ(opened->error().message.rfind("the system's open dialog failed: ", 0), 0u) << opened->error().message;
  EXPECT_NE(opened->error().message.find("(0x8"), std::string::npos) << opened->error().message;
}

}  // namespace
