// The web view's events as the shell answers them: requests of the local
// origin, bridge messages of the page and its frames, new windows and the
// navigations of the window's document.
#pragma once

#include <wrl/client.h>

#include <WebView2.h>

#include <string>

#include "core/result.hpp"
#include "platform/win32/win32_window.hpp"
#include "platform/win32/win32_window_system.hpp"
#include "shell/app.hpp"

namespace dovra::platform::win32 {

// What the handlers need of the host; lives as long as the process.
struct WebViewHost {
  shell::App& app;
  Win32WindowSystem& windows;
  std::string page_token;
  Microsoft::WRL::ComPtr<ICoreWebView2Environment> environment;
};

// Registers the handlers on the window's web view. A handler the web view
// refuses is an error: without it the page is not the host's, or the bridge
// never answers.
Status watch_web_view(WebViewHost& host, WebViewWindow& w);

}  // namespace dovra::platform::win32
