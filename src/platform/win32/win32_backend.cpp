// The shell's event loop on Win32 with the Microsoft Edge WebView2 runtime,
// reached through its loader library: the runtime's environment, each
// window's web view controller, and the setup step once every web view is
// there.
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>
#include <wrl/client.h>

#include <WebView2.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/fatal.hpp"
#include "platform/win32/com_handler.hpp"
#include "platform/win32/webview_events.hpp"
#include "platform/win32/webview_plumbing.hpp"
#include "platform/win32/win32_text.hpp"
#include "platform/win32/win32_window.hpp"
#include "platform/win32/win32_window_system.hpp"
#include "shell/app.hpp"
#include "shell/bridge.hpp"

namespace dovra::platform {

namespace {

using win32::ComPtr;
using win32::com_error;
using win32::handler;
using win32::kLocalOrigin;
using win32::narrow;
using win32::widen;
using win32::WebViewWindow;

constexpr wchar_t kLoaderName[] = L"WebView2Loader.dll";

[[noreturn]] void setup_failed(const Error& error) { fatal("Failed to setup app", error.message); }

// A web view call that the window cannot do without: a window that silently
// lacks its page files, bridge or settings is worse than a report.
void require(HRESULT hr, std::string_view call) {
  if (FAILED(hr)) setup_failed(com_error(call, hr));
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

struct Backend {
  Backend(shell::App& app, shell::SetupFn setup, Loader loader)
      : app(app),
        setup(std::move(setup)),
        window_system(app.config().product_name, std::string(kLocalOrigin)),
        loader(loader),
        host{app, window_system, shell::new_page_token(), nullptr} {}

  shell::App& app;
  shell::SetupFn setup;
  Win32WindowSystem window_system;
  Loader loader;
  win32::WebViewHost host;
  std::vector<std::unique_ptr<WebViewWindow>> windows;
  std::size_t views_pending = 0;
};

// Once the user closed the window the program is ending: what was still
// under way for it (the web view's set-up, the setup step) is left undone,
// and a failure for want of the window is no failure of the program.
bool closing(const Backend& b) {
  return !b.windows.empty() && std::all_of(b.windows.begin(), b.windows.end(), [](const auto& w) { return w->closed; });
}

void run_setup(Backend& b) {
  if (!b.setup || closing(b)) return;
  if (auto err = b.setup(b.app)) setup_failed(*err);
}

// What a DevTools call answered, for a report.
std::string devtools_failure(std::string_view method, HRESULT hr, LPCWSTR answer) {
  const std::string text = answer ? narrow(answer) : std::string();
  return com_error(method, hr).message + (text.empty() ? "" : ": " + text);
}

// Not fatal, but not silent either: the one line says why the page may wait
// for its sidecar.
void report_grant_refused(const std::string& failure) {
  platform::write_stderr("the web view refused to let the page reach its sidecar on this computer (" + failure +
                         ")\n");
}

void navigate(Backend& b, WebViewWindow& w) {
  if (w.closed) return;
  const std::wstring url = widen(shell::window_page_url(kLocalOrigin, *w.settings));
  require(w.view->Navigate(url.c_str()), "ICoreWebView2::Navigate");
  // The setup step runs once every window's page has begun to load, from
  // the loop itself rather than inside the runtime's callback.
  if (--b.views_pending == 0) b.window_system.queue([&b] { run_setup(b); });
}

// Lets the page of the local origin reach the sidecar on this computer: the
// grant for the browser context that the page's own DevTools session names.
// A web view that will not name it gets the grant without one, which goes
// to its default context. Without the grant the page still loads: a web
// view that does not check local network access lets it reach the sidecar
// anyway, and one that does leaves the page waiting for its sidecar, which
// it tells the user.
void grant_loopback(WebViewWindow& w, std::function<void()> done) {
  auto send_grant = [&w, done](const std::string& context) {
    const std::wstring params = widen(win32::loopback_grant_params(kLocalOrigin, context));
    const HRESULT called = w.view->CallDevToolsProtocolMethod(
        widen(win32::kLoopbackGrantMethod).c_str(), params.c_str(),
        handler<ICoreWebView2CallDevToolsProtocolMethodCompletedHandler>(
            IID_ICoreWebView2CallDevToolsProtocolMethodCompletedHandler,
            [&w, done](HRESULT result, LPCWSTR answer) -> HRESULT {
              if (w.closed) return S_OK;
              if (FAILED(result)) report_grant_refused(devtools_failure(win32::kLoopbackGrantMethod, result, answer));
              done();
              return S_OK;
            })
            .Get());
    if (FAILED(called)) {
      report_grant_refused(com_error(win32::kLoopbackGrantMethod, called).message);
      done();
    }
  };
  auto unnamed = [](const std::string& why) {
    platform::write_stderr("the web view did not name the page's browser context (" + why +
                           "); the grant to reach the sidecar goes to its default context\n");
  };
  const HRESULT asked = w.view->CallDevToolsProtocolMethod(
      widen(win32::kContextQuestionMethod).c_str(), widen(win32::kContextQuestionParams).c_str(),
      handler<ICoreWebView2CallDevToolsProtocolMethodCompletedHandler>(
          IID_ICoreWebView2CallDevToolsProtocolMethodCompletedHandler,
          [&w, send_grant, unnamed](HRESULT result, LPCWSTR answer) -> HRESULT {
            if (w.closed) return S_OK;
            std::optional<std::string> context;
            if (SUCCEEDED(result)) context = win32::browser_context_of(answer ? narrow(answer) : std::string());
            if (!context) {
              unnamed(FAILED(result) ? devtools_failure(win32::kContextQuestionMethod, result, answer)
                                     : "its answer named none: " + (answer ? narrow(answer) : std::string()));
            }
            send_grant(context.value_or(""));
            return S_OK;
          })
          .Get());
  if (FAILED(asked)) {
    unnamed(com_error(win32::kContextQuestionMethod, asked).message);
    send_grant("");
  }
}

// The page's first document loads only once the web view has confirmed all
// it needs: the bridge first, then the plug-ins' scripts, which use it (all
// before the page's own scripts), and the loopback grant. The web view
// confirms each later, on this thread; a document started before then could
// lack the bridge.
void prepare_first_document(Backend& b, WebViewWindow& w) {
  ICoreWebView2* view = w.view.Get();
  std::vector<std::string> scripts{win32::local_top_frame_only(
      shell::bridge_script(win32::kPostMessage, b.app.config().with_global_bridge, b.host.page_token), kLocalOrigin)};
  for (const auto& plugin : b.app.plugins()) scripts.push_back(plugin->page_start_script());
  std::erase_if(scripts, [](const std::string& script) { return script.empty(); });

  auto pending = std::make_shared<std::size_t>(scripts.size() + 1);
  auto confirmed = [&b, &w, pending] {
    if (--*pending == 0) navigate(b, w);
  };
  for (const auto& script : scripts) {
    const HRESULT hr = view->AddScriptToExecuteOnDocumentCreated(
        widen(script).c_str(),
        handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
            IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
            [&w, confirmed](HRESULT result, LPCWSTR) -> HRESULT {
              if (w.closed) return S_OK;
              require(result, "AddScriptToExecuteOnDocumentCreated");
              confirmed();
              return S_OK;
            })
            .Get());
    require(hr, "AddScriptToExecuteOnDocumentCreated");
  }
  grant_loopback(w, confirmed);
}

void on_controller_created(Backend& b, WebViewWindow& w, ICoreWebView2Controller* controller) {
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

  if (auto err = win32::watch_web_view(b.host, w)) setup_failed(*err);
  win32::fit_web_view(w);
  controller->put_IsVisible(TRUE);
  if (s.focus) controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
  prepare_first_document(b, w);
}

void on_environment_created(Backend& b, ICoreWebView2Environment* environment) {
  b.host.environment = environment;
  for (auto& window : b.windows) {
    WebViewWindow* w = window.get();
    if (w->closed) continue;
    const HRESULT hr = environment->CreateCoreWebView2Controller(
        w->hwnd, handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
                     IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                     [&b, w](HRESULT result, ICoreWebView2Controller* controller) -> HRESULT {
                       if (w->closed) return S_OK;
                       if (FAILED(result) || !controller) {
                         setup_failed(com_error("CreateCoreWebView2Controller", FAILED(result) ? result : E_POINTER));
                       }
                       on_controller_created(b, *w, controller);
                       return S_OK;
                     })
                     .Get());
    require(hr, "CreateCoreWebView2Controller");
  }
}

// The web view's profile, local storage included, under the per-user local
// application data of the identifier, so that it survives a restart.
Result<std::filesystem::path> profile_folder(const ApplicationConfig& config) {
  PWSTR folder = nullptr;
  const HRESULT hr = SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &folder);
  if (FAILED(hr)) {
    if (folder) CoTaskMemFree(folder);
    return Error{"the local application-data folder cannot be resolved: " + win32::describe_hresult(hr)};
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
    auto window = std::make_unique<WebViewWindow>();
    window->settings = &settings;
    if (auto err = win32::create_window(*window, b.app.config().default_window_icon)) setup_failed(*err);
    b.window_system.add_window(settings, window->hwnd);
    b.windows.push_back(std::move(window));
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
            if (closing(b)) return S_OK;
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

  if (auto err = win32::register_window_class()) return *err;

  // Lives as long as the process: the event loop never hands it back.
  auto* backend = new Backend(app, setup, loader.value());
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
