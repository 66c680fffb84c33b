// The shell's top-level windows on Win32: the window class and procedure,
// sizes in logical pixels at each monitor's DPI, the configured icon and the
// title bar that follows the user's light or dark choice.
#pragma once

#include <windows.h>
#include <wrl/client.h>

#include <WebView2.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "core/config/app_config.hpp"
#include "core/result.hpp"
#include "platform/win32/webview_plumbing.hpp"

namespace dovra::platform::win32 {

// One configured window with its web view; lives until the process ends.
struct WebViewWindow {
  const WindowSettings* settings = nullptr;
  HWND hwnd = nullptr;
  Microsoft::WRL::ComPtr<ICoreWebView2Controller> controller;
  Microsoft::WRL::ComPtr<ICoreWebView2> view;
  // The DPI of the window's monitor as last announced: the logical sizes,
  // the minimum among them, are scaled by it.
  UINT dpi = 96;
  // Set when the window is destroyed. The web view's completions that were
  // under way still arrive, some of them failed for want of the window;
  // they belong to a closing program and change nothing.
  bool closed = false;
  // Counts the top-level documents the web view has begun to load: an
  // answer goes only to the document whose call it answers.
  std::uint64_t document = 0;
  // The sub-frames that the web view has reported and not yet destroyed.
  std::vector<std::shared_ptr<SeenFrame>> frames;
};

Status register_window_class();

// Creates, sizes and shows the window of `w.settings`; the window procedure
// keeps `w`, which must outlive the window.
Status create_window(WebViewWindow& w, const WindowIcon& icon);

// Gives the web view the whole client area.
void fit_web_view(WebViewWindow& w);

// The user's light or dark choice for apps; a missing value means light.
bool apps_use_dark_theme();

}  // namespace dovra::platform::win32
