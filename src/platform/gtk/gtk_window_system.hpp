#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>
#include <vector>

#include "core/config/app_config.hpp"
#include "shell/window_system.hpp"

namespace dovra::platform {

// The shell's own origin on GTK: a custom scheme that the web context serves.
inline constexpr std::string_view kGtkLocalOrigin = "dovra://localhost";

// The shell's windows and the desktop on GTK. Dialogs run on the event-loop
// thread without blocking it: each answers from its "response" signal.
class GtkWindowSystem : public shell::WindowSystem {
 public:
  explicit GtkWindowSystem(std::string app_name) : app_name_(std::move(app_name)) {}

  void add_window(const WindowSettings& settings, GtkWindow* window, WebKitWebView* view);

  std::string_view local_origin() const override { return kGtkLocalOrigin; }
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
    GtkWindow* window;
    WebKitWebView* view;
  };
  const Entry* find(std::string_view label) const;
  GtkWindow* parent_of(std::string_view label) const;

  std::string app_name_;
  std::vector<Entry> windows_;
};

}  // namespace dovra::platform
