#pragma once

#include <windows.h>
#include <shellapi.h>
#include <shobjidl.h>

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/config/app_config.hpp"
#include "shell/window_system.hpp"

struct ICoreWebView2;

namespace dovra::platform {

namespace win32 {
// What a file dialog's choice comes to: the chosen path, the chosen paths
// (multiple) or null when nothing was chosen. An item without a file-system
// path is an error: taken for null, the page would read a choice as a cancel.
Result<nlohmann::json> chosen_paths(IShellItemArray* items, bool multiple);
Result<nlohmann::json> chosen_path(IShellItem* item);
}  // namespace win32

// The shell's windows and the desktop on Win32. Tasks for the event-loop
// thread wait in the shell's own queue; its message queue only carries a
// wake-up for a message-only window, so a full message queue delays a task
// (a bridge answer, say) but never drops it. Dialogs are modal: each runs
// from its own task, so the loop keeps dispatching, tasks included, inside
// the dialog's own loop and never inside a web view event. One dialog shows
// at a time: a later one waits until the one before it has answered.
class Win32WindowSystem : public shell::WindowSystem {
 public:
  // How the wake-up is posted; tests stand in for a full message queue.
  using PostFn = BOOL(WINAPI*)(HWND, UINT, WPARAM, LPARAM);
  // How the desktop's handler of an address is started; tests stand in for
  // a desktop that has none.
  using LaunchFn = BOOL(WINAPI*)(SHELLEXECUTEINFOW*);

  Win32WindowSystem(std::string app_name, std::string local_origin, PostFn post_message = PostMessageW,
                    LaunchFn launch = ShellExecuteExW);

  // Creates the message window; call on the event-loop thread first.
  Status start();
  // Runs `fn` from the event loop later, even when called on its thread.
  void queue(std::function<void()> fn);

  void add_window(const WindowSettings& settings, HWND window);
  void set_web_view(HWND window, ICoreWebView2* view);

  std::string_view local_origin() const override { return local_origin_; }
  void post(std::function<void()> fn) override;
  void open_dialog(std::string_view window_label, const plugins::OpenDialogOptions& options,
                   std::function<void(Result<nlohmann::json>)> done) override;
  void save_dialog(std::string_view window_label, const plugins::SaveDialogOptions& options,
                   std::function<void(Result<nlohmann::json>)> done) override;
  void message_dialog(std::string_view window_label, const plugins::MessageDialogOptions& options,
                      std::function<void(Result<bool>)> done) override;
  void open_with_default_handler(const std::string& url, std::function<void(Status)> done) override;
  Result<shell::WindowInfo> window_info(std::string_view window_label) override;
  std::vector<std::string> window_labels() override;
  void evaluate_script(std::string_view window_label, const std::string& script) override;

 private:
  struct Entry {
    std::string label;
    bool maximizable;
    bool minimizable;
    HWND window;
    ICoreWebView2* view;  // owned by the backend, which keeps it for the run
  };
  const Entry* find(std::string_view label) const;
  HWND owner_of(std::string_view label) const;
  static LRESULT CALLBACK task_window_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
  static void CALLBACK retry_wake(PTP_CALLBACK_INSTANCE, void* self, PTP_TIMER);
  void wake();
  void run_tasks();
  void show_dialog(std::function<void()> show);
  void next_dialog();

  std::string app_name_;
  std::string local_origin_;
  PostFn post_message_;
  LaunchFn launch_;
  DWORD loop_thread_ = 0;
  HWND message_window_ = nullptr;
  PTP_TIMER retry_timer_ = nullptr;
  std::vector<Entry> windows_;
  // Dialogs waiting for the one that shows; the loop thread's only.
  std::deque<std::function<void()>> dialogs_;
  bool dialog_showing_ = false;

  std::mutex tasks_lock_;
  std::deque<std::function<void()>> tasks_;
  bool wake_posted_ = false;
};

}  // namespace dovra::platform
