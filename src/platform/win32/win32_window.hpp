// The shell's top-level windows on Win32: the window class and procedure,
// sizes in logical pixels at each monitor's DPI, the configured icon and the
// title bar that follows the user's light or dark choice.
#pragma once

#include <windows.h>
#include <wrl/client.h>

#include <WebView2.h>

#include "core/config/app_config.hpp"
#include "core/result.hpp"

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
