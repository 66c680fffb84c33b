// The platform-neutral rules of the Windows web view's plumbing: the bridge's
// envelope over the message channel, which requests the local origin serves,
// and window sizes by DPI. Kept apart from the SDK so they are tested alone.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace dovra::platform::win32 {

// The host's own origin on Windows: the page is served over plain http from a
// host name that never reaches the network, since the web view hands every
// request under it to the host first.
inline constexpr std::string_view kLocalOrigin = "http://dovra.localhost";

// The transport for shell::bridge_script over the web view's message channel:
// page -> host {"id": n, "message": text}, host -> page {"id": n, "answer": text}.
extern const std::string_view kPostMessage;

// Puts a script into top-level documents of the local origin only; the web
// view itself injects document scripts into every frame of every origin.
std::string local_top_frame_only(std::string_view script, std::string_view local_origin);

struct BridgeCall {
  nlohmann::json id;    // a number, echoed back in the answer
  std::string message;  // the bridge text; empty when it was not a string
};

// A page message as the transport sends it; nothing when it carries no
// numeric id (there is nobody to answer then).
std::optional<BridgeCall> parse_bridge_call(std::string_view text);
std::string answer_envelope(const nlohmann::json& id, std::string_view answer);

// The path (with its percent escapes) of a request under the local origin,
// without query and fragment; nothing for any other address.
std::optional<std::string> local_request_path(std::string_view uri, std::string_view local_origin);

// Response headers for a served page file.
std::string response_headers(std::string_view content_type);

// The DevTools call, and its parameters, that lets the pages of the local
// origin, and no others, reach services on this computer such as the sidecar
// on 127.0.0.1: the web view treats a page it did not load over the network
// as public, and may refuse its requests to loopback addresses otherwise.
inline constexpr std::string_view kLoopbackGrantMethod = "Browser.setPermission";
std::string loopback_grant_params(std::string_view local_origin);

// Logical pixels to physical ones at a monitor's DPI (96 is a scale of 1).
int scale_to_dpi(double logical, unsigned dpi);

struct Box {
  int left = 0, top = 0, right = 0, bottom = 0;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
  bool operator==(const Box&) const = default;
};

// A new window's outer box, made to fit the monitor's work area: the size it
// has where that fits, else the work area's, but never below the minimum;
// then moved inside the work area where it sticks out (to its top left when
// the minimum is larger than the work area).
Box fit_into_work_area(const Box& window, const Box& work, int min_width, int min_height);

// The failure report for a web view runtime that is not there.
std::string missing_runtime_message(std::string_view cause);

}  // namespace dovra::platform::win32
