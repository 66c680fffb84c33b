/*
 * Holds the SDK-free rules the Windows web view depends on: the page-side transport script and the
 * JSON envelopes of bridge calls and answers, which request addresses map to local paths, the
 * parameters of the loopback-permission DevTools call and the browser context read back from its
 * question, whether a request came from the top document, and window geometry by DPI and work
 * area. The functions keep no state of their own; callers pass the local origin and frame lists
 * in.
 */
#include "platform/win32/webview_plumbing.hpp"

#include <algorithm>
#include <cmath>

namespace dovra::platform::win32 {

using nlohmann::json;

// Taken before any page script runs, so the page cannot swap the channel.
// Answers are matched by id; anything else on the channel is not ours.
const std::string_view kPostMessage = R"JS((function () {
  var webview = window.chrome && window.chrome.webview;
  if (!webview) return function () { return Promise.reject('The desktop bridge is not available'); };
  var send = webview.postMessage.bind(webview);
  var words = new Uint32Array(4);
  window.crypto.getRandomValues(words);
  var doc = Array.prototype.map.call(words, function (w) { return ('0000000' + w.toString(16)).slice(-8); }).join('');
  var pending = new Map();
  var nextId = 1;
  webview.addEventListener('message', function (event) {
    var data = event.data;
    if (!data || typeof data !== 'object' || data.doc !== doc || !pending.has(data.id)) return;
    var resolve = pending.get(data.id);
    pending.delete(data.id);
    resolve(String(data.answer));
  });
  return function (text) {
    return new Promise(function (resolve) {
      var id = nextId++;
      pending.set(id, resolve);
      send(JSON.stringify({ id: id, doc: doc, message: text }));
    });
  };
})())JS";

std::string local_top_frame_only(std::string_view script, std::string_view local_origin) {
  std::string out = "if (window === window.top && window.location.origin === ";
  // Dumping the origin as JSON quotes and escapes it, so it lands in the script as a valid string
  // literal.
  out += json(local_origin).dump();
  out += ") {\n";
  out += script;
  out += "\n}\n";
  return out;
}

std::optional<BridgeCall> parse_bridge_call(std::string_view text) {
  // Parsing without exceptions turns malformed text into a discarded value, which is no object, so
  // bad input gives nothing instead of throwing.
  const json parsed = json::parse(text, nullptr, false);
  if (!parsed.is_object()) return std::nullopt;
  const auto id = parsed.find("id");
  if (id == parsed.end() || !id->is_number()) return std::nullopt;
  const auto doc = parsed.find("doc");
  if (doc == parsed.end() || !doc->is_string()) return std::nullopt;
  const auto message = parsed.find("message");
  // The id stays JSON so it echoes back in the exact numeric form the page sent; a missing or
  // non-string message does not reject the call but becomes empty.
  return BridgeCall{*id, doc->get<std::string>(),
                    message != parsed.end() && message->is_string() ? message->get<std::string>() : ""};
}

// The replace handler swaps invalid UTF-8 in the echoed document name for U+FFFD instead of
// throwing while dumping.
std::string answer_envelope(const BridgeCall& call, std::string_view answer) {
  // The answer text is the host's own JSON, already valid UTF-8.
  return json{{"id", call.id}, {"doc", call.document}, {"answer", answer}}.dump(-1, ' ', false,
                                                                              json::error_handler_t::replace);
}

std::optional<std::string> local_request_path(std::string_view uri, std::string_view local_origin) {
  // substr clamps to the text's length, so a uri shorter than the origin simply fails to match.
  if (uri.substr(0, local_origin.size()) != local_origin) return std::nullopt;
  std::string_view rest = uri.substr(local_origin.size());
  if (!rest.empty() && rest.front() != '/' && rest.front() != '?' && rest.front() != '#') return std::nullopt;
  rest = rest.substr(0, rest.find_first_of("?#"));
  return rest.empty() ? std::string("/") : std::string(rest);
}

std::string response_headers(std::string_view content_type) {
  return "Content-Type: " + std::string(content_type);
}

std::string loopback_grant_params(std::string_view local_origin, std::string_view browser_context) {
  json params{{"permission", {{"name", "loopback-network"}}}, {"setting", "granted"}, {"origin", local_origin}};
  // With no context the key is left out, and the grant goes to the browser's default context.
  if (!browser_context.empty()) params["browserContextId"] = browser_context;
  return params.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::optional<std::string> browser_context_of(std::string_view answer) {
  const json parsed = json::parse(answer, nullptr, false);
  if (!parsed.is_object()) return std::nullopt;
  // value() gives null when the key is absent; null is no object, so nothing is returned.
  const json info = parsed.value("targetInfo", json());
  if (!info.is_object()) return std::nullopt;
  const json context = info.value("browserContextId", json());
  if (!context.is_string() || context.get<std::string>().empty()) return std::nullopt;
  return context.get<std::string>();
}

namespace {

// "scheme://host:port" of a web address; anything else stands for itself.
std::string_view origin_of(std::string_view url) {
  const auto scheme = url.find("://");
  if (scheme == std::string_view::npos) return url;
  return url.substr(0, url.find_first_of("/?#", scheme + 3));
}

}  // namespace

bool from_top_document(FrameKind kind, std::string_view source, std::string_view name,
                       const std::vector<std::shared_ptr<SeenFrame>>& frames) {
  // An empty name never matches a frame, so an unnamed request is judged by origin alone.
  if (kind != FrameKind::Unknown) return kind == FrameKind::Top;
  return std::none_of(frames.begin(), frames.end(), [&](const std::shared_ptr<SeenFrame>& f) {
    return (!name.empty() && f->name == name) || origin_of(f->address) == origin_of(source);
  });
}

// 800 logical pixels at 144 DPI give 800 * 1.5 = 1200.
int scale_to_dpi(double logical, unsigned dpi) { return int(std::lround(logical * dpi / 96.0)); }

Box fit_into_work_area(const Box& window, const Box& work, int min_width, int min_height) {
  // The min clamps to the work area first, then the max restores the minimum, so the minimum wins
  // even where it exceeds the work area.
  const int width = std::max(std::min(window.width(), work.width()), min_width);
  const int height = std::max(std::min(window.height(), work.height()), min_height);
  // With a 400-wide window at left 1800 in a work area 0..1920, left becomes 1520; when the width
  // exceeds the work area the outer max pins it to work.left.
  const int left = std::max(std::min(window.left, work.right - width), work.left);
  const int top = std::max(std::min(window.top, work.bottom - height), work.top);
  return {left, top, left + width, top + height};
}

std::string missing_runtime_message(std::string_view cause) {
  return "the Microsoft Edge WebView2 Runtime, which shows the app's window, was not found (" + std::string(cause) +
         "): install the Evergreen WebView2 Runtime from https://developer.microsoft.com/microsoft-edge/webview2/ "
         "and start Dovra Desktop again";
}

}  // namespace dovra::platform::win32
