/*
 * Keeps one entry per window registered through add_window, mapping the window's label to its GTK
 * window, web view and two flags that GTK cannot report. Other methods look windows up by label
 * through find, a linear scan in which the first match wins. Dialogs are modal and use the
 * labelled window as their parent, or have none when the label is unknown. A heap record carries
 * the done callback to the dialog's "response" handler, which takes ownership of it, tears the
 * dialog down and only then calls done. window_info reads size, position and state from GTK each
 * time it is called and reports them in device pixels.
 */
#include "platform/gtk/gtk_window_system.hpp"

#include <filesystem>
#include <memory>
#include <system_error>

namespace dovra::platform {

namespace {

using nlohmann::json;

// Takes ownership of a GLib string and frees it; null yields an empty string.
std::string take_string(gchar* text) {
  std::string out = text ? text : "";
  g_free(text);
  return out;
}

void add_filters(GtkFileChooser* chooser, const std::vector<plugins::DialogFilter>& filters) {
  for (const auto& f : filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    for (const auto& ext : f.extensions) {
      // The temporary built by "*." + ext lives until the end of the full expression, so its c_str
      // stays valid during the call: "png" becomes "*.png", and "*" is kept bare.
      gtk_file_filter_add_pattern(filter, ext == "*" ? "*" : ("*." + ext).c_str());
    }
    gtk_file_chooser_add_filter(chooser, filter);
  }
}

// Starts the chooser in the default path: inside it when it is a folder,
// else in its folder with the file preselected (open) or named (save).
void apply_default_path(GtkFileChooser* chooser, const std::optional<std::string>& default_path, bool save) {
  // An absent or empty path leaves the chooser at GTK's own starting folder.
  if (!default_path || default_path->empty()) return;
  namespace fs = std::filesystem;
  // The error_code overloads turn a filesystem error, such as a denied permission, into a false
  // answer instead of an exception.
  std::error_code ec;
  const fs::path p(*default_path);
  if (fs::is_directory(p, ec)) {
    gtk_file_chooser_set_current_folder(chooser, p.c_str());
    return;
  }
  // For "/home/u/notes.txt" the chooser starts in "/home/u"; a bare "notes.txt" has no parent
  // path, so the folder is left alone.
  if (p.has_parent_path() && fs::is_directory(p.parent_path(), ec)) {
    gtk_file_chooser_set_current_folder(chooser, p.parent_path().c_str());
  }
  // A save names the file even if it does not exist yet, for example "out.csv" from
  // "/tmp/out.csv"; an open preselects the file only if it exists.
  if (save && p.has_filename()) {
    gtk_file_chooser_set_current_name(chooser, p.filename().c_str());
  } else if (fs::exists(p, ec)) {
    gtk_file_chooser_set_filename(chooser, p.c_str());
  }
}

// Freed only by on_chooser_response; multiple decides whether the answer is an array or a single
// string.
struct ChooserCall {
  bool multiple;
  std::function<void(Result<json>)> done;
};

void on_chooser_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<ChooserCall> call(static_cast<ChooserCall*>(data));
  // Stays JSON null on cancel or close, and also when a single pick returns no filename.
  json answer = nullptr;
  if (response == GTK_RESPONSE_ACCEPT) {
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    if (call->multiple) {
      answer = json::array();
      GSList* names = gtk_file_chooser_get_filenames(chooser);
      // take_string frees each name, so only the list cells are left for g_slist_free.
      for (GSList* n = names; n; n = n->next) answer.push_back(take_string(static_cast<gchar*>(n->data)));
      g_slist_free(names);
    } else if (gchar* name = gtk_file_chooser_get_filename(chooser)) {
      answer = take_string(name);
    }
  }
  // Destroy, then drop the reference returned by gtk_file_chooser_native_new; done runs after the
  // dialog is gone.
  gtk_native_dialog_destroy(dialog);
  g_object_unref(dialog);
  call->done(std::move(answer));
}

void show_chooser(GtkFileChooserNative* native, bool multiple, std::function<void(Result<json>)> done) {
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
  auto* call = new ChooserCall{multiple, std::move(done)};
  g_signal_connect(native, "response", G_CALLBACK(on_chooser_response), call);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
}

struct MessageCall {
  std::function<void(Result<bool>)> done;
};

void on_message_response(GtkDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<MessageCall> call(static_cast<MessageCall*>(data));
  gtk_widget_destroy(GTK_WIDGET(dialog));
  // Only OK and Yes count as true; Cancel, No and closing the dialog give false.
  call->done(response == GTK_RESPONSE_OK || response == GTK_RESPONSE_YES);
}

}  // namespace

void GtkWindowSystem::add_window(const WindowSettings& s, GtkWindow* window, WebKitWebView* view) {
  // No duplicate check: because find returns the first match, a later window with the same label
  // is never found.
  windows_.push_back(Entry{s.label, s.maximizable, s.minimizable, window, view});
}

const GtkWindowSystem::Entry* GtkWindowSystem::find(std::string_view label) const {
  for (const auto& e : windows_) {
    if (e.label == label) return &e;
  }
  return nullptr;
}

// Null for an unknown label, so the dialog opens without a transient parent.
GtkWindow* GtkWindowSystem::parent_of(std::string_view label) const {
  const Entry* e = find(label);
  return e ? e->window : nullptr;
}

void GtkWindowSystem::post(std::function<void()> fn) {
  // With a null context this targets the default main context. If the calling thread owns or can
  // acquire it, GLib runs fn before post returns; otherwise it is queued. The destroy notify
  // deletes the heap copy either way.
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(fn)), [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

void GtkWindowSystem::open_dialog(std::string_view label, const plugins::OpenDialogOptions& o,
                                  std::function<void(Result<json>)> done) {
  const std::string title = o.title.value_or(o.directory ? "Choose a folder" : "Open");
  GtkFileChooserNative* native = gtk_file_chooser_native_new(
      title.c_str(), parent_of(label),
      o.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
  gtk_file_chooser_set_select_multiple(chooser, o.multiple);
  // Folder picks get no filters.
  if (!o.directory) add_filters(chooser, o.filters);
  apply_default_path(chooser, o.default_path, false);
  show_chooser(native, o.multiple, std::move(done));
}

void GtkWindowSystem::save_dialog(std::string_view label, const plugins::SaveDialogOptions& o,
                                  std::function<void(Result<json>)> done) {
  const std::string title = o.title.value_or("Save");
  GtkFileChooserNative* native = gtk_file_chooser_native_new(title.c_str(), parent_of(label),
                                                             GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
  // The chooser asks before it replaces an existing file.
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  add_filters(chooser, o.filters);
  apply_default_path(chooser, o.default_path, true);
  show_chooser(native, false, std::move(done));
}

void GtkWindowSystem::message_dialog(std::string_view label, const plugins::MessageDialogOptions& o,
                                     std::function<void(Result<bool>)> done) {
  // Any kind other than Warning or Error shows as information.
  const GtkMessageType type = o.kind == plugins::MessageKind::Warning ? GTK_MESSAGE_WARNING
                              : o.kind == plugins::MessageKind::Error ? GTK_MESSAGE_ERROR
                                                                      : GTK_MESSAGE_INFO;
  // Either custom label switches to custom buttons and ignores o.buttons. OK is always added and
  // Cancel only when cancel_label is set. For example, cancel_label "Discard" alone gives
  // "Discard" plus "OK".
  const bool own_labels = o.ok_label || o.cancel_label;
  const GtkButtonsType buttons = own_labels                                      ? GTK_BUTTONS_NONE
                                 : o.buttons == plugins::MessageButtons::OkCancel ? GTK_BUTTONS_OK_CANCEL
                                 : o.buttons == plugins::MessageButtons::YesNo    ? GTK_BUTTONS_YES_NO
                                                                                  : GTK_BUTTONS_OK;
  // The message goes through "%s", so any '%' in it is shown literally.
  GtkWidget* dialog = gtk_message_dialog_new(parent_of(label), GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                             type, buttons, "%s", o.message.c_str());
  if (own_labels) {
    if (o.cancel_label) gtk_dialog_add_button(GTK_DIALOG(dialog), o.cancel_label->c_str(), GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(dialog), o.ok_label.value_or("OK").c_str(), GTK_RESPONSE_OK);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  }
  // Falls back to the name given to the constructor.
  gtk_window_set_title(GTK_WINDOW(dialog), o.title.value_or(app_name_).c_str());
  auto* call = new MessageCall{std::move(done)};
  g_signal_connect(dialog, "response", G_CALLBACK(on_message_response), call);
  gtk_window_present(GTK_WINDOW(dialog));
}

void GtkWindowSystem::open_with_default_handler(const std::string& url, std::function<void(Status)> done) {
  // The address is one argument of the desktop's opener; no shell sees it.
  // Starting the opener neither waits for it nor runs the main loop, so it
  // may start from inside the web view's signal.
  gchar* argv[] = {const_cast<gchar*>("xdg-open"), const_cast<gchar*>(url.c_str()), nullptr};
  GError* error = nullptr;
  // Stdin and stdout go to /dev/null; stderr is inherited.
  const auto flags = GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDIN_FROM_DEV_NULL | G_SPAWN_STDOUT_TO_DEV_NULL);
  if (!g_spawn_async(nullptr, argv, nullptr, flags, nullptr, nullptr, nullptr, &error)) {
    Error e{"cannot open " + url + ": " + (error ? error->message : "xdg-open failed")};
    if (error) g_error_free(error);
    return done(std::move(e));
  }
  // Success means only that the opener started; a later failure of xdg-open does not reach done.
  done({});
}

Result<shell::WindowInfo> GtkWindowSystem::window_info(std::string_view label) {
  const Entry* e = find(label);
  if (!e) return Error{"window not found: " + std::string(label)};
  GtkWindow* w = e->window;
  shell::WindowInfo info;
  info.title = gtk_window_get_title(w) ? gtk_window_get_title(w) : "";
  // GTK sizes are in logical units; at scale 2 an 800x600 window reports 1600x1200.
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(w));
  info.scale_factor = scale;
  int width = 0, height = 0;
  gtk_window_get_size(w, &width, &height);
  info.inner_width = width * scale;
  info.inner_height = height * scale;
  // Outer equals inner until the window has a GdkWindow, and in that case positions and state
  // flags keep their defaults.
  info.outer_width = info.inner_width;
  info.outer_height = info.inner_height;
  if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w))) {
    int x = 0, y = 0;
    gdk_window_get_origin(gdk, &x, &y);
    info.inner_x = x * scale;
    info.inner_y = y * scale;
    GdkRectangle frame{};
    gdk_window_get_frame_extents(gdk, &frame);
    info.outer_x = frame.x * scale;
    info.outer_y = frame.y * scale;
    info.outer_width = frame.width * scale;
    info.outer_height = frame.height * scale;
    const GdkWindowState state = gdk_window_get_state(gdk);
    info.focused = state & GDK_WINDOW_STATE_FOCUSED;
    info.maximized = state & GDK_WINDOW_STATE_MAXIMIZED;
    info.minimized = state & GDK_WINDOW_STATE_ICONIFIED;
    info.fullscreen = state & GDK_WINDOW_STATE_FULLSCREEN;
    info.always_on_top = state & GDK_WINDOW_STATE_ABOVE;
  }
  info.visible = gtk_widget_get_visible(GTK_WIDGET(w));
  info.decorated = gtk_window_get_decorated(w);
  info.resizable = gtk_window_get_resizable(w);
  info.closable = gtk_window_get_deletable(w);
  info.maximizable = e->maximizable;
  info.minimizable = e->minimizable;
  info.enabled = gtk_widget_get_sensitive(GTK_WIDGET(w));
  gboolean dark = FALSE;
  // Read from the global GTK settings, so every window reports the same theme.
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
  info.theme = dark ? "dark" : "light";
  return info;
}

std::vector<std::string> GtkWindowSystem::window_labels() {
  std::vector<std::string> labels;
  // In registration order, duplicates included.
  for (const auto& e : windows_) labels.push_back(e.label);
  return labels;
}

void GtkWindowSystem::evaluate_script(std::string_view label, const std::string& script) {
  // An unknown label is ignored; with no callback, the script's result and errors are discarded.
  if (const Entry* e = find(label)) {
    webkit_web_view_evaluate_javascript(e->view, script.c_str(), gssize(script.size()), nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
  }
}

}  // namespace dovra::platform
