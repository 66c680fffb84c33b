#include "platform/win32/webview_events.hpp"

#include <shlwapi.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/embedded/resolver.hpp"
#include "platform/win32/com_handler.hpp"
#include "platform/win32/webview_plumbing.hpp"
#include "shell/bridge.hpp"
#include "shell/navigation.hpp"

namespace dovra::platform::win32 {

namespace {

HRESULT serve_local_origin(WebViewHost& host, ICoreWebView2WebResourceRequestedEventArgs* args) {
  // Every request here gets an answer, one the host cannot read a 404: left
  // unanswered it would go to the network, where *.localhost is this
  // computer's own port 80.
  std::optional<ServedFile> served;
  ComPtr<ICoreWebView2WebResourceRequest> request;
  LPWSTR uri = nullptr;
  if (SUCCEEDED(args->get_Request(&request)) && request && SUCCEEDED(request->get_Uri(&uri))) {
    if (const auto path = local_request_path(take_text(uri), kLocalOrigin)) {
      served = resolve_request(host.app.config().assets, *path);
    }
  }
  const std::vector<std::uint8_t> empty;
  const std::vector<std::uint8_t>& bytes = served ? served->bytes : empty;
  // The stream holds its own copy of the bytes.
  ComPtr<IStream> stream;
  stream.Attach(SHCreateMemStream(bytes.data(), UINT(bytes.size())));
  if (!stream) return E_OUTOFMEMORY;
  const std::wstring headers = widen(response_headers(served ? served->content_type : "text/plain"));
  ComPtr<ICoreWebView2WebResourceResponse> response;
  const HRESULT hr = host.environment->CreateWebResourceResponse(stream.Get(), served ? 200 : 404,
                                                                 served ? L"OK" : L"Not Found", headers.c_str(),
                                                                 &response);
  if (FAILED(hr)) return hr;
  return args->put_Response(response.Get());
}

// Hands one page message to the bridge and its one answer back on `send`,
// from the event-loop thread, while the document that asked is still there.
void handle_page_message(WebViewHost& host, WebViewWindow& w, ICoreWebView2WebMessageReceivedEventArgs* args,
                         bool top_frame, std::function<void(const std::wstring&)> send) {
  LPWSTR text = nullptr;
  // Anything but a string is not the bridge's.
  if (FAILED(args->TryGetWebMessageAsString(&text))) return;
  auto call = parse_bridge_call(take_text(text));
  if (!call) return;
  LPWSTR source = nullptr;
  args->get_Source(&source);
  const std::string page_url = take_text(source);
  Win32WindowSystem* windows = &host.windows;
  WebViewWindow* window = &w;
  const std::uint64_t document = w.document;
  const std::string message = std::move(call->message);
  auto asked = std::make_shared<BridgeCall>(std::move(*call));
  auto deliver = std::make_shared<std::function<void(const std::wstring&)>>(std::move(send));
  // A sub-frame's message never carries the top page's token, whatever its
  // origin: the bridge script runs in local top-level documents only.
  shell::handle_bridge_message(
      host.app, w.settings->label, page_url, top_frame ? host.page_token : "", message,
      [windows, window, document, asked, deliver](Result<nlohmann::json> result) {
        auto answer = std::make_shared<std::wstring>(widen(answer_envelope(*asked, shell::answer_text(result))));
        windows->post([window, document, deliver, answer] {
          // A reload while the call ran (a dialog was open, say): the
          // document that asked is gone, and the next one did not ask.
          if (window->closed || window->document != document) return;
          (*deliver)(*answer);
        });
      });
}

std::string frame_name(ICoreWebView2Frame* frame) {
  LPWSTR name = nullptr;
  return SUCCEEDED(frame->get_Name(&name)) ? take_text(name) : std::string();
}

HRESULT on_frame_created(WebViewHost& host, WebViewWindow& w, ICoreWebView2FrameCreatedEventArgs* args);

// Follows a sub-frame for as long as it lives: its name and where it goes
// tell a new-window request from it apart from one of the top document.
// Its own frames are followed too where the web view reports them.
void watch_frame(WebViewHost& host, WebViewWindow& w, ICoreWebView2Frame* frame) {
  auto seen = std::make_shared<SeenFrame>(SeenFrame{frame_name(frame), {}});
  w.frames.push_back(seen);
  EventRegistrationToken token;
  frame->add_NameChanged(handler<ICoreWebView2FrameNameChangedEventHandler>(
                             IID_ICoreWebView2FrameNameChangedEventHandler,
                             [seen](ICoreWebView2Frame* sender, IUnknown*) -> HRESULT {
                               seen->name = frame_name(sender);
                               return S_OK;
                             })
                             .Get(),
                         &token);
  frame->add_Destroyed(handler<ICoreWebView2FrameDestroyedEventHandler>(
                           IID_ICoreWebView2FrameDestroyedEventHandler,
                           [&w, seen](ICoreWebView2Frame*, IUnknown*) -> HRESULT {
                             std::erase(w.frames, seen);
                             return S_OK;
                           })
                           .Get(),
                       &token);

  ComPtr<ICoreWebView2Frame7> frame7;
  if (SUCCEEDED(frame->QueryInterface(IID_ICoreWebView2Frame7, reinterpret_cast<void**>(frame7.GetAddressOf())))) {
    frame7->add_FrameCreated(handler<ICoreWebView2FrameChildFrameCreatedEventHandler>(
                                 IID_ICoreWebView2FrameChildFrameCreatedEventHandler,
                                 [&host, &w](ICoreWebView2Frame*, ICoreWebView2FrameCreatedEventArgs* args) {
                                   return on_frame_created(host, w, args);
                                 })
                                 .Get(),
                             &token);
  }

  ComPtr<ICoreWebView2Frame2> frame2;
  if (FAILED(frame->QueryInterface(IID_ICoreWebView2Frame2, reinterpret_cast<void**>(frame2.GetAddressOf())))) return;
  frame2->add_NavigationStarting(
      handler<ICoreWebView2FrameNavigationStartingEventHandler>(
          IID_ICoreWebView2FrameNavigationStartingEventHandler,
          [seen](ICoreWebView2Frame*, ICoreWebView2NavigationStartingEventArgs* args) -> HRESULT {
            LPWSTR uri = nullptr;
            if (SUCCEEDED(args->get_Uri(&uri))) seen->address = take_text(uri);
            return S_OK;
          })
          .Get(),
      &token);
  frame2->add_WebMessageReceived(
      handler<ICoreWebView2FrameWebMessageReceivedEventHandler>(
          IID_ICoreWebView2FrameWebMessageReceivedEventHandler,
          [&host, &w](ICoreWebView2Frame* sender, ICoreWebView2WebMessageReceivedEventArgs* args) -> HRESULT {
            ComPtr<ICoreWebView2Frame2> target;
            if (FAILED(sender->QueryInterface(IID_ICoreWebView2Frame2,
                                              reinterpret_cast<void**>(target.GetAddressOf())))) {
              return S_OK;
            }
            handle_page_message(host, w, args, false,
                                [target](const std::wstring& answer) { target->PostWebMessageAsJson(answer.c_str()); });
            return S_OK;
          })
          .Get(),
      &token);
}

// A frame the web view reports, of the page or of one of its frames.
HRESULT on_frame_created(WebViewHost& host, WebViewWindow& w, ICoreWebView2FrameCreatedEventArgs* args) {
  ComPtr<ICoreWebView2Frame> frame;
  if (SUCCEEDED(args->get_Frame(&frame)) && frame) watch_frame(host, w, frame.Get());
  return S_OK;
}

// The frame that asked for a new window, as the web view tells it: its
// address and name, and its kind only where the web view knows it, which
// for this event it does not (the kind stays unknown).
struct SourceFrame {
  bool told = false;
  std::string address, name;
  FrameKind kind = FrameKind::Unknown;
};

SourceFrame source_frame(ICoreWebView2NewWindowRequestedEventArgs* args) {
  SourceFrame out;
  ComPtr<ICoreWebView2NewWindowRequestedEventArgs3> args3;
  ComPtr<ICoreWebView2FrameInfo> frame;
  LPWSTR text = nullptr;
  if (FAILED(args->QueryInterface(IID_ICoreWebView2NewWindowRequestedEventArgs3,
                                  reinterpret_cast<void**>(args3.GetAddressOf()))) ||
      FAILED(args3->get_OriginalSourceFrameInfo(&frame)) || !frame || FAILED(frame->get_Source(&text))) {
    return out;
  }
  out.told = true;
  out.address = take_text(text);
  if (SUCCEEDED(frame->get_Name(&text))) out.name = take_text(text);
  ComPtr<ICoreWebView2FrameInfo2> frame2;
  COREWEBVIEW2_FRAME_KIND kind = COREWEBVIEW2_FRAME_KIND_UNKNOWN;
  if (SUCCEEDED(frame->QueryInterface(IID_ICoreWebView2FrameInfo2, reinterpret_cast<void**>(frame2.GetAddressOf()))) &&
      SUCCEEDED(frame2->get_FrameKind(&kind)) && kind != COREWEBVIEW2_FRAME_KIND_UNKNOWN) {
    out.kind = kind == COREWEBVIEW2_FRAME_KIND_MAIN_FRAME ? FrameKind::Top : FrameKind::Sub;
  }
  return out;
}

// Called for every window the page asks for: the shell never opens a second
// browser window, and hands on only what the access control would let the
// page open itself. A runtime that does not name the asking frame opens
// nothing.
void on_new_window(WebViewHost& host, const WebViewWindow& w, ICoreWebView2NewWindowRequestedEventArgs* args) {
  args->put_Handled(TRUE);
  LPWSTR uri = nullptr;
  args->get_Uri(&uri);
  const std::string address = take_text(uri);
  BOOL user = FALSE;
  args->get_IsUserInitiated(&user);
  const SourceFrame source = source_frame(args);
  const bool top = source.told && from_top_document(source.kind, source.address, source.name, w.frames);
  shell::open_outside(host.windows, shell::decide_new_window(address, kLocalOrigin, user, source.address, top));
}

// The window's document stays on the local origin (sub-frames navigate on
// their own events, which the shell leaves alone).
void on_navigation_starting(WebViewHost& host, ICoreWebView2NavigationStartingEventArgs* args) {
  LPWSTR uri = nullptr;
  args->get_Uri(&uri);
  BOOL user = FALSE;
  args->get_IsUserInitiated(&user);
  const auto decision = shell::decide_top_navigation(take_text(uri), kLocalOrigin, user);
  if (decision.action == shell::Navigation::Action::Allow) return;
  args->put_Cancel(TRUE);
  shell::open_outside(host.windows, decision);
}

}  // namespace

Status watch_web_view(WebViewHost& host, WebViewWindow& w) {
  ICoreWebView2* view = w.view.Get();
  EventRegistrationToken token;
  const std::wstring filter = widen(std::string(kLocalOrigin) + "/*");
  if (HRESULT hr = view->AddWebResourceRequestedFilter(filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
      FAILED(hr)) {
    return com_error("AddWebResourceRequestedFilter", hr);
  }
  HRESULT added = view->add_WebResourceRequested(
      handler<ICoreWebView2WebResourceRequestedEventHandler>(
          IID_ICoreWebView2WebResourceRequestedEventHandler,
          [&host](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
            return serve_local_origin(host, args);
          })
          .Get(),
      &token);
  if (FAILED(added)) return com_error("ICoreWebView2::add_WebResourceRequested", added);

  // Messages of the top-level document. Its address is the caller's origin:
  // the web view reports the source of each message with the message.
  added = view->add_WebMessageReceived(
      handler<ICoreWebView2WebMessageReceivedEventHandler>(
          IID_ICoreWebView2WebMessageReceivedEventHandler,
          [&host, &w](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) -> HRESULT {
            ICoreWebView2* target = w.view.Get();
            handle_page_message(host, w, args, true,
                                [target](const std::wstring& answer) { target->PostWebMessageAsJson(answer.c_str()); });
            return S_OK;
          })
          .Get(),
      &token);
  if (FAILED(added)) return com_error("ICoreWebView2::add_WebMessageReceived", added);

  // Sub-frames reach the host only through their own channel, and are
  // answered on it with a refusal.
  ComPtr<ICoreWebView2_4> view4;
  if (SUCCEEDED(view->QueryInterface(IID_ICoreWebView2_4, reinterpret_cast<void**>(view4.GetAddressOf())))) {
    added = view4->add_FrameCreated(
        handler<ICoreWebView2FrameCreatedEventHandler>(
            IID_ICoreWebView2FrameCreatedEventHandler,
            [&host, &w](ICoreWebView2*, ICoreWebView2FrameCreatedEventArgs* args) {
              return on_frame_created(host, w, args);
            })
            .Get(),
        &token);
    if (FAILED(added)) return com_error("ICoreWebView2_4::add_FrameCreated", added);
  }

  added = view->add_NewWindowRequested(
      handler<ICoreWebView2NewWindowRequestedEventHandler>(
          IID_ICoreWebView2NewWindowRequestedEventHandler,
          [&host, &w](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) -> HRESULT {
            on_new_window(host, w, args);
            return S_OK;
          })
          .Get(),
      &token);
  if (FAILED(added)) return com_error("ICoreWebView2::add_NewWindowRequested", added);

  added = view->add_NavigationStarting(
      handler<ICoreWebView2NavigationStartingEventHandler>(
          IID_ICoreWebView2NavigationStartingEventHandler,
          [&host](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) -> HRESULT {
            on_navigation_starting(host, args);
            return S_OK;
          })
          .Get(),
      &token);
  if (FAILED(added)) return com_error("ICoreWebView2::add_NavigationStarting", added);

  added = view->add_ContentLoading(
      handler<ICoreWebView2ContentLoadingEventHandler>(
          IID_ICoreWebView2ContentLoadingEventHandler,
          [&host, &w](ICoreWebView2*, ICoreWebView2ContentLoadingEventArgs*) -> HRESULT {
            // A new top-level document, without the frames of the one before.
            ++w.document;
            w.frames.clear();
            shell::for_each_plugin(host.app, [&](shell::Plugin& p) { p.on_page_load(host.app, w.settings->label); });
            return S_OK;
          })
          .Get(),
      &token);
  if (FAILED(added)) return com_error("ICoreWebView2::add_ContentLoading", added);
  return {};
}

}  // namespace dovra::platform::win32
