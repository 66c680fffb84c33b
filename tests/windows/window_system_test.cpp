// The shell's windows on Win32, without a web view: tasks for the event-loop
// thread (bridge answers among them) arrive exactly once and in order even
// while its message queue is full, and a dialog the system cannot show
// answers with an error instead of passing for a cancel.
#include <windows.h>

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
