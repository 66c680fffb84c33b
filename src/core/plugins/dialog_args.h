// Arguments of the dialog plug-in's commands, as the page's dialog module
// sends them, parsed into plain records before a native dialog is shown.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "../result.hpp"

namespace dovra::plugins {

struct DialogFilter {
  std::string name;
  std::vector<std::string> extensions;
};

// "plugin:dialog|open": {options: {directory, multiple, title, defaultPath, filters}}.
// Answers the chosen path (a list when `multiple`), or null when cancelled.
struct OpenDialogOptions {
  bool directory = false;
  bool multiple = false;
  std::optional<std::string> title;
  std::optional<std::string> default_path;
  std::vector<DialogFilter> filters;
};

// "plugin:dialog|save": {options: {title, defaultPath, filters}}.
// Answers the chosen path, or null when cancelled.
struct SaveDialogOptions {
  std::optional<std::string> title;
  std::optional<std::string> default_path;
  std::vector<DialogFilter> filters;
};

enum class MessageKind { Info, Warning, Error };
enum class MessageButtons { Ok, OkCancel, YesNo };

// "plugin:dialog|message": {message, title, kind, buttons}. `kind` is "info",
// "warning" or "error"; `buttons` is "Ok", "OkCancel", "YesNo" or an object
// {ok, cancel} of own labels (two buttons when `cancel` is given). Answers
// true when the user chose Ok or Yes, false otherwise.
struct MessageDialogOptions {
  std::string message;
  std::optional<std::string> title;
  MessageKind kind = MessageKind::Info;
  MessageButtons buttons = MessageButtons::Ok;
  std::optional<std::string> ok_label;
  std::optional<std::string> cancel_label;
};

Result<OpenDialogOptions> parse_open_dialog_args(const nlohmann::json& args);
Result<SaveDialogOptions> parse_save_dialog_args(const nlohmann::json& args);
Result<MessageDialogOptions> parse_message_dialog_args(const nlohmann::json& args);

}  // namespace dovra::plugins
