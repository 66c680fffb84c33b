#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "core/config/app_config.hpp"
#include "shell/window_system.hpp"

struct ICoreWebView2;

namespace dovra::platform {

// The shell's windows and the desktop on Win32. post() goes through a
// message-only window of the event-loop thread. Dialogs are modal: each runs
// from its own posted message, so the loop keeps dispatching inside the
// dialog's own loop and never inside a web view event.
class Win32WindowSystem : public shell::WindowSystem {
 public:
  Win32WindowSystem(std::string app_name, std::string local_origin);

  // Creates the message window; call on the event-loop thread first.
  Status start();
  // Runs `fn` from the event loop later, even when called on its thread.
  void queue(std::function<void()> fn);

  void add_window(const WindowSettings& settings, HWND window);
  void set_web_view(HWND window, ICoreWebView2* view);

  std::string_view local_origin() const override { return local_origin_; }
  void post(std::function<void()> fn) override;
  void open_dialog(std::string_view window_label, const plugins::OpenDialogOptions& options,
                   std::function<void(nlohmann::json)> done) override;
  void save_dialog(std::string_view window_label, const plugins::SaveDialogOptions& options,
                   std::function<void(nlohmann::json)> done) override;
  void message_dialog(std::string_view window_label, const plugins::MessageDialogOptions& options,
                      std::function<void(bool)> done) override;
  Status open_with_default_handler(const std::string& url) override;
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

  std::string app_name_;
  std::string local_origin_;
  DWORD loop_thread_ = 0;
  HWND message_window_ = nullptr;
  std::vector<Entry> windows_;
};

}  // namespace dovra::platform
