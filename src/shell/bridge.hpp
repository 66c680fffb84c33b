#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/result.hpp"
#include "shell/plugin.hpp"

namespace dovra::shell {

class App;

// The script that puts the bridge's internal global
// `window.__DOVRA_INTERNALS__` on a page (and the public `window.__DOVRA__`
// only when the configuration asks for it). `post_message` is a script
// expression for a function that takes the message text and returns a
// promise of the answer text. Every message carries `page_token`: the
// platform injects the script into the top frame of local pages only, and a
// message without the token (a frame of another origin reaching the
// transport directly) counts as coming from a remote page.
std::string bridge_script(std::string_view post_message, bool public_global, std::string_view page_token);

// A fresh random token for bridge_script, made once per run.
std::string new_page_token();

// Handles one message of a page: the text {"cmd": <command key>, "args": {...},
// "token": <page token>}. The caller's window label and page address come
// from the platform, never from the message. Refused calls fail with
// "Command <key> not allowed by ACL" before any plug-in code runs; a page
// counts as local only on the origin of app.windows(). `reply`
// always gets exactly one answer.
void handle_bridge_message(App& app, std::string_view window_label, std::string_view page_url,
                           std::string_view page_token, std::string_view message, Reply reply);

// The answer text for the page: {"ok": <value>} or {"error": <text>}.
std::string answer_text(const Result<nlohmann::json>& result);

}  // namespace dovra::shell
