#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/plugins/dialog_args.h"
#include "core/result.hpp"

namespace dovra::shell {

// A window as the page may query it. Sizes and positions are in physical
// pixels (logical ones times the scale factor).
struct WindowInfo {
  std::string title;
  int inner_x = 0, inner_y = 0, inner_width = 0, inner_height = 0;
  int outer_x = 0, outer_y = 0, outer_width = 0, outer_height = 0;
  double scale_factor = 1;
  std::string theme = "light";  // "light" or "dark"
  bool focused = false, maximized = false, minimized = false, fullscreen = false, visible = false;
  bool decorated = true, resizable = true, maximizable = true, minimizable = true, closable = true;
  bool always_on_top = false, enabled = true;
};

// What the plug-ins need of the platform's windows and desktop. The backend
// provides it once the event loop runs; every call but post() is made on the
// event-loop thread.
class WindowSystem {
 public:
  virtual ~WindowSystem() = default;

  // The origin ("scheme://host") from which this platform's web views load
  // the embedded page; only pages there count as local.
  virtual std::string_view local_origin() const = 0;

  // Runs `fn` on the event-loop thread; at once when called there.
  virtual void post(std::function<void()> fn) = 0;

  // Native dialogs over the window `window_label`. They do not block the
  // event loop: `done` gets the answer when the user closes the dialog, or an
  // error when the system could not show it.
  // Open answers a path, a list of paths (multiple) or null (cancelled);
  // save a path or null.
  virtual void open_dialog(std::string_view window_label, const plugins::OpenDialogOptions& options,
                           std::function<void(Result<nlohmann::json>)> done) = 0;
  virtual void save_dialog(std::string_view window_label, const plugins::SaveDialogOptions& options,
                           std::function<void(Result<nlohmann::json>)> done) = 0;
  // True when the user chose Ok or Yes.
  virtual void message_dialog(std::string_view window_label, const plugins::MessageDialogOptions& options,
                              std::function<void(Result<bool>)> done) = 0;

  // Hands a checked web, mail or telephone address to the desktop's default
  // handler. The desktop may first show a window of its own (a choice of
  // program, say), so the handler starts from the event loop later, never
  // inside the web view's event that asked for it; `done` then gets the
  // outcome: empty once the handler started, else the system's reason.
  virtual void open_with_default_handler(const std::string& url, std::function<void(Status)> done) = 0;

  virtual Result<WindowInfo> window_info(std::string_view window_label) = 0;
  // Labels of the open windows.
  virtual std::vector<std::string> window_labels() = 0;

  // Runs a script in the top frame of the window's page.
  virtual void evaluate_script(std::string_view window_label, const std::string& script) = 0;
};

}  // namespace dovra::shell
