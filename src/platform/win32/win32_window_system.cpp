/*
 * Carries out the shell's window requests on one thread that runs a message loop. start() records
 * that thread and creates a message-only window and a retry timer, so it must run before anything
 * is queued. Work from other threads goes into a locked task list, and a single posted kRunTasks
 * message wakes the loop to drain it. Open, save and message dialogs and URL launches run from
 * those tasks, with dialogs shown one after another through a queue of their own. Windows are
 * looked up by label in the list that add_window fills.
 */
#include "platform/win32/win32_window_system.hpp"

#include <shellapi.h>
#include <shobjidl.h>
#include <wrl/client.h>

#include <WebView2.h>

#include <filesystem>
#include <memory>
#include <utility>

#include "platform/win32/win32_text.hpp"
#include "platform/win32/webview_plumbing.hpp"
#include "platform/win32/win32_window.hpp"

namespace dovra::platform {

namespace {

using Microsoft::WRL::ComPtr;
using nlohmann::json;
using win32::narrow;
using win32::widen;

// A message from the application range, so it cannot clash with any message the system sends.
constexpr UINT kRunTasks = WM_APP + 1;
constexpr wchar_t kMessageWindowClass[] = L"DovraDesktopTasks";

// A dialog that the system could not make or show, told apart from one the
// user closed: the page must not take a failure for a choice.
Error dialog_failed(std::string_view what, HRESULT hr) {
  return Error{"the system's " + std::string(what) + " failed: " + win32::describe_hresult(hr)};
}

// Show reports a user's dismissal with this code; it becomes a null answer, while every other
// failure becomes an error.
bool cancelled(HRESULT hr) { return hr == HRESULT_FROM_WIN32(ERROR_CANCELLED); }

ComPtr<IShellItem> item_for(const std::wstring& path) {
  ComPtr<IShellItem> item;
  // A path that cannot be parsed yields null, and the callers then skip SetFolder.
  if (FAILED(SHCreateItemFromParsingName(path.c_str(), nullptr, IID_PPV_ARGS(&item)))) return nullptr;
  return item;
}

// Starts the dialog in the default path: inside it when it is a folder,
// else in its folder with the file named.
void apply_default_path(IFileDialog* dialog, const std::optional<std::string>& default_path) {
  // An absent or empty path leaves the dialog at its own starting folder.
  if (!default_path || default_path->empty()) return;
  namespace fs = std::filesystem;
  // With an error code, is_directory reports a failed check as false instead of throwing.
  std::error_code ec;
  const fs::path p(widen(*default_path));
  if (fs::is_directory(p, ec)) {
    if (auto folder = item_for(p.wstring())) dialog->SetFolder(folder.Get());
    return;
  }
  // For a file or a path that does not exist yet, e.g. C:\docs\report.txt, the dialog opens in
  // C:\docs (when that folder exists) with report.txt as the name.
  if (p.has_parent_path() && fs::is_directory(p.parent_path(), ec)) {
    if (auto folder = item_for(p.parent_path().wstring())) dialog->SetFolder(folder.Get());
  }
  if (p.has_filename()) dialog->SetFileName(p.filename().wstring().c_str());
}

void apply_filters(IFileDialog* dialog, const std::vector<plugins::DialogFilter>& filters) {
  if (filters.empty()) return;
  // The wide strings are all built first, so that the pointers the COMDLG_FILTERSPEC entries take
  // from them are not moved by a later emplace_back.
  std::vector<std::pair<std::wstring, std::wstring>> texts;
  for (const auto& f : filters) {
    std::wstring spec;
    for (const auto& ext : f.extensions) {
      if (!spec.empty()) spec += L";";
      // For the extensions ["png", "jpg"] the spec is "*.png;*.jpg"; a filter with no extensions
      // matches everything.
      spec += ext == "*" ? L"*" : L"*." + widen(ext);
    }
    texts.emplace_back(widen(f.name), spec.empty() ? L"*" : spec);
  }
  std::vector<COMDLG_FILTERSPEC> specs;
  for (const auto& [name, spec] : texts) specs.push_back({name.c_str(), spec.c_str()});
  dialog->SetFileTypes(UINT(specs.size()), specs.data());
}

// Shows the dialog and answers the chosen path, the chosen paths (multiple)
// or null when the user cancelled it.
Result<json> show_open(HWND owner, const plugins::OpenDialogOptions& o) {
  ComPtr<IFileOpenDialog> dialog;
  if (HRESULT hr = CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&dialog));
      FAILED(hr)) {
    return dialog_failed("open dialog", hr);
  }
  FILEOPENDIALOGOPTIONS flags = 0;
  // The existing options are read first, so the dialog's defaults are kept and only the extra
  // flags are added.
  dialog->GetOptions(&flags);
  // File-system items only, so that chosen_path can always ask for a file-system path; the
  // process's working directory is left unchanged.
  flags |= FOS_FORCEFILESYSTEM | FOS_NOCHANGEDIR;
  if (o.directory) flags |= FOS_PICKFOLDERS;
  if (o.multiple) flags |= FOS_ALLOWMULTISELECT;
  dialog->SetOptions(flags);
  if (o.title) dialog->SetTitle(widen(*o.title).c_str());
  // A folder picker takes no file-type filters.
  if (!o.directory) apply_filters(dialog.Get(), o.filters);
  apply_default_path(dialog.Get(), o.default_path);
  if (HRESULT hr = dialog->Show(owner); FAILED(hr)) {
    if (cancelled(hr)) return json(nullptr);
    return dialog_failed("open dialog", hr);
  }
  ComPtr<IShellItemArray> items;
  if (HRESULT hr = dialog->GetResults(&items); FAILED(hr)) return dialog_failed("open dialog", hr);
  // Results are read only after a successful Show, since a cancelled dialog has none.
  return win32::chosen_paths(items.Get(), o.multiple);
}

Result<json> show_save(HWND owner, const plugins::SaveDialogOptions& o) {
  ComPtr<IFileSaveDialog> dialog;
  if (HRESULT hr = CoCreateInstance(CLSID_FileSaveDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&dialog));
      FAILED(hr)) {
    return dialog_failed("save dialog", hr);
  }
  FILEOPENDIALOGOPTIONS flags = 0;
  dialog->GetOptions(&flags);
  // The user is asked before an existing file is replaced.
  dialog->SetOptions(flags | FOS_FORCEFILESYSTEM | FOS_NOCHANGEDIR | FOS_OVERWRITEPROMPT);
  if (o.title) dialog->SetTitle(widen(*o.title).c_str());
  apply_filters(dialog.Get(), o.filters);
  apply_default_path(dialog.Get(), o.default_path);
  if (HRESULT hr = dialog->Show(owner); FAILED(hr)) {
    if (cancelled(hr)) return json(nullptr);
    return dialog_failed("save dialog", hr);
  }
  ComPtr<IShellItem> item;
  if (HRESULT hr = dialog->GetResult(&item); FAILED(hr)) return dialog_failed("save dialog", hr);
  return win32::chosen_path(item.Get());
}

Error launch_failed(const std::string& url, DWORD code) {
  return Error{"cannot open " + url + ": " + win32::describe_error(code)};
}

}  // namespace

namespace win32 {

Result<json> chosen_path(IShellItem* item) {
  PWSTR path = nullptr;
  // A null item counts as E_POINTER. The string that the shell allocates is freed on both the
  // failure path and the success path.
  const HRESULT hr = item ? item->GetDisplayName(SIGDN_FILESYSPATH, &path) : E_POINTER;
  if (FAILED(hr) || !path) {
    if (path) CoTaskMemFree(path);
    // A call that succeeds but gives no path is also reported as E_POINTER.
    return Error{"the chosen item has no path on this computer: " + describe_hresult(FAILED(hr) ? hr : E_POINTER)};
  }
  std::string out = narrow(path);
  CoTaskMemFree(path);
  return json(std::move(out));
}

Result<json> chosen_paths(IShellItemArray* items, bool multiple) {
  DWORD count = 0;
  if (HRESULT hr = items->GetCount(&count); FAILED(hr)) return dialog_failed("open dialog", hr);
  json paths = json::array();
  for (DWORD i = 0; i < count; ++i) {
    ComPtr<IShellItem> item;
    if (HRESULT hr = items->GetItemAt(i, &item); FAILED(hr)) return dialog_failed("open dialog", hr);
    auto path = chosen_path(item.Get());
    // The first item that has no path stops the loop, and its error becomes the answer.
    if (!path) return path.error();
    paths.push_back(std::move(path.value()));
  }
  // With multiple the answer is always an array, possibly empty; otherwise it is the first path,
  // or null when nothing was chosen.
  if (multiple) return paths;
  return paths.empty() ? json(nullptr) : paths[0];
}

}  // namespace win32

Win32WindowSystem::Win32WindowSystem(std::string app_name, std::string local_origin, PostFn post_message,
                                     LaunchFn launch)
    : app_name_(std::move(app_name)),
      local_origin_(std::move(local_origin)),
      post_message_(post_message),
      launch_(launch) {}

Status Win32WindowSystem::start() {
  // The calling thread becomes the loop thread: post runs work inline here, and tasks run here.
  loop_thread_ = GetCurrentThreadId();
  WNDCLASSEXW cls{};
  cls.cbSize = sizeof cls;
  cls.lpfnWndProc = task_window_proc;
  cls.hInstance = GetModuleHandleW(nullptr);
  cls.lpszClassName = kMessageWindowClass;
  // A class left registered by an earlier start in the same process is reused.
  if (!RegisterClassExW(&cls) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    return Error{"RegisterClassExW failed: " + win32::describe_error(GetLastError())};
  }
  // HWND_MESSAGE makes the window message-only: it is never shown and only receives messages sent
  // or posted to it. The create parameter hands this object to task_window_proc.
  message_window_ = CreateWindowExW(0, kMessageWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                    cls.hInstance, this);
  if (!message_window_) return Error{"CreateWindowExW failed: " + win32::describe_error(GetLastError())};
  // The timer is created idle; wake arms it only when a post fails.
  retry_timer_ = CreateThreadpoolTimer(retry_wake, this, nullptr);
  if (!retry_timer_) return Error{"CreateThreadpoolTimer failed: " + win32::describe_error(GetLastError())};
  return {};
}

LRESULT CALLBACK Win32WindowSystem::task_window_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    // Until WM_NCCREATE stores the pointer, the window's user data is zero, hence the null check
    // below.
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  if (msg == kRunTasks) {
    if (auto* self = reinterpret_cast<Win32WindowSystem*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA))) self->run_tasks();
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wparam, lparam);
}

void Win32WindowSystem::queue(std::function<void()> fn) {
  {
    std::lock_guard lock(tasks_lock_);
    tasks_.push_back(std::move(fn));
    // Only one wake is outstanding at a time: if three tasks are queued before the loop runs, one
    // kRunTasks is posted and run_tasks drains all three.
    if (wake_posted_) return;
    wake_posted_ = true;
  }
  // The post happens outside the lock, so the loop thread is never blocked on it.
  wake();
}

void Win32WindowSystem::wake() {
  if (post_message_(message_window_, kRunTasks, 0, 0)) return;
  // The message queue is full: the tasks stay queued and the wake-up is
  // tried again shortly, from the thread pool.
  FILETIME due;
  ULARGE_INTEGER in;
  // A negative due time counts from now rather than naming a clock time. A period of 0 makes the
  // timer fire once.
  in.QuadPart = ULONGLONG(-50LL * 10000);  // 50 ms from now, in 100 ns steps
  due.dwLowDateTime = in.LowPart;
  due.dwHighDateTime = in.HighPart;
  SetThreadpoolTimer(retry_timer_, &due, 0, 0);
}

void CALLBACK Win32WindowSystem::retry_wake(PTP_CALLBACK_INSTANCE, void* self, PTP_TIMER) {
  // This runs on a thread-pool thread. wake_posted_ stays true meanwhile, so queue posts nothing
  // more, and a further failure arms the timer again.
  static_cast<Win32WindowSystem*>(self)->wake();
}

// One task at a time: a task that opens a modal dialog runs a loop of its
// own, in which the later tasks run as they come instead of waiting for the
// dialog to close.
void Win32WindowSystem::run_tasks() {
  {
    std::lock_guard lock(tasks_lock_);
    // The flag is cleared before draining, so a task queued from here on posts a new wake; a wake
    // that finds the list already empty simply returns.
    wake_posted_ = false;
  }
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard lock(tasks_lock_);
      if (tasks_.empty()) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    // The task runs outside the lock, so it may queue more tasks or re-enter run_tasks from a
    // nested modal loop.
    task();
  }
}

void Win32WindowSystem::post(std::function<void()> fn) {
  if (GetCurrentThreadId() == loop_thread_) {
    // Inline work runs at once, ahead of anything still waiting in the task list.
    fn();
    return;
  }
  queue(std::move(fn));
}

void Win32WindowSystem::add_window(const WindowSettings& s, HWND window) {
  // The web view is attached later by set_web_view. When labels repeat, find returns the first
  // entry.
  windows_.push_back(Entry{s.label, s.maximizable, s.minimizable, window, nullptr});
}

void Win32WindowSystem::set_web_view(HWND window, ICoreWebView2* view) {
  for (auto& e : windows_) {
    if (e.window == window) e.view = view;
  }
}

const Win32WindowSystem::Entry* Win32WindowSystem::find(std::string_view label) const {
  for (const auto& e : windows_) {
    if (e.label == label) return &e;
  }
  return nullptr;
}

HWND Win32WindowSystem::owner_of(std::string_view label) const {
  // An unknown label gives a null owner, so the dialog opens without an owner window.
  const Entry* e = find(label);
  return e ? e->window : nullptr;
}

// A dialog opened from inside another's modal loop would cover it, and the
// first could not answer before the second closed: each waits for the one
// before it. Always from a task, never inside the web view's event that
// asked for it.
void Win32WindowSystem::show_dialog(std::function<void()> show) {
  dialogs_.push_back(std::move(show));
  queue([this] { next_dialog(); });
}

void Win32WindowSystem::next_dialog() {
  // While a dialog is up, a next_dialog task that runs inside its modal loop returns here and
  // leaves its dialog queued. Extra tasks that find the queue empty do nothing.
  if (dialog_showing_ || dialogs_.empty()) return;
  auto show = std::move(dialogs_.front());
  dialogs_.pop_front();
  dialog_showing_ = true;
  show();
  dialog_showing_ = false;
  // Example: A and B are requested together; B's task runs inside A's loop and returns, and only
  // when A has closed does this queue the task that shows B.
  if (!dialogs_.empty()) queue([this] { next_dialog(); });
}

void Win32WindowSystem::open_dialog(std::string_view label, const plugins::OpenDialogOptions& options,
                                    std::function<void(Result<json>)> done) {
  // The owner window is looked up when the dialog is requested, not when it is shown; the options
  // are copied into the task.
  show_dialog([owner = owner_of(label), options, done = std::move(done)] { done(show_open(owner, options)); });
}

void Win32WindowSystem::save_dialog(std::string_view label, const plugins::SaveDialogOptions& options,
                                    std::function<void(Result<json>)> done) {
  show_dialog([owner = owner_of(label), options, done = std::move(done)] { done(show_save(owner, options)); });
}

void Win32WindowSystem::message_dialog(std::string_view label, const plugins::MessageDialogOptions& o,
                                       std::function<void(Result<bool>)> done) {
  UINT style = o.kind == plugins::MessageKind::Warning ? MB_ICONWARNING
               : o.kind == plugins::MessageKind::Error ? MB_ICONERROR
                                                       : MB_ICONINFORMATION;
  // The system's message box has fixed button texts: own labels get Ok (and
  // Cancel when a cancel label is given).
  if (o.ok_label || o.cancel_label) {
    // With custom labels the button set depends only on whether a cancel label is given.
    style |= o.cancel_label ? MB_OKCANCEL : MB_OK;
  } else {
    style |= o.buttons == plugins::MessageButtons::OkCancel ? MB_OKCANCEL
             : o.buttons == plugins::MessageButtons::YesNo  ? MB_YESNO
                                                            : MB_OK;
  }
  // The title falls back to the application's name. The strings are widened now, so the task keeps
  // no reference to the options.
  show_dialog([owner = owner_of(label), text = widen(o.message), title = widen(o.title.value_or(app_name_)), style,
               done = std::move(done)] {
    // MB_SETFOREGROUND brings the box to the front even when the shell is not the active
    // application.
    const int choice = MessageBoxW(owner, text.c_str(), title.c_str(), style | MB_SETFOREGROUND);
    switch (choice) {
      case IDOK:
      case IDYES: done(true); return;
      case IDCANCEL:
      case IDNO: done(false); return;
      // MessageBoxW returns 0 on failure, and the error code is read right after it.
      default: done(Error{"the system's message box failed: " + win32::describe_error(GetLastError())});
    }
  });
}

void Win32WindowSystem::open_with_default_handler(const std::string& url, std::function<void(Status)> done) {
  // The shell may ask the user for a program, or wait on one, in a message
  // loop of its own, which the web view forbids inside its events: the
  // launch runs from a task of the loop. A checked web, mail or telephone
  // address goes to the registered handler of its scheme, never run as a
  // file.
  queue([this, url, done = std::move(done)] {
    // address must outlive the launch, because lpFile points into it.
    const std::wstring address = widen(url);
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.lpVerb = L"open";
    info.lpFile = address.c_str();
    info.nShow = SW_SHOWNORMAL;
    // The error code is read straight after the injected launch function reports failure, before
    // anything can overwrite it. done is called on the loop thread.
    if (!launch_(&info)) return done(launch_failed(url, GetLastError()));
    done({});
  });
}

Result<shell::WindowInfo> Win32WindowSystem::window_info(std::string_view label) {
  const Entry* e = find(label);
  if (!e) return Error{"window not found: " + std::string(label)};
  HWND w = e->window;
  shell::WindowInfo info;
  const int length = GetWindowTextLengthW(w);
  std::wstring title(std::size_t(length) + 1, L'\0');
  // The buffer has room for the terminator, and the string is cut to the count actually copied.
  title.resize(std::size_t(GetWindowTextW(w, title.data(), length + 1)));
  info.title = narrow(title);
  // DPI 144 gives a scale factor of 1.5.
  info.scale_factor = GetDpiForWindow(w) / 96.0;
  RECT client{};
  GetClientRect(w, &client);
  POINT origin{0, 0};
  // The client area's top-left corner is converted to screen coordinates; the sizes are in
  // physical pixels.
  ClientToScreen(w, &origin);
  info.inner_x = origin.x;
  info.inner_y = origin.y;
  info.inner_width = client.right - client.left;
  info.inner_height = client.bottom - client.top;
  RECT outer{};
  GetWindowRect(w, &outer);
  info.outer_x = outer.left;
  info.outer_y = outer.top;
  info.outer_width = outer.right - outer.left;
  info.outer_height = outer.bottom - outer.top;
  const LONG style = GetWindowLongW(w, GWL_STYLE);
  const LONG ex_style = GetWindowLongW(w, GWL_EXSTYLE);
  info.focused = GetForegroundWindow() == w;
  info.maximized = IsZoomed(w);
  info.minimized = IsIconic(w);
  info.visible = IsWindowVisible(w);
  info.decorated = style & WS_CAPTION;
  info.resizable = style & WS_THICKFRAME;
  // These two come from the settings recorded in add_window, not from the window's style.
  info.maximizable = e->maximizable;
  info.minimizable = e->minimizable;
  info.always_on_top = ex_style & WS_EX_TOPMOST;
  info.enabled = IsWindowEnabled(w);
  // The theme is the user's choice for applications, the same for every window.
  info.theme = win32::apps_use_dark_theme() ? "dark" : "light";
  return info;
}

std::vector<std::string> Win32WindowSystem::window_labels() {
  std::vector<std::string> labels;
  // Labels are listed in the order add_window received them, repeats included.
  for (const auto& e : windows_) labels.push_back(e.label);
  return labels;
}

void Win32WindowSystem::evaluate_script(std::string_view label, const std::string& script) {
  // Does nothing for an unknown label or before a web view is attached; the script's result is not
  // collected.
  if (const Entry* e = find(label); e && e->view) e->view->ExecuteScript(widen(script).c_str(), nullptr);
}

}  // namespace dovra::platform
