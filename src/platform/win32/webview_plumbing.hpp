// The platform-neutral rules of the Windows web view's plumbing: the bridge's
// envelope over the message channel, which requests the local origin serves,
// and window sizes by DPI. Kept apart from the SDK so they are tested alone.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace dovra::platform::win32 {

// The host's own origin on Windows: the page is served over plain http from a
// host name that never reaches the network, since the web view hands every
// request under it to the host first.
inline constexpr std::string_view kLocalOrigin = "http://dovra.localhost";

// The transport for shell::bridge_script over the web view's message channel:
// page -> host {"id": n, "doc": d, "message": text}, host -> page {"id": n,
// "doc": d, "answer": text}. Each document numbers its calls from 1 and
// names itself with a random `doc`, so an answer meant for the document
// before a reload is never taken for an answer of the next one.
extern const std::string_view kPostMessage;

// Puts a script into top-level documents of the local origin only; the web
// view itself injects document scripts into every frame of every origin.
std::string local_top_frame_only(std::string_view script, std::string_view local_origin);

struct BridgeCall {
  nlohmann::json id;     // a number, echoed back in the answer
  std::string document;  // the asking document's name, echoed back
  std::string message;   // the bridge text; empty when it was not a string
};

// A page message as the transport sends it; nothing when it carries no
// numeric id or no document name (there is nobody to answer then).
std::optional<BridgeCall> parse_bridge_call(std::string_view text);
std::string answer_envelope(const BridgeCall& call, std::string_view answer);

// The path (with its percent escapes) of a request under the local origin,
// without query and fragment; nothing for any other address.
std::optional<std::string> local_request_path(std::string_view uri, std::string_view local_origin);

// Response headers for a served page file.
std::string response_headers(std::string_view content_type);

// The DevTools call, and its parameters, that lets the pages of the local
// origin, and no others, reach services on this computer such as the sidecar
// on 127.0.0.1: the web view treats a page it did not load over the network
// as public, and may refuse its requests to loopback addresses otherwise.
// The grant names the page's browser context: without one it goes to the
// browser's default context, which need not be the page's.
inline constexpr std::string_view kLoopbackGrantMethod = "Browser.setPermission";
std::string loopback_grant_params(std::string_view local_origin, std::string_view browser_context = {});

// The question, on the page's own DevTools session, that names its browser
// context, and the context read from the answer (nothing when the answer
// names none).
inline constexpr std::string_view kContextQuestionMethod = "Target.getTargetInfo";
inline constexpr std::string_view kContextQuestionParams = "{}";
std::optional<std::string> browser_context_of(std::string_view answer);

// A sub-frame of the window's document as its events have told the host:
// its name and the address it last set out for.
struct SeenFrame {
  std::string name;
  std::string address;
};

// What the web view says of the frame a request came from. It names the
// kind only where it knows it; for a new-window request it does not.
enum class FrameKind { Unknown, Top, Sub };

// Whether a request came from the window's top-level document. A frame of
// unknown kind counts as the top document unless it may be one of the
// sub-frames the host has seen: one of that name, or one on the source's
// origin (the top document could not be told from it then).
bool from_top_document(FrameKind kind, std::string_view source, std::string_view name,
                       const std::vector<std::shared_ptr<SeenFrame>>& frames);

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
