// The shell's event loop, windows and local origin on GTK 3 + WebKitGTK.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/embedded/resolver.hpp"
#include "core/fatal.hpp"
#include "platform/gtk/gtk_window_system.hpp"
#include "shell/app.hpp"
#include "shell/bridge.hpp"
#include "shell/navigation.hpp"

namespace dovra::platform {

namespace {

// The scheme that serves the shell's local origin, and the page addresses
// under it.
constexpr std::string_view kScheme = kGtkLocalOrigin.substr(0, kGtkLocalOrigin.find(':'));
static_assert(kGtkLocalOrigin.substr(kScheme.size()) == "://localhost");
const std::string kSchemeName(kScheme);
const std::string kLocalPages = std::string(kGtkLocalOrigin) + "/*";

// The page's bridge messages arrive under this handler name.
constexpr const char* kBridgeHandler = "dovraBridge";

struct Backend {
  shell::App& app;
  shell::SetupFn setup;
  GtkWindowSystem window_system;
  std::string page_token;
  WebKitWebContext* context = nullptr;
  std::vector<GtkWidget*> windows;
};

// What the shell knows of a window's web view: the label is the window's
// own, never one the page names.
struct WebViewSlot {
  Backend* backend;
  std::string label;
  WebKitWebView* view;
  // Web addresses that a frame set out for, with whether a user's click
  // sent it there, until their answers show which frame they were for.
  std::deque<std::pair<std::string, bool>> web_navigations;
};

// Takes the bridge's transport before any page script runs; postMessage of a
// handler with reply returns a promise of the answer.
constexpr const char* kPostMessage =
    "(function () {"
    " var handlers = window.webkit && window.webkit.messageHandlers;"
    " var handler = handlers && handlers.dovraBridge;"
    " var postMessage = handler && handler.postMessage.bind(handler);"
    " return function (text) {"
    "  if (!postMessage) return Promise.reject('The desktop bridge is not available');"
    "  return postMessage(text);"
    " };"
    "})()";

// One bridge call. The caller's origin is the web view's current page: the
// reply object carries no frame, and messages reach the host in the order
// they were sent, before any later navigation of the view commits. Frames
// other than the top one can reach the transport too; their messages lack
// the page token and count as remote.
gboolean on_bridge_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                           gpointer data) {
  auto* slot = static_cast<WebViewSlot*>(data);
  const char* uri = webkit_web_view_get_uri(slot->view);
  std::string message;
  if (jsc_value_is_string(value)) {
    char* text = jsc_value_to_string(value);
    message = text ? text : "";
    g_free(text);
  }
  webkit_script_message_reply_ref(reply);
  JSCContext* context = JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)));
  GtkWindowSystem* windows = &slot->backend->window_system;
  shell::handle_bridge_message(
      slot->backend->app, slot->label, uri ? uri : "", slot->backend->page_token, message,
      [windows, reply, context](Result<nlohmann::json> result) {
        auto text = std::make_shared<std::string>(shell::answer_text(result));
        windows->post([reply, context, text] {
          JSCValue* answer = jsc_value_new_string(context, text->c_str());
          webkit_script_message_reply_return_value(reply, answer);
          g_object_unref(answer);
          webkit_script_message_reply_unref(reply);
          g_object_unref(context);
        });
      });
  return TRUE;
}

bool is_web_address(std::string_view uri) { return uri.starts_with("http://") || uri.starts_with("https://"); }

// Whether a user's click sent a frame to `uri`; forgets it.
bool take_click(WebViewSlot& slot, std::string_view uri) {
  for (auto it = slot.web_navigations.begin(); it != slot.web_navigations.end(); ++it) {
    if (it->first != uri) continue;
    const bool click = it->second;
    slot.web_navigations.erase(it);
    return click;
  }
  return false;
}

bool refuse(WebViewSlot& slot, WebKitPolicyDecision* decision, const shell::Navigation& navigation) {
  webkit_policy_decision_ignore(decision);
  shell::open_outside(slot.backend->window_system, navigation);
  return TRUE;
}

// The window's document stays on the local origin (shell/navigation.hpp).
// WebKit asks before any frame navigates without telling which frame, so a
// web address is let through until its answer shows whether it would
// replace the window's document. Other addresses (about:, data:, mail or
// telephone) are decided at once: no frame of the app goes there, and in
// the window's document they would leave an empty or error page.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  auto& slot = *static_cast<WebViewSlot*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const std::string uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const bool click = webkit_navigation_action_is_user_gesture(action);
    const auto navigation = shell::decide_top_navigation(uri, kGtkLocalOrigin, click);
    if (navigation.action == shell::Navigation::Action::Allow) return FALSE;
    if (!is_web_address(uri)) return refuse(slot, decision, navigation);
    if (slot.web_navigations.size() == 16) slot.web_navigations.pop_front();
    slot.web_navigations.emplace_back(uri, click);
    return FALSE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    const std::string uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
    const bool click = take_click(slot, uri);
    if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
    const auto navigation = shell::decide_top_navigation(uri, kGtkLocalOrigin, click);
    if (navigation.action == shell::Navigation::Action::Allow) return FALSE;
    return refuse(slot, decision, navigation);
  }
  return FALSE;
}

// A web address the window's document set out for that gave no answer (a
// name that does not resolve, no network): the failure keeps the page as it
// is rather than showing an error page in its place.
gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError*, gpointer data) {
  auto& slot = *static_cast<WebViewSlot*>(data);
  const auto navigation = shell::decide_top_navigation(uri, kGtkLocalOrigin, take_click(slot, uri));
  if (navigation.action == shell::Navigation::Action::Allow) return FALSE;
  shell::open_outside(slot.backend->window_system, navigation);
  return TRUE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  auto* slot = static_cast<WebViewSlot*>(data);
  shell::for_each_plugin(slot->backend->app, [&](shell::Plugin& p) { p.on_page_load(slot->backend->app, slot->label); });
}

void serve_local_origin(WebKitURISchemeRequest* request, gpointer data) {
  auto* backend = static_cast<Backend*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto served = resolve_request(backend->app.config().assets, path ? path : "");
  if (!served) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  auto* body = new std::vector<std::uint8_t>(std::move(served->bytes));
  GBytes* bytes = g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, gint64(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_response_set_content_type(response, served->content_type.c_str());
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

std::string cache_home() {
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && xdg[0] == '/') return xdg;
  if (const char* home = std::getenv("HOME"); home && home[0]) return std::string(home) + "/.cache";
  return {};
}

WebKitWebContext* make_context(Backend& b) {
  // The profile (local storage included) lives under the app's own data
  // folder so that what the page stores survives a restart.
  WebKitWebsiteDataManager* data = nullptr;
  if (auto dir = b.app.resolve_app_data_dir()) {
    const std::string cache = cache_home();
    const std::string cache_dir = cache.empty() ? dir.value().string() + "/cache"
                                                : cache + "/" + b.app.config().identifier;
    data = webkit_website_data_manager_new("base-data-directory", dir.value().c_str(), "base-cache-directory",
                                           cache_dir.c_str(), nullptr);
  }
  WebKitWebContext* context =
      data ? webkit_web_context_new_with_website_data_manager(data) : webkit_web_context_new();
  if (data) g_object_unref(data);

  webkit_web_context_register_uri_scheme(context, kSchemeName.c_str(), serve_local_origin, &b, nullptr);
  // Secure and CORS-enabled, but not local: a local scheme sandboxes the
  // document and the page's history API stops working.
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kSchemeName.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kSchemeName.c_str());
  return context;
}

void on_window_destroyed(GtkWidget*, gpointer) {
  // The application exits with its (one) main window.
  gtk_main_quit();
}

// A drag from another program that carries files or links. The web view would
// open what is dropped in place of the page; drags within the page, and text
// dragged into a field, stay the web view's.
bool is_outside_uri_drag(GdkDragContext* context) {
  if (gtk_drag_get_source_widget(context)) return false;
  for (GList* target = gdk_drag_context_list_targets(context); target; target = target->next) {
    gchar* name = gdk_atom_name(GDK_POINTER_TO_ATOM(target->data));
    const bool uris = g_strcmp0(name, "text/uri-list") == 0 || g_strcmp0(name, "_NETSCAPE_URL") == 0;
    g_free(name);
    if (uris) return true;
  }
  return false;
}

// The shell takes such drags: nothing in the app takes dropped files, so the
// drop is refused and the page stays as it is. The handlers run before the
// web view's own, which never sees the drag.
gboolean on_drag_motion(GtkWidget*, GdkDragContext* context, gint, gint, guint time, gpointer) {
  if (!is_outside_uri_drag(context)) return FALSE;
  gdk_drag_status(context, GdkDragAction(0), time);
  return TRUE;
}

gboolean on_drag_drop(GtkWidget*, GdkDragContext* context, gint, gint, guint time, gpointer) {
  if (!is_outside_uri_drag(context)) return FALSE;
  gtk_drag_finish(context, FALSE, FALSE, time);
  return TRUE;
}

void on_drag_leave(GtkWidget* view, GdkDragContext* context, guint, gpointer) {
  if (is_outside_uri_drag(context)) g_signal_stop_emission_by_name(view, "drag-leave");
}

Status create_window(Backend& b, const WindowSettings& s) {
  GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  if (!widget) return Error{"cannot create the window \"" + s.label + "\""};
  GtkWindow* window = GTK_WINDOW(widget);
  gtk_widget_set_name(widget, s.label.c_str());
  gtk_window_set_title(window, s.title.c_str());
  gtk_window_set_default_size(window, int(s.width), int(s.height));
  gtk_window_set_resizable(window, s.resizable);
  gtk_window_set_decorated(window, s.decorations);
  gtk_window_set_deletable(window, s.closable);
  gtk_window_set_keep_above(window, s.always_on_top);
  gtk_window_set_skip_taskbar_hint(window, s.skip_taskbar);
  gtk_window_set_accept_focus(window, s.focusable);

  GdkGeometry hints{};
  int mask = 0;
  if (s.min_width || s.min_height) {
    hints.min_width = int(s.min_width.value_or(0));
    hints.min_height = int(s.min_height.value_or(0));
    mask |= GDK_HINT_MIN_SIZE;
  }
  if (s.max_width || s.max_height) {
    hints.max_width = s.max_width ? int(*s.max_width) : G_MAXINT16;
    hints.max_height = s.max_height ? int(*s.max_height) : G_MAXINT16;
    mask |= GDK_HINT_MAX_SIZE;
  }
  if (mask) gtk_window_set_geometry_hints(window, nullptr, &hints, GdkWindowHints(mask));
  if (s.center) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  if (s.x && s.y) gtk_window_move(window, int(*s.x), int(*s.y));

  const WindowIcon& icon = b.app.config().default_window_icon;
  if (icon.width > 0 && icon.rgba.size() == std::size_t(icon.width) * icon.height * 4) {
    // Refers to the compiled-in pixels, which live as long as the process.
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, int(icon.width),
                                                 int(icon.height), int(icon.width * 4), nullptr, nullptr);
    gtk_window_set_icon(window, pixbuf);
    g_object_unref(pixbuf);
  }

  // The bridge first, then the plug-ins' scripts, which use it; all in the
  // top frame, before the page's own scripts. The bridge, with the page
  // token, goes into pages of the local origin only.
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  const std::string bridge =
      shell::bridge_script(kPostMessage, b.app.config().with_global_bridge, b.page_token);
  const char* const local_pages[] = {kLocalPages.c_str(), nullptr};
  std::vector<std::pair<std::string, const char* const*>> scripts{{bridge, local_pages}};
  for (const auto& plugin : b.app.plugins()) scripts.emplace_back(plugin->page_start_script(), nullptr);
  for (const auto& [script, allow] : scripts) {
    if (script.empty()) continue;
    WebKitUserScript* user_script =
        webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    webkit_user_content_manager_add_script(content, user_script);
    webkit_user_script_unref(user_script);
  }
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", b.context, "user-content-manager",
                                            content, nullptr));
  // Lives as long as the window, that is until the process ends.
  auto* slot = new WebViewSlot{&b, s.label, WEBKIT_WEB_VIEW(view), {}};
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kBridgeHandler, nullptr);
  g_signal_connect(content, (std::string("script-message-with-reply-received::") + kBridgeHandler).c_str(),
                   G_CALLBACK(on_bridge_message), slot);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), slot);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), slot);
  g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), slot);
  if (s.drag_drop_enabled) {
    g_signal_connect(view, "drag-motion", G_CALLBACK(on_drag_motion), nullptr);
    g_signal_connect(view, "drag-drop", G_CALLBACK(on_drag_drop), nullptr);
    g_signal_connect(view, "drag-leave", G_CALLBACK(on_drag_leave), nullptr);
  }
  g_object_unref(content);
  b.window_system.add_window(s, window, WEBKIT_WEB_VIEW(view));
  WebKitSettings* settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view));
  if (s.devtools) webkit_settings_set_enable_developer_extras(settings, *s.devtools);
  if (s.user_agent) webkit_settings_set_user_agent(settings, s.user_agent->c_str());
  // WebKitGTK binds no zoom keys of its own, so keyboard zoom stays off.

  gtk_container_add(GTK_CONTAINER(widget), view);
  g_signal_connect(widget, "destroy", G_CALLBACK(on_window_destroyed), nullptr);

  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), shell::window_page_url(kGtkLocalOrigin, s).c_str());

  if (s.maximized) gtk_window_maximize(window);
  if (s.fullscreen) gtk_window_fullscreen(window);
  if (s.visible) {
    gtk_widget_show_all(widget);
    if (s.focus) gtk_window_present(window);
  } else {
    gtk_widget_show(view);
  }
  b.windows.push_back(widget);
  return {};
}

gboolean on_event_loop_ready(gpointer data) {
  auto& b = *static_cast<Backend*>(data);
  b.context = make_context(b);
  for (const auto& settings : b.app.config().windows) {
    if (!settings.create) continue;
    if (auto err = create_window(b, settings)) fatal(std::string("Failed to setup app: ") + err->message);
  }
  // Make sure the window is on screen before the setup step blocks the loop.
  gdk_display_sync(gdk_display_get_default());
  if (b.setup) {
    if (auto err = b.setup(b.app)) fatal(std::string("Failed to setup app: ") + err->message);
  }
  return G_SOURCE_REMOVE;
}

}  // namespace

Error run_event_loop(shell::App& app, shell::SetupFn setup) {
  g_set_prgname(app.config().package_info.package_name.c_str());
  g_set_application_name(app.config().product_name.c_str());
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = std::getenv("DISPLAY");
    return Error{std::string("failed to initialize GTK: cannot open display ") + (display ? display : "(unset)")};
  }
  auto* backend = new Backend{app, setup, GtkWindowSystem(app.config().product_name), shell::new_page_token(), nullptr, {}};
  app.set_window_system(&backend->window_system);
  g_idle_add_full(G_PRIORITY_DEFAULT, on_event_loop_ready, backend, nullptr);
  gtk_main();
  // Programs the page started end with the application.
  shell::for_each_plugin(app, [&](shell::Plugin& p) { p.on_exit(app); });
  // The process ends with the event loop; nothing else of the host is cleaned up.
  std::_Exit(0);
}

}  // namespace dovra::platform
