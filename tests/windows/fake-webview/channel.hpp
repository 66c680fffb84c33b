// The stand-in loader's line to the test: JSON lines over a loopback TCP
// connection to the port in DOVRA_FAKE_WEBVIEW_PORT. Records and replies go
// out from any thread; commands come in on a reader thread and are handed to
// the thread that opened the channel through its message queue, because the
// host expects every web-view callback on its UI thread.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

namespace fake {

using json = nlohmann::json;

// Connects (once). Returns false, with a line on stderr, when the test is
// not listening.
bool connect_channel();

// Connects if need be, then (once) creates the dispatch window on the
// calling thread, which must be the host's UI thread, and starts reading
// commands.
bool open_channel(std::function<void(const json&)> on_command);

// Sends one line; does nothing before the channel is open.
void send(const json& line);

// Runs fn on the channel's thread, after the current callback has returned,
// as the runtime does with completion handlers.
void post(std::function<void()> fn);

std::string utf8(const wchar_t* text);
std::wstring wide(const std::string& text);
std::string base64(const std::string& bytes);

}  // namespace fake
