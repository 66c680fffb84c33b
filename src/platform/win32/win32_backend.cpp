// The shell's event loop, windows and local origin on Win32 with the
// Microsoft Edge WebView2 runtime, reached through its loader library.
#include <windows.h>
#include <dwmapi.h>
#include <knownfolders.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <wrl/client.h>

#include <WebView2.h>

#include <atomic>
#include <cstdlib>
#include <cwchar>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/embedded/resolver.hpp"
#include "core/fatal.hpp"
#include "core/plugins/shell_scope.h"
#include "platform/win32/webview_plumbing.hpp"
#include "platform/win32/win32_text.hpp"
#include "platform/win32/win32_window_system.hpp"
#include "shell/app.hpp"
#include "shell/bridge.hpp"

namespace dovra::platform {

namespace {

using Microsoft::WRL::ComPtr;
using win32::kLocalOrigin;
using win32::narrow;
using win32::widen;

constexpr wchar_t kWindowClass[] = L"DovraDesktopWindow";
constexpr wchar_t kLoaderName[] = L"WebView2Loader.dll";

Error com_error(std::string_view call, HRESULT hr) {
  return Error{std::string(call) + " failed (" + win32::hresult_hex(hr) + ")"};
}

[[noreturn]] void setup_failed(const Error& error) { fatal("Failed to setup app", error.message); }

// A web view call that the window cannot do without: a window that silently
// lacks its page files, bridge or settings is worse than a report.
void require(HRESULT hr, std::string_view call) {
  if (FAILED(hr)) setup_failed(com_error(call, hr));
}

// A completion or event handler of the SDK as a small COM object around a
// function: mingw's WRL has no Callback() to make one.
template <class Interface, class Method>
class Handler;

template <class Interface, class... Args>
class Handler<Interface, HRESULT (STDMETHODCALLTYPE Interface::*)(Args...)> final : public Interface {
 public:
  Handler(const IID& iid, std::function<HRESULT(Args...)> fn) : iid_(iid), fn_(std::move(fn)) {}

  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return fn_(args...); }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, iid_)) {
      *out = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

 private:
  const IID& iid_;
  std::function<HRESULT(Args...)> fn_;
  std::atomic<ULONG> refs_{1};
};

template <class Interface, class Fn>
ComPtr<Interface> handler(const IID& iid, Fn fn) {
  ComPtr<Interface> out;
  out.Attach(new Handler<Interface, decltype(&Interface::Invoke)>(iid, std::move(fn)));
  return out;
}

// Text that the SDK hands out and the caller frees.
std::string take_text(LPWSTR text) {
  if (!text) return {};
  std::string out = narrow(text);
  CoTaskMemFree(text);
  return out;
}

using CreateEnvironmentFn = HRESULT(STDAPICALLTYPE*)(PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions*,
                                                      ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);
using BrowserVersionFn = HRESULT(STDAPICALLTYPE*)(PCWSTR, LPWSTR*);

// The runtime's loader, shipped beside the program. It is loaded from that
// folder only, never from the search path.
struct Loader {
  CreateEnvironmentFn create_environment = nullptr;
  BrowserVersionFn browser_version = nullptr;
};

Result<Loader> load_loader() {
  auto exe = current_exe();
  if (!exe) return exe.error();
  const std::filesystem::path path = exe.value().parent_path() / kLoaderName;
  HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!module) {
    return Error{"cannot load the web view's loader " + narrow(path.wstring()) + ", which ships beside the program: " +
                 win32::describe_error(GetLastError())};
  }
  Loader loader;
  loader.create_environment = reinterpret_cast<CreateEnvironmentFn>(
      reinterpret_cast<void*>(GetProcAddress(module, "CreateCoreWebView2EnvironmentWithOptions")));
  loader.browser_version = reinterpret_cast<BrowserVersionFn>(
      reinterpret_cast<void*>(GetProcAddress(module, "GetAvailableCoreWebView2BrowserVersionString")));
  if (!loader.create_environment || !loader.browser_version) {
    return Error{narrow(path.wstring()) + " is not the web view's loader: it lacks the loader's entry points"};
  }
  return loader;
}

struct Backend;

// One configured window with its web view; lives until the process ends.
struct WebViewWindow {
  Backend* backend;
  const WindowSettings* settings;
  HWND hwnd = nullptr;
  ComPtr<ICoreWebView2Controller> controller;
  ComPtr<ICoreWebView2> view;
};

struct Backend {
  shell::App& app;
  shell::SetupFn setup;
  Win32WindowSystem window_system;
  std::string page_token;
  Loader loader;
  ComPtr<ICoreWebView2Environment> environment;
  std::vector<std::unique_ptr<WebViewWindow>> windows;
  std::size_t views_pending = 0;
};

HRESULT serve_local_origin(Backend& b, ICoreWebView2WebResourceRequestedEventArgs* args) {
  ComPtr<ICoreWebView2WebResourceRequest> request;
  if (FAILED(args->get_Request(&request))) return S_OK;
  LPWSTR uri = nullptr;
  request->get_Uri(&uri);
  const auto path = win32::local_request_path(take_text(uri), kLocalOrigin);
  if (!path) return S_OK;
  auto served = resolve_request(b.app.config().assets, *path);
  const std::vector<std::uint8_t> empty;
  const std::vector<std::uint8_t>& bytes = served ? served->bytes : empty;
  // The stream holds its own copy of the bytes.
  ComPtr<IStream> stream;
  stream.Attach(SHCreateMemStream(bytes.data(), UINT(bytes.size())));
  if (!stream) return E_OUTOFMEMORY;
  const std::wstring headers = widen(win32::response_headers(served ? served->content_type : "text/plain"));
  ComPtr<ICoreWebView2WebResourceResponse> response;
  const HRESULT hr = b.environment->CreateWebResourceResponse(stream.Get(), served ? 200 : 404,
                                                              served ? L"OK" : L"Not Found", headers.c_str(),
                                                              &response);
  if (FAILED(hr)) return hr;
  return args->put_Response(response.Get());
}

// Hands one page message to the bridge and its one answer back on `send`,
// from the event-loop thread.
void handle_page_message(WebViewWindow& w, ICoreWebView2WebMessageReceivedEventArgs* args, bool top_frame,
                         std::function<void(const std::wstring&)> send) {
  LPWSTR text = nullptr;
  // Anything but a string is not the bridge's.
  if (FAILED(args->TryGetWebMessageAsString(&text))) return;
  const auto call = win32::parse_bridge_call(take_text(text));
  if (!call) return;
  LPWSTR source = nullptr;
  args->get_Source(&source);
  const std::string page_url = take_text(source);
  Backend& b = *w.backend;
  Win32WindowSystem* windows = &b.window_system;
  auto id = std::make_shared<nlohmann::json>(call->id);
  auto deliver = std::make_shared<std::function<void(const std::wstring&)>>(std::move(send));
  // A sub-frame's message never carries the top page's token, whatever its
  // origin: the bridge script runs in local top-level documents only.
  shell::handle_bridge_message(b.app, w.settings->label, page_url, top_frame ? b.page_token : "", call->message,
                               [windows, id, deliver](Result<nlohmann::json> result) {
                                 auto answer = std::make_shared<std::wstring>(
                                     widen(win32::answer_envelope(*id, shell::answer_text(result))));
                                 windows->post([deliver, answer] { (*deliver)(*answer); });
                               });
}

void watch_frame(WebViewWindow& w, ICoreWebView2Frame* frame) {
  ComPtr<ICoreWebView2Frame2> frame2;
  if (FAILED(frame->QueryInterface(IID_ICoreWebView2Frame2, reinterpret_cast<void**>(frame2.GetAddressOf())))) return;
  EventRegistrationToken token;
  frame2->add_WebMessageReceived(
      handler<ICoreWebView2FrameWebMessageReceivedEventHandler>(
          IID_ICoreWebView2FrameWebMessageReceivedEventHandler,
          [&w](ICoreWebView2Frame* sender, ICoreWebView2WebMessageReceivedEventArgs* args) -> HRESULT {
            ComPtr<ICoreWebView2Frame2> target;
            if (FAILED(sender->QueryInterface(IID_ICoreWebView2Frame2,
                                              reinterpret_cast<void**>(target.GetAddressOf())))) {
              return S_OK;
            }
            handle_page_message(w, args, false,
                                [target](const std::wstring& answer) { target->PostWebMessageAsJson(answer.c_str()); });
            return S_OK;
          })
          .Get(),
      &token);
}

// Called for every window the page asks for: the shell never opens a second
// browser window. Outside addresses that the child-process plug-in would
// open go to the desktop's default handler; anything else is dropped.
void on_new_window(WebViewWindow& w, ICoreWebView2NewWindowRequestedEventArgs* args) {
  args->put_Handled(TRUE);
  LPWSTR uri = nullptr;
  args->get_Uri(&uri);
  const std::string address = take_text(uri);
  // The local origin exists only inside the web view.
  if (win32::local_request_path(address, kLocalOrigin)) return;
  const auto url = plugins::check_open_url(address);
  if (url) w.backend->window_system.open_with_default_handler(url.value());
}

void run_setup(Backend& b) {
  if (!b.setup) return;
  if (auto err = b.setup(b.app)) setup_failed(*err);
}

void fit_web_view(WebViewWindow& w) {
  if (!w.controller) return;
  RECT client{};
  GetClientRect(w.hwnd, &client);
  w.controller->put_Bounds(client);
}

void on_controller_created(WebViewWindow& w, ICoreWebView2Controller* controller) {
  Backend& b = *w.backend;
  const WindowSettings& s = *w.settings;
  w.controller = controller;
  if (HRESULT hr = controller->get_CoreWebView2(&w.view); FAILED(hr) || !w.view) {
    setup_failed(com_error("ICoreWebView2Controller::get_CoreWebView2", hr));
  }
  ICoreWebView2* view = w.view.Get();
  b.window_system.set_web_view(w.hwnd, view);

  // Drops are the shell's: left to the web view, a file dragged in from the
  // desktop is opened in place of the app's page. Nothing here takes the
  // dropped paths, so the shell only keeps them from the web view. A runtime
  // older than this switch lacks it; its windows still work, only a drop
  // replaces the page there, which is no reason to refuse to start.
  if (s.drag_drop_enabled) {
    ComPtr<ICoreWebView2Controller4> controller4;
    if (SUCCEEDED(controller->QueryInterface(IID_ICoreWebView2Controller4,
                                             reinterpret_cast<void**>(controller4.GetAddressOf())))) {
      require(controller4->put_AllowExternalDrop(FALSE), "ICoreWebView2Controller4::put_AllowExternalDrop");
    }
  }

  ComPtr<ICoreWebView2Settings> settings;
  require(view->get_Settings(&settings), "ICoreWebView2::get_Settings");
  require(settings->put_IsZoomControlEnabled(s.zoom_hotkeys_enabled), "put_IsZoomControlEnabled");
  require(settings->put_IsWebMessageEnabled(TRUE), "put_IsWebMessageEnabled");
  // The shell's default, as on GTK: no developer tools unless configured.
  require(settings->put_AreDevToolsEnabled(s.devtools.value_or(false)), "put_AreDevToolsEnabled");

  // The bridge first, then the plug-ins' scripts, which use it; all before
  // the page's own scripts.
  std::vector<std::string> scripts{win32::local_top_frame_only(
      shell::bridge_script(win32::kPostMessage, b.app.config().with_global_bridge, b.page_token), kLocalOrigin)};
  for (const auto& plugin : b.app.plugins()) scripts.push_back(plugin->page_start_script());
  for (const auto& script : scripts) {
    if (script.empty()) continue;
    const HRESULT hr = view->AddScriptToExecuteOnDocumentCreated(
        widen(script).c_str(),
        handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
            IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
            [](HRESULT result, LPCWSTR) -> HRESULT {
              require(result, "AddScriptToExecuteOnDocumentCreated");
              return S_OK;
            })
            .Get());
    require(hr, "AddScriptToExecuteOnDocumentCreated");
  }

  EventRegistrationToken token;
  const std::wstring filter = widen(std::string(kLocalOrigin) + "/*");
  require(view->AddWebResourceRequestedFilter(filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL),
          "AddWebResourceRequestedFilter");
  HRESULT added = view->add_WebResourceRequested(
      handler<ICoreWebView2WebResourceRequestedEventHandler>(
          IID_ICoreWebView2WebResourceRequestedEventHandler,
          [&b](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) { return serve_local_origin(b, args); })
          .Get(),
      &token);
  require(added, "ICoreWebView2::add_WebResourceRequested");

  // Messages of the top-level document. Its address is the caller's origin:
  // the web view reports the source of each message with the message.
  added = view->add_WebMessageReceived(
      handler<ICoreWebView2WebMessageReceivedEventHandler>(
          IID_ICoreWebView2WebMessageReceivedEventHandler,
          [&w](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) -> HRESULT {
            ICoreWebView2* target = w.view.Get();
            handle_page_message(w, args, true,
                                [target](const std::wstring& answer) { target->PostWebMessageAsJson(answer.c_str()); });
            return S_OK;
          })
          .Get(),
      &token);
  require(added, "ICoreWebView2::add_WebMessageReceived");

  // Sub-frames reach the host only through their own channel, and are
  // answered on it with a refusal.
  ComPtr<ICoreWebView2_4> view4;
  if (SUCCEEDED(view->QueryInterface(IID_ICoreWebView2_4, reinterpret_cast<void**>(view4.GetAddressOf())))) {
    added = view4->add_FrameCreated(
        handler<ICoreWebView2FrameCreatedEventHandler>(
            IID_ICoreWebView2FrameCreatedEventHandler,
            [&w](ICoreWebView2*, ICoreWebView2FrameCreatedEventArgs* args) -> HRESULT {
              ComPtr<ICoreWebView2Frame> frame;
              if (SUCCEEDED(args->get_Frame(&frame)) && frame) watch_frame(w, frame.Get());
              return S_OK;
            })
            .Get(),
        &token);
    require(added, "ICoreWebView2_4::add_FrameCreated");
  }

  added = view->add_NewWindowRequested(
      handler<ICoreWebView2NewWindowRequestedEventHandler>(
          IID_ICoreWebView2NewWindowRequestedEventHandler,
          [&w](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) -> HRESULT {
            on_new_window(w, args);
            return S_OK;
          })
          .Get(),
      &token);
  require(added, "ICoreWebView2::add_NewWindowRequested");

  added = view->add_ContentLoading(
      handler<ICoreWebView2ContentLoadingEventHandler>(
          IID_ICoreWebView2ContentLoadingEventHandler,
          [&w](ICoreWebView2*, ICoreWebView2ContentLoadingEventArgs*) -> HRESULT {
            shell::for_each_plugin(w.backend->app,
                                   [&](shell::Plugin& p) { p.on_page_load(w.backend->app, w.settings->label); });
            return S_OK;
          })
          .Get(),
      &token);
  require(added, "ICoreWebView2::add_ContentLoading");

  fit_web_view(w);
  controller->put_IsVisible(TRUE);
  if (s.focus) controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
  const std::wstring url = widen(shell::window_page_url(kLocalOrigin, s));
  require(view->Navigate(url.c_str()), "ICoreWebView2::Navigate");

  // The setup step runs once every window has its web view, from the loop
  // itself rather than inside the runtime's callback.
  if (--b.views_pending == 0) b.window_system.queue([&b] { run_setup(b); });
}

void on_environment_created(Backend& b, ICoreWebView2Environment* environment) {
  b.environment = environment;
  for (auto& window : b.windows) {
    WebViewWindow* w = window.get();
    const HRESULT hr = environment->CreateCoreWebView2Controller(
        w->hwnd, handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
                     IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                     [w](HRESULT result, ICoreWebView2Controller* controller) -> HRESULT {
                       if (FAILED(result) || !controller) {
                         setup_failed(com_error("CreateCoreWebView2Controller", FAILED(result) ? result : E_POINTER));
                       }
                       on_controller_created(*w, controller);
                       return S_OK;
                     })
                     .Get());
    require(hr, "CreateCoreWebView2Controller");
  }
}

// The user's light or dark choice for apps; a missing value means light.
bool apps_use_dark_theme() {
  DWORD light = 1;
  DWORD size = sizeof light;
  const LSTATUS read =
      RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                   L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size);
  return read == ERROR_SUCCESS && light == 0;
}

// The system draws a window's title bar light unless asked for dark.
void follow_app_theme(HWND hwnd) {
  constexpr DWORD kDarkTitleBar = 20;
  constexpr DWORD kDarkTitleBarBefore20H1 = 19;
  const BOOL dark = apps_use_dark_theme();
  // Systems older than either attribute refuse both; their title bar simply
  // stays light, which is no reason to stop.
  if (FAILED(DwmSetWindowAttribute(hwnd, kDarkTitleBar, &dark, sizeof dark))) {
    DwmSetWindowAttribute(hwnd, kDarkTitleBarBefore20H1, &dark, sizeof dark);
  }
}

// Physical outer size for a client area of logical size at the window's DPI.
SIZE outer_size(HWND hwnd, double width, double height) {
  const UINT dpi = GetDpiForWindow(hwnd);
  RECT r{0, 0, win32::scale_to_dpi(width, dpi), win32::scale_to_dpi(height, dpi)};
  AdjustWindowRectExForDpi(&r, DWORD(GetWindowLongW(hwnd, GWL_STYLE)), FALSE,
                           DWORD(GetWindowLongW(hwnd, GWL_EXSTYLE)), dpi);
  return {r.right - r.left, r.bottom - r.top};
}

LRESULT CALLBACK window_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* w = reinterpret_cast<WebViewWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!w) return DefWindowProcW(hwnd, msg, wparam, lparam);
  switch (msg) {
    case WM_GETMINMAXINFO: {
      auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
      const WindowSettings& s = *w->settings;
      if (s.min_width || s.min_height) {
        const SIZE min = outer_size(hwnd, s.min_width.value_or(0), s.min_height.value_or(0));
        if (s.min_width) info->ptMinTrackSize.x = min.cx;
        if (s.min_height) info->ptMinTrackSize.y = min.cy;
      }
      if (s.max_width || s.max_height) {
        const SIZE max = outer_size(hwnd, s.max_width.value_or(0), s.max_height.value_or(0));
        if (s.max_width) info->ptMaxTrackSize.x = max.cx;
        if (s.max_height) info->ptMaxTrackSize.y = max.cy;
      }
      return 0;
    }
    case WM_DPICHANGED: {
      // The system suggests the same logical size on the new monitor.
      const RECT* r = reinterpret_cast<const RECT*>(lparam);
      SetWindowPos(hwnd, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_SIZE:
      fit_web_view(*w);
      return 0;
    case WM_MOVE:
      if (w->controller) w->controller->NotifyParentWindowPositionChanged();
      return 0;
    case WM_SETTINGCHANGE:
      if (lparam && std::wcscmp(reinterpret_cast<const wchar_t*>(lparam), L"ImmersiveColorScheme") == 0) {
        follow_app_theme(hwnd);
      }
      return DefWindowProcW(hwnd, msg, wparam, lparam);
    case WM_SETFOCUS:
      if (w->controller) w->controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
      return 0;
    case WM_DESTROY:
      // The application exits with its (one) main window.
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(hwnd, msg, wparam, lparam);
  }
}

// The configured window icon: 32-bit RGBA rows, top to bottom.
HICON make_icon(const WindowIcon& icon) {
  if (icon.width == 0 || icon.rgba.size() != std::size_t(icon.width) * icon.height * 4) return nullptr;
  BITMAPV5HEADER header{};
  header.bV5Size = sizeof header;
  header.bV5Width = LONG(icon.width);
  header.bV5Height = -LONG(icon.height);
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  header.bV5Compression = BI_BITFIELDS;
  header.bV5RedMask = 0x00FF0000;
  header.bV5GreenMask = 0x0000FF00;
  header.bV5BlueMask = 0x000000FF;
  header.bV5AlphaMask = 0xFF000000;
  void* bits = nullptr;
  HBITMAP color = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!color) return nullptr;
  auto* out = static_cast<std::uint8_t*>(bits);
  for (std::size_t i = 0; i < icon.rgba.size(); i += 4) {
    out[i] = icon.rgba[i + 2];
    out[i + 1] = icon.rgba[i + 1];
    out[i + 2] = icon.rgba[i];
    out[i + 3] = icon.rgba[i + 3];
  }
  HBITMAP mask = CreateBitmap(int(icon.width), int(icon.height), 1, 1, nullptr);
  ICONINFO info{TRUE, 0, 0, mask, color};
  HICON result = CreateIconIndirect(&info);
  DeleteObject(mask);
  DeleteObject(color);
  return result;
}

Status create_window(Backend& b, const WindowSettings& s) {
  auto window = std::make_unique<WebViewWindow>();
  window->backend = &b;
  window->settings = &s;
  DWORD style = WS_OVERLAPPEDWINDOW;
  if (!s.resizable) style &= ~DWORD(WS_THICKFRAME);
  if (!s.resizable || !s.maximizable) style &= ~DWORD(WS_MAXIMIZEBOX);
  if (!s.minimizable) style &= ~DWORD(WS_MINIMIZEBOX);
  const DWORD ex_style = s.always_on_top ? WS_EX_TOPMOST : 0;
  HWND hwnd = CreateWindowExW(ex_style, kWindowClass, widen(s.title).c_str(), style, CW_USEDEFAULT, CW_USEDEFAULT,
                              CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, GetModuleHandleW(nullptr), window.get());
  if (!hwnd) {
    return Error{"cannot create the window \"" + s.label + "\": " + win32::describe_error(GetLastError())};
  }
  window->hwnd = hwnd;
  follow_app_theme(hwnd);
  // The configured size is the client area's, in logical pixels at the DPI
  // of the monitor that the window opened on.
  const SIZE size = outer_size(hwnd, s.width, s.height);
  SetWindowPos(hwnd, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  if (HICON icon = make_icon(b.app.config().default_window_icon)) {
    SendMessageW(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    SendMessageW(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
  }
  b.window_system.add_window(s, hwnd);
  if (s.visible) {
    ShowWindow(hwnd, s.maximized ? SW_SHOWMAXIMIZED : s.focus ? SW_SHOWNORMAL : SW_SHOWNOACTIVATE);
    if (s.focus) SetForegroundWindow(hwnd);
  }
  b.windows.push_back(std::move(window));
  return {};
}

// The web view's profile, local storage included, under the per-user local
// application data of the identifier, so that it survives a restart.
Result<std::filesystem::path> profile_folder(const ApplicationConfig& config) {
  PWSTR folder = nullptr;
  const HRESULT hr = SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &folder);
  if (FAILED(hr)) {
    if (folder) CoTaskMemFree(folder);
    return Error{"the local application-data folder cannot be resolved: " + win32::describe_error(ULONG(hr))};
  }
  std::filesystem::path path(folder);
  CoTaskMemFree(folder);
  return path / win32::widen(config.identifier) / L"EBWebView";
}

// Only "not found" means that there is no runtime to use; any other code
// (a profile folder it may not use, say) is the runtime's own failure.
Error environment_error(HRESULT hr) {
  Error error = com_error("CreateCoreWebView2EnvironmentWithOptions", hr);
  if (hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) error.message = win32::missing_runtime_message(error.message);
  return error;
}

void on_event_loop_ready(Backend& b) {
  for (const auto& settings : b.app.config().windows) {
    if (!settings.create) continue;
    if (auto err = create_window(b, settings)) setup_failed(*err);
  }
  b.views_pending = b.windows.size();
  if (b.windows.empty()) {
    run_setup(b);
    return;
  }
  auto profile = profile_folder(b.app.config());
  if (!profile) setup_failed(profile.error());
  const HRESULT hr = b.loader.create_environment(
      nullptr, profile.value().c_str(), nullptr,
      handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
          IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
          [&b](HRESULT result, ICoreWebView2Environment* environment) -> HRESULT {
            if (FAILED(result) || !environment) setup_failed(environment_error(FAILED(result) ? result : E_POINTER));
            on_environment_created(b, environment);
            return S_OK;
          })
          .Get());
  if (FAILED(hr)) setup_failed(environment_error(hr));
}

}  // namespace

Error run_event_loop(shell::App& app, shell::SetupFn setup) {
  // Sizes follow each monitor's DPI; the manifest leaves this to the program.
  SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  if (HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); FAILED(hr)) return com_error("CoInitializeEx", hr);

  auto loader = load_loader();
  if (!loader) return loader.error();
  // The runtime must be there before any window opens; with none the
  // loader answers at once.
  LPWSTR version = nullptr;
  const HRESULT found = loader.value().browser_version(nullptr, &version);
  if (FAILED(found) || !version) {
    return Error{win32::missing_runtime_message(
        com_error("GetAvailableCoreWebView2BrowserVersionString", FAILED(found) ? found : E_FAIL).message)};
  }
  CoTaskMemFree(version);

  WNDCLASSEXW cls{};
  cls.cbSize = sizeof cls;
  cls.style = CS_HREDRAW | CS_VREDRAW;
  cls.lpfnWndProc = window_proc;
  cls.hInstance = GetModuleHandleW(nullptr);
  cls.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  cls.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  cls.lpszClassName = kWindowClass;
  if (!RegisterClassExW(&cls)) return Error{"RegisterClassExW failed: " + win32::describe_error(GetLastError())};

  // Lives as long as the process: the event loop never hands it back.
  auto* backend = new Backend{app, setup, Win32WindowSystem(app.config().product_name, std::string(kLocalOrigin)),
                              shell::new_page_token(), loader.value(), nullptr, {}, 0};
  if (auto err = backend->window_system.start()) return *err;
  app.set_window_system(&backend->window_system);
  backend->window_system.queue([backend] { on_event_loop_ready(*backend); });

  MSG msg{};
  int status = 0;
  for (;;) {
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == -1) return Error{"GetMessageW failed: " + win32::describe_error(GetLastError())};
    if (got == 0) {
      status = int(msg.wParam);
      break;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  // Programs the page started end with the application.
  shell::for_each_plugin(app, [&](shell::Plugin& p) { p.on_exit(app); });
  // The process ends with the event loop; nothing else of the host is cleaned up.
  std::_Exit(status);
}

}  // namespace dovra::platform
