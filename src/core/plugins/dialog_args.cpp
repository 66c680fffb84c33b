/*
 * Turns the JSON arguments of the dialog commands into the option records of dialog_args.h. Each
 * public parser runs its work inside parse, which catches the BadArgument thrown by any helper and
 * turns it into an Error naming the command, so the first bad field stops the whole parse. field
 * hands out a shared null value for a missing key, which lets optional_text and optional_flag
 * treat absent and null alike. Open and save read a nested `options` object through options_of,
 * while message arguments sit at the top level.
 */
#include "dialog_args.h"

#include <stdexcept>

namespace dovra::plugins {
namespace {

using nlohmann::json;

// Thrown inside the parsers only; turned into the call's error text.
struct BadArgument : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Returns a reference to one static null value when the key is missing, so callers can test
// is_null without a copy; a value that is not an object has no keys and gives the same null.
const json& field(const json& object, const char* name) {
  static const json absent;
  auto it = object.find(name);
  return it == object.end() ? absent : *it;
}

// Absent and null both mean "not given".
std::optional<std::string> optional_text(const json& object, const char* name, const std::string& where) {
  const json& v = field(object, name);
  if (v.is_null()) return std::nullopt;
  // `where` is the field's path prefix in the message: where "options." and name "title" give
  // "`options.title` must be a text".
  if (!v.is_string()) throw BadArgument("`" + where + name + "` must be a text");
  return v.get<std::string>();
}

bool optional_flag(const json& object, const char* name, const std::string& where) {
  const json& v = field(object, name);
  // A missing or null flag is false, which matches the defaults in OpenDialogOptions.
  if (v.is_null()) return false;
  if (!v.is_boolean()) throw BadArgument("`" + where + name + "` must be a boolean");
  return v.get<bool>();
}

// The command's `options` object; absent or null gives the defaults.
const json& options_of(const json& args) {
  static const json empty = json::object();
  // A null argument value is accepted and gives the default options, as does a missing or null
  // `options` key.
  if (!args.is_object() && !args.is_null()) throw BadArgument("the arguments must be an object");
  const json& options = args.is_object() ? field(args, "options") : empty;
  if (options.is_null()) return empty;
  if (!options.is_object()) throw BadArgument("`options` must be an object");
  return options;
}

std::vector<DialogFilter> filters_of(const json& options) {
  std::vector<DialogFilter> filters;
  const json& list = field(options, "filters");
  if (list.is_null()) return filters;
  if (!list.is_array()) throw BadArgument("`options.filters` must be a list");
  for (const auto& entry : list) {
    if (!entry.is_object()) throw BadArgument("each of `options.filters` must be an object");
    DialogFilter filter;
    // A filter may omit its name, which then becomes empty text, but its extensions must be given
    // as an array; an empty array passes.
    filter.name = optional_text(entry, "name", "options.filters[].").value_or("");
    const json& extensions = field(entry, "extensions");
    if (!extensions.is_array()) throw BadArgument("`options.filters[].extensions` must be a list of texts");
    for (const auto& ext : extensions) {
      if (!ext.is_string()) throw BadArgument("`options.filters[].extensions` must be a list of texts");
      filter.extensions.push_back(ext.get<std::string>());
    }
    filters.push_back(std::move(filter));
  }
  return filters;
}

// The options open and save share.
template <class Options>
Options file_dialog_options(const json& o) {
  Options result;
  result.title = optional_text(o, "title", "options.");
  result.default_path = optional_text(o, "defaultPath", "options.");
  result.filters = filters_of(o);
  return result;
}

// Only BadArgument is caught; other exceptions pass through. For example, a bad `kind` gives
// "invalid arguments for plugin:dialog|message: `kind` must be ...".
template <class T, class Parse>
Result<T> parse(const char* command, Parse&& parse_fn) {
  try {
    return parse_fn();
  } catch (const BadArgument& e) {
    return Error{std::string("invalid arguments for ") + command + ": " + e.what()};
  }
}

}  // namespace

Result<OpenDialogOptions> parse_open_dialog_args(const json& args) {
  return parse<OpenDialogOptions>("plugin:dialog|open", [&] {
    const json& o = options_of(args);
    auto result = file_dialog_options<OpenDialogOptions>(o);
    // The flags are read after the shared fields, so a bad title is reported before a bad flag.
    result.directory = optional_flag(o, "directory", "options.");
    result.multiple = optional_flag(o, "multiple", "options.");
    return result;
  });
}

Result<SaveDialogOptions> parse_save_dialog_args(const json& args) {
  return parse<SaveDialogOptions>("plugin:dialog|save", [&] {
    return file_dialog_options<SaveDialogOptions>(options_of(args));
  });
}

Result<MessageDialogOptions> parse_message_dialog_args(const json& args) {
  return parse<MessageDialogOptions>("plugin:dialog|message", [&] {
    // Unlike open and save, a null argument is refused here, since `message` is required and sits
    // at the top level.
    if (!args.is_object()) throw BadArgument("the arguments must be an object");
    MessageDialogOptions result;
    // A missing or null message gives nullopt and is refused below; an empty text passes.
    auto message = optional_text(args, "message", "");
    if (!message) throw BadArgument("`message` must be a text");
    result.message = *message;
    result.title = optional_text(args, "title", "");
    // Without `kind` the record keeps its default Info.
    if (auto kind = optional_text(args, "kind", "")) {
      if (*kind == "info") result.kind = MessageKind::Info;
      else if (*kind == "warning") result.kind = MessageKind::Warning;
      else if (*kind == "error") result.kind = MessageKind::Error;
      else throw BadArgument("`kind` must be \"info\", \"warning\" or \"error\"");
    }
    const json& buttons = field(args, "buttons");
    if (buttons.is_string()) {
      const auto name = buttons.get<std::string>();
      if (name == "Ok") result.buttons = MessageButtons::Ok;
      else if (name == "OkCancel") result.buttons = MessageButtons::OkCancel;
      else if (name == "YesNo") result.buttons = MessageButtons::YesNo;
      else throw BadArgument("`buttons` must be \"Ok\", \"OkCancel\", \"YesNo\" or an object of labels");
    } else if (buttons.is_object()) {
      result.ok_label = optional_text(buttons, "ok", "buttons.");
      result.cancel_label = optional_text(buttons, "cancel", "buttons.");
      // With custom labels, giving `cancel` means two buttons: {ok:"Save", cancel:"Discard"} gives
      // OkCancel, while {ok:"Fine"} alone gives Ok. YesNo can only be chosen by name.
      result.buttons = result.cancel_label ? MessageButtons::OkCancel : MessageButtons::Ok;
    } else if (!buttons.is_null()) {
      // Numbers, lists and booleans are refused; null or a missing key keeps the default Ok.
      throw BadArgument("`buttons` must be \"Ok\", \"OkCancel\", \"YesNo\" or an object of labels");
    }
    return result;
  });
}

}  // namespace dovra::plugins
