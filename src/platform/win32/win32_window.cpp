#include "platform/win32/win32_window.hpp"

#include <dwmapi.h>

#include <cstdint>
#include <cwchar>
#include <string>

#include "platform/win32/webview_plumbing.hpp"
#include "platform/win32/win32_text.hpp"

namespace dovra::platform::win32 {

namespace {

constexpr wchar_t kWindowClass[] = L"DovraDesktopWindow";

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
SIZE outer_size(const WebViewWindow& w, double width, double height) {
  RECT r{0, 0, scale_to_dpi(width, w.dpi), scale_to_dpi(height, w.dpi)};
  AdjustWindowRectExForDpi(&r, DWORD(GetWindowLongW(w.hwnd, GWL_STYLE)), FALSE,
                           DWORD(GetWindowLongW(w.hwnd, GWL_EXSTYLE)), w.dpi);
  return {r.right - r.left, r.bottom - r.top};
}

// Where the configured size does not fit the monitor's work area (a small
// screen, or a large scale), the window is made to fit, so that its bottom
// edge and the page's bottom dock are on screen; the minimum size stays.
void place_on_monitor(const WebViewWindow& w, SIZE size) {
  const WindowSettings& s = *w.settings;
  RECT placed{};
  GetWindowRect(w.hwnd, &placed);
  Box box{placed.left, placed.top, placed.left + size.cx, placed.top + size.cy};
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  if (GetMonitorInfoW(MonitorFromWindow(w.hwnd, MONITOR_DEFAULTTONEAREST), &monitor)) {
    const RECT& work = monitor.rcWork;
    const SIZE min = outer_size(w, s.min_width.value_or(0), s.min_height.value_or(0));
    box = fit_into_work_area(box, {work.left, work.top, work.right, work.bottom}, s.min_width ? min.cx : 0,
                             s.min_height ? min.cy : 0);
  }
  SetWindowPos(w.hwnd, nullptr, box.left, box.top, box.width(), box.height(), SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT CALLBACK window_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    auto* created = static_cast<WebViewWindow*>(create->lpCreateParams);
    // Sizes are asked for before CreateWindowExW returns.
    created->hwnd = hwnd;
    created->dpi = GetDpiForWindow(hwnd);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created));
  }
  auto* w = reinterpret_cast<WebViewWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!w) return DefWindowProcW(hwnd, msg, wparam, lparam);
  switch (msg) {
    case WM_GETMINMAXINFO: {
      auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
      const WindowSettings& s = *w->settings;
      if (s.min_width || s.min_height) {
        const SIZE min = outer_size(*w, s.min_width.value_or(0), s.min_height.value_or(0));
        if (s.min_width) info->ptMinTrackSize.x = min.cx;
        if (s.min_height) info->ptMinTrackSize.y = min.cy;
      }
      if (s.max_width || s.max_height) {
        const SIZE max = outer_size(*w, s.max_width.value_or(0), s.max_height.value_or(0));
        if (s.max_width) info->ptMaxTrackSize.x = max.cx;
        if (s.max_height) info->ptMaxTrackSize.y = max.cy;
      }
      return 0;
    }
    case WM_DPICHANGED: {
      // The system suggests the same logical size on the new monitor; the
      // minimum follows the new DPI from here on.
      w->dpi = LOWORD(wparam);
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
      w->closed = true;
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

}  // namespace

Status register_window_class() {
  WNDCLASSEXW cls{};
  cls.cbSize = sizeof cls;
  cls.style = CS_HREDRAW | CS_VREDRAW;
  cls.lpfnWndProc = window_proc;
  cls.hInstance = GetModuleHandleW(nullptr);
  cls.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  cls.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  cls.lpszClassName = kWindowClass;
  if (!RegisterClassExW(&cls)) return Error{"RegisterClassExW failed: " + describe_error(GetLastError())};
  return {};
}

Status create_window(WebViewWindow& w, const WindowIcon& icon) {
  const WindowSettings& s = *w.settings;
  DWORD style = WS_OVERLAPPEDWINDOW;
  if (!s.resizable) style &= ~DWORD(WS_THICKFRAME);
  if (!s.resizable || !s.maximizable) style &= ~DWORD(WS_MAXIMIZEBOX);
  if (!s.minimizable) style &= ~DWORD(WS_MINIMIZEBOX);
  const DWORD ex_style = s.always_on_top ? WS_EX_TOPMOST : 0;
  HWND hwnd = CreateWindowExW(ex_style, kWindowClass, widen(s.title).c_str(), style, CW_USEDEFAULT, CW_USEDEFAULT,
                              CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, GetModuleHandleW(nullptr), &w);
  if (!hwnd) return Error{"cannot create the window \"" + s.label + "\": " + describe_error(GetLastError())};
  follow_app_theme(hwnd);
  // The configured size is the client area's, in logical pixels at the DPI
  // of the monitor that the window opened on.
  place_on_monitor(w, outer_size(w, s.width, s.height));
  if (HICON handle = make_icon(icon)) {
    SendMessageW(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(handle));
    SendMessageW(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(handle));
  }
  if (s.visible) {
    ShowWindow(hwnd, s.maximized ? SW_SHOWMAXIMIZED : s.focus ? SW_SHOWNORMAL : SW_SHOWNOACTIVATE);
    if (s.focus) SetForegroundWindow(hwnd);
  }
  return {};
}

void fit_web_view(WebViewWindow& w) {
  if (!w.controller) return;
  RECT client{};
  GetClientRect(w.hwnd, &client);
  w.controller->put_Bounds(client);
}

bool apps_use_dark_theme() {
  DWORD light = 1;
  DWORD size = sizeof light;
  const LSTATUS read =
      RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                   L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size);
  return read == ERROR_SUCCESS && light == 0;
}

}  // namespace dovra::platform::win32
