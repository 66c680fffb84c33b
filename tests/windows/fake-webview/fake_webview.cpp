// Test stand-in of the web view's loader library. It hands the host fake
// environment, controller, web view, settings and frame objects that record
// what the host asks of them, and lets the test raise the runtime's events
// (see channel.hpp for the line to the test). The objects are plain C-layout
// COM objects: every slot a fake does not implement answers E_NOTIMPL and
// tells the test which interface and slot the host called.
#define CINTERFACE
#define COBJMACROS
#include <windows.h>
#include <shlobj.h>

#include <WebView2.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <thread>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "channel.hpp"

namespace fake {

namespace {

// What the version query and the environment report as the runtime's version.
constexpr const char* kVersion = "140.0.3485.54";

// ---- generic COM plumbing -------------------------------------------------

enum Kind {
  // Each kind indexes kKindNames, so the two lists must keep the same order; kKindCount gives that
  // array its size and is not a kind of its own.
  kEnvironment, kController, kWebView, kSettings, kFrame, kResourceArgs, kRequest, kResponse,
  kMessageArgs, kNewWindowArgs, kNavigationStartingArgs, kContentLoadingArgs, kNavigationCompletedArgs,
  kSourceChangedArgs, kFrameCreatedArgs, kFrameInfo, kKindCount
};
// The interface name reported to the test when a slot of that kind answers E_NOTIMPL; kController
// reports the Controller4 name even when that interface is withheld.
constexpr const char* kKindNames[kKindCount] = {
  "ICoreWebView2Environment", "ICoreWebView2Controller4", "ICoreWebView2_4", "ICoreWebView2Settings",
  "ICoreWebView2Frame7", "ICoreWebView2WebResourceRequestedEventArgs", "ICoreWebView2WebResourceRequest",
  "ICoreWebView2WebResourceResponse", "ICoreWebView2WebMessageReceivedEventArgs",
  "ICoreWebView2NewWindowRequestedEventArgs", "ICoreWebView2NavigationStartingEventArgs",
  "ICoreWebView2ContentLoadingEventArgs", "ICoreWebView2NavigationCompletedEventArgs",
  "ICoreWebView2SourceChangedEventArgs", "ICoreWebView2FrameCreatedEventArgs", "ICoreWebView2FrameInfo2"};

// Every event handler of the SDK has this shape: Invoke(sender, args).
struct EventHandler;
// One vtable stands for every SDK handler interface: sender and args are passed untyped, so raise
// can call any handler through the same three IUnknown slots and Invoke.
struct EventHandlerVtbl {
  HRESULT(STDMETHODCALLTYPE* QueryInterface)(EventHandler*, REFIID, void**);
  ULONG(STDMETHODCALLTYPE* AddRef)(EventHandler*);
  ULONG(STDMETHODCALLTYPE* Release)(EventHandler*);
  HRESULT(STDMETHODCALLTYPE* Invoke)(EventHandler*, void* sender, void* args);
};
// Only the vtable pointer is read; the host's handler object is treated as opaque beyond it.
struct EventHandler {
  const EventHandlerVtbl* lpVtbl;
};

// The runtime's events that a fake can raise, by name as the test sees them.
enum class Event {
  // Events the runtime raises that the fake never triggers are all registered as Other, so their
  // handlers are kept but never called.
  NavigationStarting, ContentLoading, SourceChanged, NavigationCompleted, WebMessageReceived,
  NewWindowRequested, WebResourceRequested, FrameCreated, NameChanged, Destroyed, Other
};
// Indexed by int(Event), so the order must match the enum; add_handler builds refused names from
// it, and Other gives the one name "add_Other" for every event mapped there.
constexpr const char* kEventNames[] = {
  "NavigationStarting", "ContentLoading", "SourceChanged", "NavigationCompleted", "WebMessageReceived",
  "NewWindowRequested", "WebResourceRequested", "FrameCreated", "NameChanged", "Destroyed", "Other"};

// DOVRA_FAKE_WEBVIEW_FAIL names what the runtime refuses: "controller" (it
// gives up on the web view), or a member such as "add_WebMessageReceived"
// or "put_AreDevToolsEnabled", which then fails with E_FAIL and does nothing.
bool refused(const std::string& what) {
  // The variable is compared whole against a single name, so only one member can be refused in a
  // run; longer values are cut to the 64-character buffer.
  wchar_t fail[64] = {};
  GetEnvironmentVariableW(L"DOVRA_FAKE_WEBVIEW_FAIL", fail, 64);
  return utf8(fail) == what;
}

// DOVRA_FAKE_WEBVIEW_SLOW=<ms>: the runtime confirms added scripts and
// DevTools calls that much later, as a busy runtime may.
DWORD completion_delay() {
  // _wtoi turns a value that is not a number into 0, which makes complete_later post at once.
  wchar_t value[16] = {};
  GetEnvironmentVariableW(L"DOVRA_FAKE_WEBVIEW_SLOW", value, 16);
  return DWORD(_wtoi(value));
}

// Completions on their way to the host, by number; touched on the host's
// thread only.
std::map<int, std::function<void()>> g_pending;
// Ids start at 1 and are never reused, so a late timer cannot run a newer completion by mistake.
int g_next_pending = 1;

// The function is moved out and erased before it runs, so it may queue further completions, and a
// second call for the same id, such as a timer that fires after complete_pending_now, finds
// nothing and does nothing.
void run_pending(int id) {
  auto found = g_pending.find(id);
  if (found == g_pending.end()) return;
  auto fn = std::move(found->second);
  g_pending.erase(found);
  fn();
}

// Runs fn on the host's thread after the completion delay.
void complete_later(std::function<void()> fn) {
  // Read on each call, so a test can change the delay between calls.
  const DWORD delay = completion_delay();
  // With no delay the completion is only posted and is not kept in g_pending, so
  // complete_pending_now does not see it.
  if (delay == 0) return post(std::move(fn));
  // Delayed completions wait in g_pending, so complete_pending_now can run them early and the
  // timer's later post then finds nothing.
  const int id = g_next_pending++;
  g_pending[id] = std::move(fn);
  // The worker thread only sleeps and posts; the completion itself, and every touch of g_pending,
  // happens on the host's thread through post.
  std::thread([delay, id] {
    Sleep(delay);
    post([id] { run_pending(id); });
  }).detach();
}

// As the runtime finishes what was under way when the user closes the window:
// at once, and failed where the window is gone.
void complete_pending_now() {
  // Ids are copied first because run_pending erases from the map; completions queued while these
  // run are not in the copy and keep their own timers.
  std::vector<int> ids;
  for (const auto& [id, fn] : g_pending) ids.push_back(id);
  for (int id : ids) run_pending(id);
}

// Common head of every fake. lpVtbl must stay the first member so that a ComObj pointer is also
// the interface pointer handed to the host; derived structs add their state after it.
struct ComObj {
  const void* lpVtbl;
  // Starts at 1 for whoever called make; each QueryInterface, AddRef and out_object adds one.
  LONG refs = 1;
  Kind kind;
  // Interfaces QueryInterface accepts besides IUnknown; the same object answers all of them
  // through the one vtable.
  std::vector<const IID*> iids;
  // Set by make so the last release deletes the object as its derived type and runs that type's
  // destructor.
  void (*destroy)(ComObj*) = nullptr;
  // Registered handlers by token, each with the event it is for; every handler here holds one
  // reference taken in add_handler.
  std::map<std::int64_t, std::pair<Event, EventHandler*>> handlers;
};

// Shared by every object, so a token is unique across the whole fake and removing with another
// object's token finds nothing.
std::int64_t g_next_token = 1;
// Frame ids count from 1 across all web views; 0 is what the frame commands read as no frame
// given.
int g_next_frame = 1;

// Valid only because every fake derives from ComObj with nothing before it; p must be an object
// made by make<T> of that very T.
template <class T>
T* self(void* p) {
  return static_cast<T*>(static_cast<ComObj*>(p));
}

// Matching ignores which interface was asked for: any accepted IID returns the same pointer, so
// every accepted interface must share this vtable's layout.
HRESULT STDMETHODCALLTYPE com_query(void* p, REFIID riid, void** out) {
  if (!out) return E_POINTER;
  auto* o = static_cast<ComObj*>(p);
  // IUnknown is always accepted, whatever iids holds.
  bool match = IsEqualIID(riid, IID_IUnknown);
  for (const IID* iid : o->iids) match = match || IsEqualIID(riid, *iid);
  if (!match) {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // A successful query hands out a new reference, as COM requires.
  InterlockedIncrement(&o->refs);
  *out = p;
  return S_OK;
}

ULONG STDMETHODCALLTYPE com_add_ref(void* p) { return ULONG(InterlockedIncrement(&static_cast<ComObj*>(p)->refs)); }

// When the count reaches zero, the handlers' references are dropped before the object is deleted
// through destroy.
ULONG STDMETHODCALLTYPE com_release(void* p) {
  auto* o = static_cast<ComObj*>(p);
  const LONG left = InterlockedDecrement(&o->refs);
  if (left == 0) {
    // Handlers still registered when the object goes are released here, since remove_handler was
    // never called for them.
    for (auto& [token, entry] : o->handlers) entry.second->lpVtbl->Release(entry.second);
    o->handlers.clear();
    o->destroy(o);
  }
  return ULONG(left);
}

// One instance per kind and slot, so the report names the exact slot; slots count from 0 at
// QueryInterface, so the first slot after IUnknown is 3.
template <int K, std::size_t Slot>
HRESULT STDMETHODCALLTYPE unimplemented() {
  send({{"event", "unimplemented"}, {"interface", kKindNames[K]}, {"slot", Slot}});
  return E_NOTIMPL;
}

// The vtable is treated as a flat array of function pointers, and the fold writes the matching
// unimplemented instance into each slot.
template <int K, class Vtbl, std::size_t... Slot>
void fill_unimplemented(Vtbl& v, std::index_sequence<Slot...>) {
  void** slots = reinterpret_cast<void**>(&v);
  ((slots[Slot] = reinterpret_cast<void*>(&unimplemented<K, Slot>)), ...);
}

// A vtable with IUnknown done and every other slot unimplemented.
template <int K, class Vtbl>
Vtbl base_vtbl() {
  Vtbl v;
  // The slot count comes from the vtable's size; for example, a vtable of 60 pointers gets 60
  // instances, and IUnknown's three are then overwritten just below.
  fill_unimplemented<K>(v, std::make_index_sequence<sizeof(Vtbl) / sizeof(void*)>());
  // The shared IUnknown functions take void*, so they are cast to each vtable's own signature.
  v.QueryInterface = reinterpret_cast<decltype(v.QueryInterface)>(&com_query);
  v.AddRef = reinterpret_cast<decltype(v.AddRef)>(&com_add_ref);
  v.Release = reinterpret_cast<decltype(v.Release)>(&com_release);
  return v;
}

// The new object has one reference, owned by the caller; the vtable must outlive it, which is why
// every vtable here is a namespace-scope constant.
template <class T, class Vtbl>
T* make(const Vtbl& vtbl, Kind kind, std::vector<const IID*> iids) {
  auto* o = new T();
  o->lpVtbl = &vtbl;
  o->kind = kind;
  o->iids = std::move(iids);
  // A captureless lambda converts to the plain function pointer destroy expects.
  o->destroy = [](ComObj* c) { delete static_cast<T*>(c); };
  return o;
}

// No checks are made: this only retypes a fake so it can be passed where an SDK interface is
// expected.
template <class I>
I* as(ComObj* o) {
  return reinterpret_cast<I*>(o);
}

// E selects the event at compile time, so one template fills every add_ slot.
template <Event E>
HRESULT STDMETHODCALLTYPE add_handler(void* p, EventHandler* handler, EventRegistrationToken* token) {
  if (!handler || !token) return E_POINTER;
  // A refused registration fails before anything changes, so the token is left untouched and no
  // reference is taken.
  if (refused(std::string("add_") + kEventNames[int(E)])) return E_FAIL;
  auto* o = static_cast<ComObj*>(p);
  // The reference is kept until remove_handler runs or the object is destroyed.
  handler->lpVtbl->AddRef(handler);
  // Tokens count from 1 and are never reused.
  token->value = g_next_token++;
  o->handlers[token->value] = {E, handler};
  return S_OK;
}

// An unknown or already removed token still answers S_OK and changes nothing.
HRESULT STDMETHODCALLTYPE remove_handler(void* p, EventRegistrationToken token) {
  auto* o = static_cast<ComObj*>(p);
  auto found = o->handlers.find(token.value);
  if (found != o->handlers.end()) {
    found->second.second->lpVtbl->Release(found->second.second);
    o->handlers.erase(found);
  }
  return S_OK;
}

// What the runtime's calls for a web view answer once its window is gone.
constexpr HRESULT kWebViewGone = HRESULT_FROM_WIN32(ERROR_INVALID_STATE);

// Read and set by raise around each run of handlers.
constexpr wchar_t kInEventVariable[] = L"DOVRA_FAKE_WEBVIEW_IN_EVENT";

// Calls every handler of the event; returns how many there were.
int raise(ComObj* source, Event e, void* args) {
  // Handlers are copied and AddRef'd first, so a handler that removes itself, or others, during
  // Invoke cannot break the loop or be freed while it runs.
  std::vector<EventHandler*> targets;
  for (auto& [token, entry] : source->handlers) {
    if (entry.first != e) continue;
    // Handlers run in token order, that is, in the order they were registered.
    entry.second->lpVtbl->AddRef(entry.second);
    targets.push_back(entry.second);
  }
  // While a handler runs, the programs it starts inherit a marker naming the
  // event: the desktop's handler of addresses (the test sidecar) records it,
  // since the web view's threading model forbids starting one from here.
  wchar_t outer[64] = {};
  // An outer value means this raise runs inside another handler; it is saved so the outer event's
  // marker can be put back afterwards.
  const bool nested = GetEnvironmentVariableW(kInEventVariable, outer, 64) > 0;
  SetEnvironmentVariableW(kInEventVariable, wide(kEventNames[int(e)]).c_str());
  for (EventHandler* h : targets) {
    // The source passed is the raw fake, not retyped to the event's sender interface; a failed
    // HRESULT is only reported and the remaining handlers still run.
    const HRESULT hr = h->lpVtbl->Invoke(h, source, args);
    if (FAILED(hr)) send({{"event", "handlerFailed"}, {"hresult", unsigned(hr)}});
    h->lpVtbl->Release(h);
  }
  // Passing nullptr deletes the variable, so outside any event it is unset again.
  SetEnvironmentVariableW(kInEventVariable, nested ? outer : nullptr);
  // The count covers only handlers registered when raise began; a test reads it to tell whether
  // anyone listened.
  return int(targets.size());
}

// Fills an event's add_ and remove_ pair; the remove slot is the same function for every event,
// since a token identifies its entry.
#define EVENT_SLOTS(v, Name, E)                                                  \
  v.add_##Name = reinterpret_cast<decltype(v.add_##Name)>(&add_handler<E>); \
  v.remove_##Name = reinterpret_cast<decltype(v.remove_##Name)>(&remove_handler)

// The copy comes from CoTaskMemAlloc, so the caller frees it with CoTaskMemFree; for example "ab"
// takes 3 wide characters, the terminator included.
HRESULT out_text(const std::string& text, LPWSTR* out) {
  if (!out) return E_POINTER;
  const std::wstring w = wide(text);
  *out = static_cast<LPWSTR>(CoTaskMemAlloc((w.size() + 1) * sizeof(wchar_t)));
  if (!*out) return E_OUTOFMEMORY;
  // Copies size plus one characters so the terminating zero comes along.
  std::copy(w.c_str(), w.c_str() + w.size() + 1, *out);
  return S_OK;
}

// A null out pointer gives E_POINTER; otherwise the value is copied through out.
template <class T, class V>
HRESULT out_value(V value, T* out) {
  if (!out) return E_POINTER;
  *out = value;
  return S_OK;
}

HRESULT out_bool(bool value, BOOL* out) { return out_value(value ? TRUE : FALSE, out); }

// A null object is written as null with S_OK; any other is AddRef'd, since the caller owns what it
// receives.
template <class T>
HRESULT out_object(ComObj* object, T** out) {
  if (!out) return E_POINTER;
  if (object) com_add_ref(object);
  *out = reinterpret_cast<T*>(object);
  return S_OK;
}

// Milliseconds since the Unix epoch, to order records against other programs.
double now_ms() {
  // FILETIME counts 100-nanosecond ticks from 1601; subtracting the well-known 1601-to-1970 offset
  // and dividing by 10000 gives Unix milliseconds.
  FILETIME now;
  GetSystemTimePreciseAsFileTime(&now);
  const auto ticks = (std::uint64_t(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  return double(ticks - 116444736000000000ULL) / 10000.0;
}

// Reports width and height rather than right and bottom; for example, left 10 and right 110 give
// width 100.
json rect_json(const RECT& r) {
  return {{"left", r.left}, {"top", r.top}, {"width", r.right - r.left}, {"height", r.bottom - r.top}};
}

// ---- the objects ------------------------------------------------------------

struct Settings : ComObj {
  // Every setting starts enabled until the host puts a value.
  std::map<std::string, bool> values{
      {"IsScriptEnabled", true},      {"IsWebMessageEnabled", true},    {"AreDefaultScriptDialogsEnabled", true},
      {"IsStatusBarEnabled", true},   {"AreDevToolsEnabled", true},     {"AreDefaultContextMenusEnabled", true},
      {"AreHostObjectsAllowed", true}, {"IsZoomControlEnabled", true}, {"IsBuiltInErrorPageEnabled", true}};
  // Only settings the host put, with the last value put, so the test can tell a default from an
  // explicit choice.
  std::map<std::string, bool> changed;
};

// Name is a character array with static storage, which lets each setting have its own getter
// instance.
template <const char* Name>
HRESULT STDMETHODCALLTYPE get_setting(void* p, BOOL* out) {
  return out_bool(self<Settings>(p)->values[Name], out);
}

// A refused put fails with E_FAIL and leaves both the value and the changed record as they were.
template <const char* Name>
HRESULT STDMETHODCALLTYPE put_setting(void* p, BOOL value) {
  if (refused(std::string("put_") + Name)) return E_FAIL;
  auto* s = self<Settings>(p);
  s->values[Name] = value != FALSE;
  s->changed[Name] = value != FALSE;
  send({{"event", "setting"}, {"name", Name}, {"value", value != FALSE}});
  return S_OK;
}

// The array is static constexpr inside the vtable lambda so that it may serve as a template
// argument; each use gets its own k<Name> array.
#define SETTING(Name)                                                                     \
  static constexpr char k##Name[] = #Name;                                                       \
  v.get_##Name = reinterpret_cast<decltype(v.get_##Name)>(&get_setting<k##Name>); \
  v.put_##Name = reinterpret_cast<decltype(v.put_##Name)>(&put_setting<k##Name>)

// Made by request_resource and owned by its ResourceArgs.
struct Request : ComObj {
  std::string uri, method;
  // Set when a test asks for get_Uri to fail for this one request.
  bool refuse_uri = false;
};
// Made by the environment's CreateWebResourceResponse for the host to put into the event's
// arguments.
struct Response : ComObj {
  IStream* content = nullptr;
  int status = 0;
  std::string reason, headers;
  // Drops the stream reference taken when the response was made.
  ~Response() {
    if (content) content->lpVtbl->Release(content);
  }
};
// Owns one reference to its request, and to the response if the host put one.
struct ResourceArgs : ComObj {
  Request* request = nullptr;
  // Set when a test asks for get_Request to fail.
  bool refuse_request = false;
  Response* response = nullptr;
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT context = COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT;
  ~ResourceArgs() {
    if (request) com_release(request);
    if (response) com_release(response);
  }
};
// json_text is what get_WebMessageAsJson returns; string_value is returned only when is_string is
// set.
struct MessageArgs : ComObj {
  std::string source, json_text;
  bool is_string = false;
  std::string string_value;
};
// As the runtime hands it out outside AssociatedFrameInfos: the address and
// name are given, the kind is unknown and the id 0 (a test may ask for a
// runtime that tells the kind).
struct FrameInfo : ComObj {
  // The id is not stored: get_FrameId returns 0 for every FrameInfo, and the parent is reported as
  // none.
  std::string source, name;
  COREWEBVIEW2_FRAME_KIND frame_kind = COREWEBVIEW2_FRAME_KIND_UNKNOWN;
};
// user_initiated defaults to true; handled and new_window_set record what the host did and are
// read back after the event.
struct NewWindowArgs : ComObj {
  std::string uri;
  bool user_initiated = true, handled = false, new_window_set = false;
  // Owned by these arguments and present only when the test described a source frame.
  FrameInfo* source = nullptr;
  ~NewWindowArgs() {
    if (source) com_release(source);
  }
};
// One object carries a whole navigation: run_navigation swaps its vtable and iids between events,
// so all three report the same id.
struct NavigationArgs : ComObj {
  std::string uri;
  // Frame navigations leave this at 0; top-level navigations number from 1 per web view.
  std::uint64_t id = 0;
  bool user_initiated = false, cancel = false;
};
// Starts with one reference owned by the view's frames list.
struct Frame : ComObj {
  int id = 0;
  std::string name;
  // Set before Destroyed is raised, so handlers calling IsDestroyed see TRUE.
  bool destroyed = false;
};
// Holds its own reference to the frame, separate from the frames list's.
struct FrameCreatedArgs : ComObj {
  Frame* frame = nullptr;
  ~FrameCreatedArgs() {
    if (frame) com_release(frame);
  }
};
struct WebView;
// Created together with its web view; the controller owns the view's only initial reference.
struct Controller : ComObj {
  HWND parent = nullptr;
  RECT bounds{};
  // Close only sets this for the state report; the controller and its view stay usable.
  bool visible = true, closed = false;
  json allow_external_drop = nullptr;  // null until the host sets it
  WebView* view = nullptr;
};
// No state of its own: everything it creates goes into g_state or the new objects.
struct Environment : ComObj {};
// The host-facing web view; every test command acts on the first controller's view.
struct WebView : ComObj {
  // Holds a reference to the environment, taken when the controller is made.
  Environment* environment = nullptr;
  HWND parent = nullptr;
  // Owned by the view and never replaced, so every get_Settings returns the same object.
  Settings* settings = nullptr;
  std::string source = "about:blank";
  // Each pattern with its context as an int; duplicates are kept and removal takes out every equal
  // pair.
  std::vector<std::pair<std::string, int>> filters;
  // Every added script in order; a script's id is its 1-based position, as a string.
  std::vector<std::string> scripts;
  // Scripts go into documents created after the runtime confirmed them.
  std::set<std::string> scripts_confirmed;
  // Every live frame of the current document, sub-frames of frames included, whatever their
  // parent.
  std::vector<Frame*> frames;
  // The next NavigationStarting id; it is not reset when a document changes.
  std::uint64_t next_navigation = 1;
  // The top-level documents so far; an answer posted to the page is
  // delivered to the current one.
  int document = 0;
};

// The browser's default context, and the one the page is in. Which context
// holds the page is the runtime's affair: unless a test asks for the default
// one (DOVRA_FAKE_WEBVIEW_PAGE_CONTEXT=default), the page is in a context of
// its own, so a grant that names no context does not reach it.
constexpr const char* kDefaultContext = "E04A7B3C95D2416F8B0C1D2E3F405162";
constexpr const char* kOwnContext = "9C2D6E41B07A4F58A3E1D2C4B5F60718";

// Compared exactly: any value other than "default" puts the page in its own context.
std::string page_context() {
  wchar_t value[16] = {};
  GetEnvironmentVariableW(L"DOVRA_FAKE_WEBVIEW_PAGE_CONTEXT", value, 16);
  return utf8(value) == "default" ? kDefaultContext : kOwnContext;
}

// All global fake state beyond the pending completions and counters.
struct State {
  std::string user_data_folder;
  // Every controller ever made, in creation order; one reference to each is held here and never
  // released.
  std::vector<Controller*> controllers;
  // Permission settings by (browser context, origin, permission name), as
  // DevTools calls set them.
  std::map<std::tuple<std::string, std::string, std::string>, std::string> permissions;
} g_state;

// A setting stored for a named origin answers only for that exact origin; an origin of "*" is
// stored under "*" and is not consulted here for other origins.
std::string permission_state(const std::string& context, const std::string& origin, const std::string& name) {
  const auto found = g_state.permissions.find({context, origin, name});
  return found == g_state.permissions.end() ? "prompt" : found->second;
}

std::string origin_of(const std::string& url) {
  const auto scheme = url.find("://");
  if (scheme == std::string::npos) return url;
  return url.substr(0, url.find_first_of("/?#", scheme + 3));
}

// Declared here because run_devtools reports the page's address before the view helpers are
// defined.
std::string main_view_source();

// Runs one DevTools method, on the page's own session, as far as the tests
// need: the page's target info, and permissions kept per browser context;
// anything else is answered with an empty result.
std::pair<HRESULT, std::string> run_devtools(const std::string& method, const std::string& params_text) {
  // A refused method fails as the protocol does for a method it does not know, with that error
  // object as the answer.
  if (refused(method)) return {E_FAIL, R"({"code":-32601,"message":"')" + method + R"(' wasn't found"})"};
  // Exceptions are turned off, so text that is not JSON yields a value that is not an object
  // rather than a throw.
  const json params = json::parse(params_text, nullptr, false);
  // The reported context is the page's context, so the host can learn which context to name in its
  // grants.
  if (method == "Target.getTargetInfo") {
    const std::string context = page_context();
    const json info = {{"targetId", "4A3B2C1D0E9F8A7B6C5D4E3F2A1B0C9D"}, {"type", "page"}, {"title", ""},
                       {"url", main_view_source()}, {"attached", true}, {"canAccessOpener", false},
                       {"browserContextId", context}};
    return {S_OK, json{{"targetInfo", info}}.dump()};
  }
  // Stores the grant under context, origin and permission name; later navigations and the
  // "permission" command read it back.
  if (method == "Browser.setPermission") {
    // permission and setting are the only required parameters.
    if (!params.is_object() || !params.contains("permission") || !params.contains("setting")) {
      return {E_INVALIDARG, R"({"code":-32602,"message":"Invalid parameters"})"};
    }
    // Without a context the setting goes to the default one; a context the
    // browser does not have is refused.
    const std::string context = params.value("browserContextId", std::string(kDefaultContext));
    if (context != kDefaultContext && context != kOwnContext) {
      return {E_INVALIDARG, R"({"code":-32602,"message":"Failed to find browser context for id )" + context + R"("})"};
    }
    // Without an origin the setting is every origin's.
    const std::string origin = params.value("origin", std::string("*"));
    // A later call for the same key overwrites the earlier setting.
    g_state.permissions[{context, origin, params["permission"].value("name", "")}] =
        params["setting"].get<std::string>();
  }
  // Every other method, and a successful setPermission, answers S_OK with an empty object.
  return {S_OK, "{}"};
}

// Settings.
const ICoreWebView2SettingsVtbl kSettingsVtbl = [] {
  // Only the nine settings below are implemented; any other Settings slot reports as
  // unimplemented.
  auto v = base_vtbl<kSettings, ICoreWebView2SettingsVtbl>();
  SETTING(IsScriptEnabled);
  SETTING(IsWebMessageEnabled);
  SETTING(AreDefaultScriptDialogsEnabled);
  SETTING(IsStatusBarEnabled);
  SETTING(AreDevToolsEnabled);
  SETTING(AreDefaultContextMenusEnabled);
  SETTING(AreHostObjectsAllowed);
  SETTING(IsZoomControlEnabled);
  SETTING(IsBuiltInErrorPageEnabled);
  return v;
}();

// Resource request, its response and the event's arguments.
const ICoreWebView2WebResourceRequestVtbl kRequestVtbl = [] {
  auto v = base_vtbl<kRequest, ICoreWebView2WebResourceRequestVtbl>();
  // Fails only when request_resource was asked to refuse get_Uri for this request.
  v.get_Uri = [](ICoreWebView2WebResourceRequest* p, LPWSTR* out) {
    if (self<Request>(p)->refuse_uri) return E_FAIL;
    return out_text(self<Request>(p)->uri, out);
  };
  v.get_Method = [](ICoreWebView2WebResourceRequest* p, LPWSTR* out) {
    return out_text(self<Request>(p)->method, out);
  };
  // Requests carry no body, so the stream is always null.
  v.get_Content = [](ICoreWebView2WebResourceRequest*, IStream** out) { return out_value(nullptr, out); };
  return v;
}();

const ICoreWebView2WebResourceResponseVtbl kResponseVtbl = [] {
  auto v = base_vtbl<kResponse, ICoreWebView2WebResourceResponseVtbl>();
  // The stream is AddRef'd for the caller and left at its current position, unrewound.
  v.get_Content = [](ICoreWebView2WebResourceResponse* p, IStream** out) {
    if (!out) return E_POINTER;
    *out = self<Response>(p)->content;
    if (*out) (*out)->lpVtbl->AddRef(*out);
    return S_OK;
  };
  v.get_StatusCode = [](ICoreWebView2WebResourceResponse* p, int* out) {
    return out_value(self<Response>(p)->status, out);
  };
  v.get_ReasonPhrase = [](ICoreWebView2WebResourceResponse* p, LPWSTR* out) {
    return out_text(self<Response>(p)->reason, out);
  };
  return v;
}();

const ICoreWebView2WebResourceRequestedEventArgsVtbl kResourceArgsVtbl = [] {
  auto v = base_vtbl<kResourceArgs, ICoreWebView2WebResourceRequestedEventArgsVtbl>();
  // A refused get_Request fails here; otherwise the caller gets its own reference to the request.
  v.get_Request = [](ICoreWebView2WebResourceRequestedEventArgs* p, ICoreWebView2WebResourceRequest** out) {
    if (self<ResourceArgs>(p)->refuse_request) return E_FAIL;
    return out_object(self<ResourceArgs>(p)->request, out);
  };
  v.get_Response = [](ICoreWebView2WebResourceRequestedEventArgs* p, ICoreWebView2WebResourceResponse** out) {
    return out_object(self<ResourceArgs>(p)->response, out);
  };
  // Responses can be replaced or cleared with null; request_resource reads whichever one is left
  // after all handlers ran.
  v.put_Response = [](ICoreWebView2WebResourceRequestedEventArgs* p, ICoreWebView2WebResourceResponse* r) {
    auto* a = self<ResourceArgs>(p);
    // Only responses made by this environment can be handed back.
    if (r && reinterpret_cast<ComObj*>(r)->kind != kResponse) return E_INVALIDARG;
    // The new response is AddRef'd before the old one is released, so putting the same response
    // again does not free it.
    if (r) com_add_ref(r);
    if (a->response) com_release(a->response);
    a->response = r ? self<Response>(r) : nullptr;
    return S_OK;
  };
  v.get_ResourceContext = [](ICoreWebView2WebResourceRequestedEventArgs* p,
                             COREWEBVIEW2_WEB_RESOURCE_CONTEXT* out) {
    return out_value(self<ResourceArgs>(p)->context, out);
  };
  return v;
}();

// Page messages.
const ICoreWebView2WebMessageReceivedEventArgsVtbl kMessageArgsVtbl = [] {
  auto v = base_vtbl<kMessageArgs, ICoreWebView2WebMessageReceivedEventArgsVtbl>();
  v.get_Source = [](ICoreWebView2WebMessageReceivedEventArgs* p, LPWSTR* out) {
    return out_text(self<MessageArgs>(p)->source, out);
  };
  v.get_WebMessageAsJson = [](ICoreWebView2WebMessageReceivedEventArgs* p, LPWSTR* out) {
    return out_text(self<MessageArgs>(p)->json_text, out);
  };
  // Like the runtime, this fails with E_INVALIDARG and writes null when the message was not posted
  // as a string.
  v.TryGetWebMessageAsString = [](ICoreWebView2WebMessageReceivedEventArgs* p, LPWSTR* out) {
    auto* a = self<MessageArgs>(p);
    if (!out) return E_POINTER;
    if (!a->is_string) {
      *out = nullptr;
      return E_INVALIDARG;
    }
    return out_text(a->string_value, out);
  };
  return v;
}();

// New-window requests and the frame that made them.
const ICoreWebView2FrameInfo2Vtbl kFrameInfoVtbl = [] {
  // Name, source and kind come from the test's description of the frame that asked for the new
  // window.
  auto v = base_vtbl<kFrameInfo, ICoreWebView2FrameInfo2Vtbl>();
  v.get_Name = [](ICoreWebView2FrameInfo2* p, LPWSTR* out) { return out_text(self<FrameInfo>(p)->name, out); };
  v.get_Source = [](ICoreWebView2FrameInfo2* p, LPWSTR* out) { return out_text(self<FrameInfo>(p)->source, out); };
  v.get_FrameKind = [](ICoreWebView2FrameInfo2* p, COREWEBVIEW2_FRAME_KIND* out) {
    return out_value(self<FrameInfo>(p)->frame_kind, out);
  };
  // The id is always 0, as the comment on FrameInfo says.
  v.get_FrameId = [](ICoreWebView2FrameInfo2*, UINT32* out) { return out_value(0u, out); };
  v.get_ParentFrameInfo = [](ICoreWebView2FrameInfo2*, ICoreWebView2FrameInfo** out) {
    return out_object<ICoreWebView2FrameInfo>(nullptr, out);
  };
  return v;
}();

const ICoreWebView2NewWindowRequestedEventArgs3Vtbl kNewWindowArgsVtbl = [] {
  auto v = base_vtbl<kNewWindowArgs, ICoreWebView2NewWindowRequestedEventArgs3Vtbl>();
  v.get_Uri = [](ICoreWebView2NewWindowRequestedEventArgs3* p, LPWSTR* out) {
    return out_text(self<NewWindowArgs>(p)->uri, out);
  };
  // Only whether a window was given is recorded; the pointer itself is neither kept nor AddRef'd.
  v.put_NewWindow = [](ICoreWebView2NewWindowRequestedEventArgs3* p, ICoreWebView2* w) {
    self<NewWindowArgs>(p)->new_window_set = w != nullptr;
    return S_OK;
  };
  // The value is read back by the newWindow command after all handlers ran.
  v.put_Handled = [](ICoreWebView2NewWindowRequestedEventArgs3* p, BOOL handled) {
    self<NewWindowArgs>(p)->handled = handled != FALSE;
    return S_OK;
  };
  v.get_Handled = [](ICoreWebView2NewWindowRequestedEventArgs3* p, BOOL* out) {
    return out_bool(self<NewWindowArgs>(p)->handled, out);
  };
  v.get_IsUserInitiated = [](ICoreWebView2NewWindowRequestedEventArgs3* p, BOOL* out) {
    return out_bool(self<NewWindowArgs>(p)->user_initiated, out);
  };
  v.get_OriginalSourceFrameInfo = [](ICoreWebView2NewWindowRequestedEventArgs3* p, ICoreWebView2FrameInfo** out) {
    return out_object(self<NewWindowArgs>(p)->source, out);
  };
  return v;
}();

// Navigation events' arguments, all backed by one object.
const ICoreWebView2NavigationStartingEventArgsVtbl kNavigationStartingVtbl = [] {
  // Shared by top-level and frame navigations; frame navigations set only the address.
  auto v = base_vtbl<kNavigationStartingArgs, ICoreWebView2NavigationStartingEventArgsVtbl>();
  v.get_Uri = [](ICoreWebView2NavigationStartingEventArgs* p, LPWSTR* out) {
    return out_text(self<NavigationArgs>(p)->uri, out);
  };
  v.get_IsUserInitiated = [](ICoreWebView2NavigationStartingEventArgs* p, BOOL* out) {
    return out_bool(self<NavigationArgs>(p)->user_initiated, out);
  };
  // Redirects are never reported.
  v.get_IsRedirected = [](ICoreWebView2NavigationStartingEventArgs*, BOOL* out) { return out_bool(false, out); };
  v.get_Cancel = [](ICoreWebView2NavigationStartingEventArgs* p, BOOL* out) {
    return out_bool(self<NavigationArgs>(p)->cancel, out);
  };
  v.put_Cancel = [](ICoreWebView2NavigationStartingEventArgs* p, BOOL cancel) {
    self<NavigationArgs>(p)->cancel = cancel != FALSE;
    return S_OK;
  };
  v.get_NavigationId = [](ICoreWebView2NavigationStartingEventArgs* p, UINT64* out) {
    return out_value(self<NavigationArgs>(p)->id, out);
  };
  return v;
}();

const ICoreWebView2ContentLoadingEventArgsVtbl kContentLoadingVtbl = [] {
  auto v = base_vtbl<kContentLoadingArgs, ICoreWebView2ContentLoadingEventArgsVtbl>();
  // ContentLoading is never for an error page here, and every navigation completes with success.
  v.get_IsErrorPage = [](ICoreWebView2ContentLoadingEventArgs*, BOOL* out) { return out_bool(false, out); };
  v.get_NavigationId = [](ICoreWebView2ContentLoadingEventArgs* p, UINT64* out) {
    return out_value(self<NavigationArgs>(p)->id, out);
  };
  return v;
}();

const ICoreWebView2NavigationCompletedEventArgsVtbl kNavigationCompletedVtbl = [] {
  auto v = base_vtbl<kNavigationCompletedArgs, ICoreWebView2NavigationCompletedEventArgsVtbl>();
  v.get_IsSuccess = [](ICoreWebView2NavigationCompletedEventArgs*, BOOL* out) { return out_bool(true, out); };
  v.get_WebErrorStatus = [](ICoreWebView2NavigationCompletedEventArgs*, COREWEBVIEW2_WEB_ERROR_STATUS* out) {
    return out_value(COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN, out);
  };
  v.get_NavigationId = [](ICoreWebView2NavigationCompletedEventArgs* p, UINT64* out) {
    return out_value(self<NavigationArgs>(p)->id, out);
  };
  return v;
}();

const ICoreWebView2SourceChangedEventArgsVtbl kSourceChangedVtbl = [] {
  auto v = base_vtbl<kSourceChangedArgs, ICoreWebView2SourceChangedEventArgsVtbl>();
  // Every source change is reported as a new document.
  v.get_IsNewDocument = [](ICoreWebView2SourceChangedEventArgs*, BOOL* out) { return out_bool(true, out); };
  return v;
}();

// Frames, with the events of later runtimes up to child frames of their own.
const ICoreWebView2Frame7Vtbl kFrameVtbl = [] {
  // Frames support only their name, destroyed state, events, posting and scripts; other Frame
  // slots report as unimplemented.
  auto v = base_vtbl<kFrame, ICoreWebView2Frame7Vtbl>();
  v.get_Name = [](ICoreWebView2Frame7* p, LPWSTR* out) { return out_text(self<Frame>(p)->name, out); };
  v.IsDestroyed = [](ICoreWebView2Frame7* p, BOOL* out) { return out_bool(self<Frame>(p)->destroyed, out); };
  EVENT_SLOTS(v, NameChanged, Event::NameChanged);
  EVENT_SLOTS(v, Destroyed, Event::Destroyed);
  EVENT_SLOTS(v, FrameCreated, Event::FrameCreated);
  EVENT_SLOTS(v, NavigationStarting, Event::NavigationStarting);
  EVENT_SLOTS(v, ContentLoading, Event::ContentLoading);
  EVENT_SLOTS(v, NavigationCompleted, Event::NavigationCompleted);
  // The frame's DOMContentLoaded is registered under Other and is never raised.
  EVENT_SLOTS(v, DOMContentLoaded, Event::Other);
  EVENT_SLOTS(v, WebMessageReceived, Event::WebMessageReceived);
  // Posts to a frame are only reported to the test, tagged with the frame's id.
  v.PostWebMessageAsJson = [](ICoreWebView2Frame7* p, LPCWSTR text) {
    send({{"event", "postJson"}, {"frame", self<Frame>(p)->id}, {"json", utf8(text)}});
    return S_OK;
  };
  v.PostWebMessageAsString = [](ICoreWebView2Frame7* p, LPCWSTR text) {
    send({{"event", "postString"}, {"frame", self<Frame>(p)->id}, {"text", utf8(text)}});
    return S_OK;
  };
  // Scripts are not run: the completion reports S_OK with the JSON result "null", posted so it
  // arrives after ExecuteScript returns.
  v.ExecuteScript = [](ICoreWebView2Frame7* p, LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* h) {
    send({{"event", "executeScript"}, {"frame", self<Frame>(p)->id}, {"script", utf8(script)}});
    if (h) {
      ICoreWebView2ExecuteScriptCompletedHandler_AddRef(h);
      post([h] {
        ICoreWebView2ExecuteScriptCompletedHandler_Invoke(h, S_OK, L"null");
        ICoreWebView2ExecuteScriptCompletedHandler_Release(h);
      });
    }
    return S_OK;
  };
  return v;
}();

const ICoreWebView2FrameCreatedEventArgsVtbl kFrameCreatedVtbl = [] {
  auto v = base_vtbl<kFrameCreatedArgs, ICoreWebView2FrameCreatedEventArgsVtbl>();
  v.get_Frame = [](ICoreWebView2FrameCreatedEventArgs* p, ICoreWebView2Frame** out) {
    return out_object(self<FrameCreatedArgs>(p)->frame, out);
  };
  return v;
}();

// Wildcard match as the runtime applies resource filters: '*' is any run.
bool wildcard(const std::string& pattern, const std::string& text) {
  // Greedy match with backtracking: star and mark remember the last '*' and the text position it
  // began at, so a failed character retries with the star taking one more character.
  std::size_t p = 0, t = 0, star = std::string::npos, mark = 0;
  while (t < text.size()) {
    // Example: "a*c" against "abbc": 'a' matches, '*' records star 1 at text 1, 'c' fails on 'b'
    // twice and each time moves mark on, then 'c' matches the last character, so the match holds.
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string::npos) {
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Trailing stars match an empty rest, so "a*" matches "a"; an empty pattern matches only empty
  // text.
  return p == pattern.size();
}

// Reads from the stream's current position to its end; a null stream gives an empty body.
std::string read_stream(IStream* stream) {
  std::string bytes;
  if (!stream) return bytes;
  // The 64 KiB buffer is on the stack, and the loop reads in chunks of that size.
  char buffer[65536];
  for (;;) {
    ULONG n = 0;
    const HRESULT hr = stream->lpVtbl->Read(stream, buffer, sizeof buffer, &n);
    // Bytes from the last read are kept even when it failed or signalled the end.
    bytes.append(buffer, n);
    if (FAILED(hr) || n == 0) break;
  }
  return bytes;
}

// Raises a resource request as the runtime would for a request the filters
// take, and reports the host's answer.
json request_resource(WebView* view, const std::string& uri, const std::string& method,
                      COREWEBVIEW2_WEB_RESOURCE_CONTEXT context, const std::string& refuse = "") {
  // A request is taken when any filter's pattern matches and its context is ALL or equals the
  // request's context.
  bool taken = false;
  for (const auto& [pattern, filter_context] : view->filters) {
    taken = taken || (wildcard(pattern, uri) &&
                      (filter_context == COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL || filter_context == context));
  }
  // Untaken requests raise no event, as the runtime raises WebResourceRequested only for filtered
  // requests.
  if (!taken) return {{"filtered", false}};
  auto* request = make<Request>(kRequestVtbl, kRequest, {&IID_ICoreWebView2WebResourceRequest});
  request->uri = uri;
  request->method = method;
  // refuse names the one getter that should fail on this request: "get_Uri" or "get_Request".
  request->refuse_uri = refuse == "get_Uri";
  auto* args = make<ResourceArgs>(kResourceArgsVtbl, kResourceArgs, {&IID_ICoreWebView2WebResourceRequestedEventArgs});
  args->request = request;
  args->refuse_request = refuse == "get_Request";
  args->context = context;
  // Handlers answer by putting a response into args, which is examined after they all return.
  const int handlers = raise(view, Event::WebResourceRequested, args);
  json answer = {{"filtered", true}, {"handlers", handlers}, {"response", nullptr}};
  // The whole body goes to the test in base64, together with its byte length.
  if (Response* r = args->response) {
    const std::string body = read_stream(r->content);
    answer["response"] = {{"status", r->status}, {"reason", r->reason}, {"headers", r->headers},
                          {"length", body.size()}, {"body", base64(body)}};
  }
  // Releasing the arguments also releases the request and any response through ResourceArgs'
  // destructor.
  com_release(args);
  return answer;
}

// A navigation as the runtime runs it: starting (which the host may cancel),
// the document's own request, then source change, content loading and
// completion.
json run_navigation(WebView* view, const std::string& uri, bool user_initiated) {
  // This object is reused for ContentLoading and NavigationCompleted below, so the host sees one
  // navigation id throughout.
  auto* args = make<NavigationArgs>(kNavigationStartingVtbl, kNavigationStartingArgs,
                                    {&IID_ICoreWebView2NavigationStartingEventArgs});
  args->uri = uri;
  // Example: a view's first navigation gets id 1 and the next gets 2, whether or not the first was
  // cancelled.
  args->id = view->next_navigation++;
  args->user_initiated = user_initiated;
  // Handlers may set cancel through put_Cancel; it is read once after all of them ran.
  raise(view, Event::NavigationStarting, args);
  json result = {{"uri", uri}, {"cancelled", args->cancel}};
  // A cancelled navigation raises nothing further and leaves the source, frames and document
  // number unchanged.
  if (!args->cancel) {
    json served = request_resource(view, uri, "GET", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT);
    // The document's record keeps the response's status, headers and length but drops the body.
    if (served.contains("response") && served["response"].is_object()) served["response"].erase("body");
    // What the new document starts with: the confirmed scripts, and whether
    // its origin may reach this computer's loopback services.
    served["scripts"] = view->scripts_confirmed;
    // Scripts are listed by id, and only those confirmed before this navigation; a script still
    // awaiting its delayed confirmation does not reach this document.
    served["loopback"] = permission_state(page_context(), origin_of(uri), "loopback-network");
    // The old document goes, and its frames with it.
    for (Frame* f : view->frames) {
      // Each old frame is marked destroyed and told so before the list drops its reference;
      // references the host holds keep the object alive.
      f->destroyed = true;
      raise(f, Event::Destroyed, nullptr);
      com_release(f);
    }
    view->frames.clear();
    // Document numbers start at 1 and count every completed navigation, reloads included.
    served["number"] = ++view->document;
    result["document"] = served;
    // The source changes before SourceChanged is raised, so handlers calling get_Source see the
    // new address.
    view->source = uri;
    // SourceChanged gets an object of its own, released straight after its handlers ran.
    auto* changed = make<NavigationArgs>(kSourceChangedVtbl, kSourceChangedArgs, {&IID_ICoreWebView2SourceChangedEventArgs});
    raise(view, Event::SourceChanged, changed);
    com_release(changed);
    // Swapping the vtable and iids turns the same object into the ContentLoading arguments; the id
    // stays.
    args->lpVtbl = &kContentLoadingVtbl;
    args->iids = {&IID_ICoreWebView2ContentLoadingEventArgs};
    raise(view, Event::ContentLoading, args);
    args->lpVtbl = &kNavigationCompletedVtbl;
    args->iids = {&IID_ICoreWebView2NavigationCompletedEventArgs};
    raise(view, Event::NavigationCompleted, args);
  }
  // Drops the creator's reference; a handler that kept the arguments keeps them alive.
  com_release(args);
  // Every navigation is reported, cancelled or not, whether the host or the test started it.
  send({{"event", "navigation"}, {"result", result}});
  return result;
}

// The web view.
const ICoreWebView2_4Vtbl kWebViewVtbl = [] {
  // Only the members below are implemented; any other slot of ICoreWebView2_4 reports as
  // unimplemented.
  auto v = base_vtbl<kWebView, ICoreWebView2_4Vtbl>();
  v.get_Settings = [](ICoreWebView2_4* p, ICoreWebView2Settings** out) {
    // A refused get_Settings fails as a whole; the settings object itself is unaffected.
    if (refused("get_Settings")) return E_FAIL;
    return out_object(self<WebView>(p)->settings, out);
  };
  v.get_Source = [](ICoreWebView2_4* p, LPWSTR* out) { return out_text(self<WebView>(p)->source, out); };
  // The call is reported at once with a timestamp, and the navigation runs later from the host's
  // message loop, so its events arrive after Navigate has returned.
  v.Navigate = [](ICoreWebView2_4* p, LPCWSTR uri) {
    if (!uri) return E_INVALIDARG;
    auto* view = self<WebView>(p);
    const std::string target = utf8(uri);
    send({{"event", "navigate"}, {"uri", target}, {"time", now_ms()}});
    // Keeps the view alive until the posted navigation has run.
    com_add_ref(view);
    // Navigations the host starts are reported as not user-initiated.
    post([view, target] {
      run_navigation(view, target, false);
      com_release(view);
    });
    return S_OK;
  };
  EVENT_SLOTS(v, NavigationStarting, Event::NavigationStarting);
  EVENT_SLOTS(v, ContentLoading, Event::ContentLoading);
  EVENT_SLOTS(v, SourceChanged, Event::SourceChanged);
  EVENT_SLOTS(v, HistoryChanged, Event::Other);
  EVENT_SLOTS(v, NavigationCompleted, Event::NavigationCompleted);
  EVENT_SLOTS(v, FrameNavigationStarting, Event::Other);
  EVENT_SLOTS(v, FrameNavigationCompleted, Event::Other);
  EVENT_SLOTS(v, ScriptDialogOpening, Event::Other);
  EVENT_SLOTS(v, PermissionRequested, Event::Other);
  EVENT_SLOTS(v, ProcessFailed, Event::Other);
  EVENT_SLOTS(v, WebMessageReceived, Event::WebMessageReceived);
  EVENT_SLOTS(v, NewWindowRequested, Event::NewWindowRequested);
  EVENT_SLOTS(v, DocumentTitleChanged, Event::Other);
  EVENT_SLOTS(v, ContainsFullScreenElementChanged, Event::Other);
  EVENT_SLOTS(v, WebResourceRequested, Event::WebResourceRequested);
  EVENT_SLOTS(v, WindowCloseRequested, Event::Other);
  EVENT_SLOTS(v, WebResourceResponseReceived, Event::Other);
  EVENT_SLOTS(v, DOMContentLoaded, Event::Other);
  EVENT_SLOTS(v, FrameCreated, Event::FrameCreated);
  EVENT_SLOTS(v, DownloadStarting, Event::Other);
  v.AddScriptToExecuteOnDocumentCreated = [](ICoreWebView2_4* p, LPCWSTR script,
                                             ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* h) {
    // The script is recorded and reported at once, with its id being the count of scripts so far;
    // for example, the third script added gets "3".
    if (!script) return E_INVALIDARG;
    auto* view = self<WebView>(p);
    view->scripts.push_back(utf8(script));
    const std::string id = std::to_string(view->scripts.size());
    send({{"event", "addScript"}, {"id", id}, {"script", view->scripts.back()}});
    // Both the view and the handler are held until the delayed completion has run.
    com_add_ref(view);
    if (h) ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler_AddRef(h);
    // Confirmation comes after the completion delay, or at once on close through
    // complete_pending_now.
    complete_later([view, h, id] {
      // Its window gone, the web view is too: the script was never added.
      const HRESULT hr = IsWindow(view->parent) ? S_OK : kWebViewGone;
      // Only a confirmed script joins scripts_confirmed and so reaches later documents.
      if (SUCCEEDED(hr)) {
        view->scripts_confirmed.insert(id);
        send({{"event", "scriptConfirmed"}, {"id", id}, {"time", now_ms()}});
      }
      if (h) {
        // The wide string lives until Invoke returns; on failure the handler gets null instead of
        // an id.
        const std::wstring confirmed = SUCCEEDED(hr) ? wide(id) : std::wstring();
        ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler_Invoke(
            h, hr, SUCCEEDED(hr) ? confirmed.c_str() : nullptr);
        ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler_Release(h);
      }
      com_release(view);
    });
    return S_OK;
  };
  // Parameters arrive as JSON text; run_devtools parses them when the call completes.
  v.CallDevToolsProtocolMethod = [](ICoreWebView2_4* p, LPCWSTR method, LPCWSTR params,
                                    ICoreWebView2CallDevToolsProtocolMethodCompletedHandler* h) {
    // A null method or params fails at once, and nothing is reported.
    if (!method || !params) return E_INVALIDARG;
    auto* view = self<WebView>(p);
    const std::string name = utf8(method), text = utf8(params);
    send({{"event", "devtools"}, {"method", name}, {"params", text}});
    // The handler and view are held until the delayed completion has run.
    if (h) ICoreWebView2CallDevToolsProtocolMethodCompletedHandler_AddRef(h);
    com_add_ref(view);
    // The browser applies the call before it confirms it.
    complete_later([view, h, name, text] {
      // The call takes effect only at completion and only while the parent window exists; once it
      // is gone the call fails with kWebViewGone and an empty answer.
      const auto [hr, answer] =
          IsWindow(view->parent) ? run_devtools(name, text) : std::pair(kWebViewGone, std::string());
      // Reported before the handler runs, with the result it will get.
      send({{"event", "devtoolsConfirmed"}, {"method", name}, {"hresult", unsigned(hr)}, {"time", now_ms()}});
      if (h) {
        ICoreWebView2CallDevToolsProtocolMethodCompletedHandler_Invoke(h, hr, wide(answer).c_str());
        ICoreWebView2CallDevToolsProtocolMethodCompletedHandler_Release(h);
      }
      com_release(view);
    });
    return S_OK;
  };
  // Only reports the call; scripts and scripts_confirmed stay as they are.
  v.RemoveScriptToExecuteOnDocumentCreated = [](ICoreWebView2_4*, LPCWSTR id) {
    send({{"event", "removeScript"}, {"id", utf8(id)}});
    return S_OK;
  };
  // Not run: the completion, posted for after the call returns, reports S_OK and "null".
  v.ExecuteScript = [](ICoreWebView2_4*, LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* h) {
    if (!script) return E_INVALIDARG;
    send({{"event", "executeScript"}, {"script", utf8(script)}});
    if (h) {
      ICoreWebView2ExecuteScriptCompletedHandler_AddRef(h);
      post([h] {
        ICoreWebView2ExecuteScriptCompletedHandler_Invoke(h, S_OK, L"null");
        ICoreWebView2ExecuteScriptCompletedHandler_Release(h);
      });
    }
    return S_OK;
  };
  v.PostWebMessageAsJson = [](ICoreWebView2_4* p, LPCWSTR text) {
    if (!text) return E_INVALIDARG;
    // The document number lets the test tell which document a post was aimed at.
    send({{"event", "postJson"}, {"json", utf8(text)}, {"document", self<WebView>(p)->document}});
    return S_OK;
  };
  v.PostWebMessageAsString = [](ICoreWebView2_4*, LPCWSTR text) {
    if (!text) return E_INVALIDARG;
    send({{"event", "postString"}, {"text", utf8(text)}});
    return S_OK;
  };
  v.AddWebResourceRequestedFilter = [](ICoreWebView2_4* p, LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) {
    if (!uri) return E_INVALIDARG;
    // Filters are appended even when an equal one is already there.
    self<WebView>(p)->filters.emplace_back(utf8(uri), int(context));
    send({{"event", "addFilter"}, {"uri", utf8(uri)}, {"context", int(context)}});
    return S_OK;
  };
  v.RemoveWebResourceRequestedFilter = [](ICoreWebView2_4* p, LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) {
    auto& filters = self<WebView>(p)->filters;
    // Every pair equal in both pattern and context is removed; removing with ALL does not remove a
    // filter added for a single context, and removing one that is not there still answers S_OK.
    std::erase(filters, std::pair<std::string, int>(utf8(uri), int(context)));
    send({{"event", "removeFilter"}, {"uri", utf8(uri)}, {"context", int(context)}});
    return S_OK;
  };
  v.get_DocumentTitle = [](ICoreWebView2_4*, LPWSTR* out) { return out_text("", out); };
  // There is no browser process, so the host's own process id is reported.
  v.get_BrowserProcessId = [](ICoreWebView2_4*, UINT32* out) { return out_value(GetCurrentProcessId(), out); };
  v.get_CanGoBack = [](ICoreWebView2_4*, BOOL* out) { return out_bool(false, out); };
  v.get_CanGoForward = [](ICoreWebView2_4*, BOOL* out) { return out_bool(false, out); };
  v.get_ContainsFullScreenElement = [](ICoreWebView2_4*, BOOL* out) { return out_bool(false, out); };
  v.OpenDevToolsWindow = [](ICoreWebView2_4*) {
    send({{"event", "openDevTools"}});
    return S_OK;
  };
  // Returns a new reference to the environment that made this view.
  v.get_Environment = [](ICoreWebView2_4* p, ICoreWebView2Environment** out) {
    return out_object(self<WebView>(p)->environment, out);
  };
  return v;
}();

// The controller.
const ICoreWebView2Controller4Vtbl kControllerVtbl = [] {
  // Only the members below are implemented; any other slot of ICoreWebView2Controller4 reports as
  // unimplemented.
  auto v = base_vtbl<kController, ICoreWebView2Controller4Vtbl>();
  v.get_IsVisible = [](ICoreWebView2Controller4* p, BOOL* out) { return out_bool(self<Controller>(p)->visible, out); };
  v.put_IsVisible = [](ICoreWebView2Controller4* p, BOOL visible) {
    self<Controller>(p)->visible = visible != FALSE;
    send({{"event", "visible"}, {"value", visible != FALSE}});
    return S_OK;
  };
  // Bounds start as an empty rectangle until the host puts some.
  v.get_Bounds = [](ICoreWebView2Controller4* p, RECT* out) { return out_value(self<Controller>(p)->bounds, out); };
  v.put_Bounds = [](ICoreWebView2Controller4* p, RECT bounds) {
    self<Controller>(p)->bounds = bounds;
    send({{"event", "bounds"}, {"bounds", rect_json(bounds)}});
    return S_OK;
  };
  v.MoveFocus = [](ICoreWebView2Controller4*, COREWEBVIEW2_MOVE_FOCUS_REASON reason) {
    send({{"event", "moveFocus"}, {"reason", int(reason)}});
    return S_OK;
  };
  // Accepted and ignored; nothing is reported.
  v.NotifyParentWindowPositionChanged = [](ICoreWebView2Controller4*) { return S_OK; };
  v.get_ParentWindow = [](ICoreWebView2Controller4* p, HWND* out) {
    return out_value(self<Controller>(p)->parent, out);
  };
  // Only marks the controller closed and reports it; the view stays reachable through main_view.
  v.Close = [](ICoreWebView2Controller4* p) {
    self<Controller>(p)->closed = true;
    send({{"event", "closeController"}});
    return S_OK;
  };
  // Returns a new reference to the controller's view.
  v.get_CoreWebView2 = [](ICoreWebView2Controller4* p, ICoreWebView2** out) {
    return out_object(self<Controller>(p)->view, out);
  };
  v.get_AllowExternalDrop = [](ICoreWebView2Controller4* p, BOOL* out) {
    const json& value = self<Controller>(p)->allow_external_drop;
    // While the host has not put a value, external drops read as allowed.
    return out_bool(value.is_null() || value.get<bool>(), out);
  };
  // A refused put fails and leaves the value null, or as last put.
  v.put_AllowExternalDrop = [](ICoreWebView2Controller4* p, BOOL value) {
    if (refused("put_AllowExternalDrop")) return E_FAIL;
    self<Controller>(p)->allow_external_drop = value != FALSE;
    return S_OK;
  };
  EVENT_SLOTS(v, ZoomFactorChanged, Event::Other);
  EVENT_SLOTS(v, MoveFocusRequested, Event::Other);
  EVENT_SLOTS(v, GotFocus, Event::Other);
  EVENT_SLOTS(v, LostFocus, Event::Other);
  EVENT_SLOTS(v, AcceleratorKeyPressed, Event::Other);
  return v;
}();

// The environment.
const ICoreWebView2EnvironmentVtbl kEnvironmentVtbl = [] {
  // Only controller creation, response creation, the version string and one event pair are
  // implemented; other slots report as unimplemented.
  auto v = base_vtbl<kEnvironment, ICoreWebView2EnvironmentVtbl>();
  v.CreateCoreWebView2Controller = [](ICoreWebView2Environment* p, HWND parent,
                                      ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* h) {
    // Without a handler nothing is created or reported.
    if (!h) return E_POINTER;
    send({{"event", "createController"}, {"parentIsWindow", IsWindow(parent) != FALSE}});
    auto* env = self<Environment>(p);
    // DOVRA_FAKE_WEBVIEW_FAIL=ICoreWebView2Controller4: a runtime from before
    // that interface.
    std::vector<const IID*> controller_iids{&IID_ICoreWebView2Controller, &IID_ICoreWebView2Controller2,
                                            &IID_ICoreWebView2Controller3};
    // With Controller4 refused, the controller still uses the Controller4 vtable, but
    // QueryInterface no longer admits to that interface.
    if (!refused("ICoreWebView2Controller4")) controller_iids.push_back(&IID_ICoreWebView2Controller4);
    // The controller and view are made at once, before the completion; a refused or failed
    // creation still leaves them in g_state.
    auto* controller = make<Controller>(kControllerVtbl, kController, std::move(controller_iids));
    controller->parent = parent;
    auto* view = make<WebView>(kWebViewVtbl, kWebView,
                               {&IID_ICoreWebView2, &IID_ICoreWebView2_2, &IID_ICoreWebView2_3, &IID_ICoreWebView2_4});
    view->environment = env;
    view->parent = parent;
    // The view's reference to the environment, matching its environment field.
    com_add_ref(env);
    view->settings = make<Settings>(kSettingsVtbl, kSettings, {&IID_ICoreWebView2Settings});
    controller->view = view;
    // The list's reference is the controller's first; it is never released, so the controller
    // outlives Close and any release by the host.
    g_state.controllers.push_back(controller);
    // A second reference is held for the pending completion and dropped once it has run.
    com_add_ref(controller);
    ICoreWebView2CreateCoreWebView2ControllerCompletedHandler_AddRef(h);
    // As when the runtime's browser process cannot start; or, by the time
    // the web view is made, its window is gone.
    const bool refuse = refused("controller");
    // Completion follows the delay, as the browser process starts; parent is checked again at that
    // point.
    complete_later([h, controller, refuse, parent] {
      // A window destroyed during the delay makes creation fail even when nothing was refused.
      const bool gone = !IsWindow(parent);
      send({{"event", "controllerReady"}, {"time", now_ms()}, {"refused", refuse}, {"windowGone", gone}});
      // A refusal takes precedence over a missing window in the HRESULT the handler gets.
      if (refuse || gone) {
        ICoreWebView2CreateCoreWebView2ControllerCompletedHandler_Invoke(
            h, refuse ? E_ABORT : HRESULT_FROM_WIN32(ERROR_INVALID_WINDOW_HANDLE), nullptr);
      } else {
        // The controller is passed without an AddRef of its own; a handler that keeps it must
        // AddRef it.
        ICoreWebView2CreateCoreWebView2ControllerCompletedHandler_Invoke(h, S_OK, as<ICoreWebView2Controller>(controller));
      }
      ICoreWebView2CreateCoreWebView2ControllerCompletedHandler_Release(h);
      // Drops the completion's reference; the one in g_state keeps the controller alive.
      com_release(controller);
    });
    return S_OK;
  };
  // Makes a response the host can put into WebResourceRequested arguments; put_Response accepts
  // only responses of this kind.
  v.CreateWebResourceResponse = [](ICoreWebView2Environment*, IStream* content, int status, LPCWSTR reason,
                                   LPCWSTR headers, ICoreWebView2WebResourceResponse** out) {
    if (!out) return E_POINTER;
    // The caller owns the only reference.
    auto* r = make<Response>(kResponseVtbl, kResponse, {&IID_ICoreWebView2WebResourceResponse});
    r->content = content;
    // The response keeps its own reference to the stream until it is destroyed.
    if (content) content->lpVtbl->AddRef(content);
    r->status = status;
    r->reason = utf8(reason);
    r->headers = utf8(headers);
    *out = as<ICoreWebView2WebResourceResponse>(r);
    return S_OK;
  };
  // Reports the same version as the version query.
  v.get_BrowserVersionString = [](ICoreWebView2Environment*, LPWSTR* out) { return out_text(kVersion, out); };
  // The new-version event is registered but never raised.
  EVENT_SLOTS(v, NewBrowserVersionAvailable, Event::Other);
  return v;
}();

// ---- what the test can ask ----------------------------------------------------

WebView* main_view() { return g_state.controllers.empty() ? nullptr : g_state.controllers.front()->view; }

// Before any controller exists the page reads as about:blank.
std::string main_view_source() { return main_view() ? main_view()->source : std::string("about:blank"); }

// The root ancestor of the first controller's parent, so commands act on the host's top-level
// window even when the web view sits in a child window.
HWND top_window() {
  if (g_state.controllers.empty()) return nullptr;
  return GetAncestor(g_state.controllers.front()->parent, GA_ROOT);
}

// CoTaskMemFree accepts the null left by a failed lookup, so the path is freed in both cases.
std::string known_folder(REFKNOWNFOLDERID id) {
  PWSTR path = nullptr;
  std::string out;
  if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &path))) out = utf8(path);
  CoTaskMemFree(path);
  return out;
}

// The window's own big icon as 8-bit RGBA rows from the top, as the
// configuration holds it.
json icon_report(HWND window) {
  // Only the big icon the window itself holds is read; the class icon is not consulted.
  const auto icon = reinterpret_cast<HICON>(SendMessageW(window, WM_GETICON, ICON_BIG, 0));
  ICONINFO info{};
  // A window with no big icon, or an icon whose details cannot be read, reports null.
  if (!icon || !GetIconInfo(icon, &info)) return nullptr;
  json report = nullptr;
  BITMAP bitmap{};
  // An icon without a colour bitmap reports null, although its mask is still freed below.
  if (info.hbmColor && GetObjectW(info.hbmColor, sizeof bitmap, &bitmap)) {
    BITMAPINFO format{};
    format.bmiHeader.biSize = sizeof format.bmiHeader;
    format.bmiHeader.biWidth = bitmap.bmWidth;
    // A negative height asks GetDIBits for rows from the top down.
    format.bmiHeader.biHeight = -bitmap.bmHeight;
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    // Uncompressed 32-bit pixels come out in blue, green, red, alpha order, which the loop below
    // puts right.
    format.bmiHeader.biCompression = BI_RGB;
    // Four bytes per pixel; for example a 32 by 32 icon takes 4096 bytes.
    std::string pixels(std::size_t(bitmap.bmWidth) * bitmap.bmHeight * 4, '\0');
    HDC dc = GetDC(nullptr);
    GetDIBits(dc, info.hbmColor, 0, UINT(bitmap.bmHeight), pixels.data(), &format, DIB_RGB_COLORS);
    ReleaseDC(nullptr, dc);
    // Swapping bytes 0 and 2 of each pixel turns BGRA into RGBA.
    for (std::size_t i = 0; i < pixels.size(); i += 4) std::swap(pixels[i], pixels[i + 2]);
    report = {{"width", bitmap.bmWidth}, {"height", bitmap.bmHeight}, {"rgba", base64(pixels)}};
  }
  // GetIconInfo hands its bitmaps to the caller, so both are deleted here whichever path was
  // taken.
  if (info.hbmColor) DeleteObject(info.hbmColor);
  if (info.hbmMask) DeleteObject(info.hbmMask);
  return report;
}

json window_report() {
  HWND top = top_window();
  // Every window figure depends on the first controller's parent, so nothing is reported before
  // one exists.
  if (!top) return {{"error", "no controller yet"}};
  wchar_t title[512] = {};
  GetWindowTextW(top, title, 512);
  RECT window{}, client{};
  GetWindowRect(top, &window);
  GetClientRect(top, &client);
  MINMAXINFO info{};
  // The maximum is seeded as the default procedure does before the window answers
  // WM_GETMINMAXINFO; only the minimum the window sets is reported.
  info.ptMaxTrackSize = {GetSystemMetrics(SM_CXMAXTRACK), GetSystemMetrics(SM_CYMAXTRACK)};
  SendMessageW(top, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  // The controller figures are the first controller's, the one whose window is reported.
  const Controller* c = g_state.controllers.front();
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  // The work area is that of the monitor nearest to the window.
  GetMonitorInfoW(MonitorFromWindow(top, MONITOR_DEFAULTTONEAREST), &monitor);
  return {{"title", utf8(title)},
          {"workArea", rect_json(monitor.rcWork)},
          {"handle", reinterpret_cast<UINT_PTR>(top)},
          {"window", rect_json(window)},
          {"client", rect_json(client)},
          {"minTrack", {{"width", info.ptMinTrackSize.x}, {"height", info.ptMinTrackSize.y}}},
          {"dpi", GetDpiForWindow(top)},
          {"visible", IsWindowVisible(top) != FALSE},
          {"foreground", GetForegroundWindow() == top},
          {"resizable", (GetWindowLongPtrW(top, GWL_STYLE) & WS_THICKFRAME) != 0},
          {"icon", icon_report(top)},
          {"controllerParentIsTop", c->parent == top},
          {"controllerBounds", rect_json(c->bounds)},
          {"controllerVisible", c->visible}};
}

// Covers every controller made, closed or not, in creation order.
json state_report() {
  json controllers = json::array();
  for (const Controller* c : g_state.controllers) {
    json filters = json::array();
    // Filter contexts are reported as the raw enum values they were added with.
    for (const auto& [uri, context] : c->view->filters) filters.push_back({{"uri", uri}, {"context", context}});
    controllers.push_back({{"closed", c->closed},
                           {"source", c->view->source},
                           {"allowExternalDrop", c->allow_external_drop},
                           {"filters", filters},
                           {"scripts", c->view->scripts},
                           {"settingsChanged", c->view->settings->changed},
                           {"frames", c->view->frames.size()}});
  }
  return {{"userDataFolder", g_state.user_data_folder},
          {"localAppData", known_folder(FOLDERID_LocalAppData)},
          {"roamingAppData", known_folder(FOLDERID_RoamingAppData)},
          {"controllers", controllers}};
}

// The host's dialogs now shown, oldest first: the system's message boxes and
// file dialogs of this thread.
json dialog_report() {
  // Lists only visible windows of the standard dialog class that belong to this thread.
  json shown = json::array();
  // The lambda captures nothing, so it converts to the enumeration callback; the array travels
  // through the LPARAM.
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND window, LPARAM out) -> BOOL {
        wchar_t cls[64] = {};
        GetClassNameW(window, cls, 64);
        // Returning TRUE for every window, matched or not, keeps the enumeration going to the end.
        if (std::wstring(cls) != L"#32770" || !IsWindowVisible(window)) return TRUE;
        wchar_t title[256] = {}, text[1024] = {};
        GetWindowTextW(window, title, 256);
        // The text is read from one fixed item of the dialog; a dialog without that item reports
        // empty text.
        GetDlgItemTextW(window, 0xFFFF, text, 1024);
        reinterpret_cast<json*>(out)->push_back(
            {{"handle", reinterpret_cast<UINT_PTR>(window)}, {"title", utf8(title)}, {"text", utf8(text)}});
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&shown));
  // The system lists the thread's windows newest first.
  std::reverse(shown.begin(), shown.end());
  return shown;
}

// A sub-frame sets out for an address, as the runtime tells it.
void navigate_frame(Frame* frame, const std::string& uri) {
  // Only NavigationStarting is raised for a frame; the id stays 0, and a cancel by a handler
  // changes nothing.
  auto* args = make<NavigationArgs>(kNavigationStartingVtbl, kNavigationStartingArgs,
                                    {&IID_ICoreWebView2NavigationStartingEventArgs});
  args->uri = uri;
  raise(frame, Event::NavigationStarting, args);
  com_release(args);
}

// Searches the current document's frames, nested ones included, by their global id.
Frame* find_frame(WebView* view, int id) {
  for (Frame* f : view->frames) {
    if (f->id == id) return f;
  }
  return nullptr;
}

// Each command is a JSON object naming its command in "cmd"; an error is returned as an "error"
// member rather than thrown.
json run_command(const json& c) {
  const std::string cmd = c.value("cmd", "");
  // These two work before any web view exists.
  if (cmd == "state") return state_report();
  if (cmd == "window") return window_report();
  WebView* view = main_view();
  // Every command below acts on the first controller's view.
  if (!view) return {{"error", "no web view yet"}};
  if (cmd == "resource") {
    // The context defaults to DOCUMENT and is passed on as a raw number.
    const int context = c.value("context", int(COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT));
    return request_resource(view, c.value("uri", ""), c.value("method", "GET"),
                            COREWEBVIEW2_WEB_RESOURCE_CONTEXT(context), c.value("refuse", ""));
  }
  if (cmd == "message") {
    auto* args = make<MessageArgs>(kMessageArgsVtbl, kMessageArgs, {&IID_ICoreWebView2WebMessageReceivedEventArgs});
    args->source = c.value("source", "");
    // With "string" the message is raised as if posted as a string: TryGetWebMessageAsString
    // succeeds, and the JSON form is the quoted text, so "hi" becomes "\"hi\"".
    if (c.contains("string")) {
      args->is_string = true;
      args->string_value = c["string"].get<std::string>();
      args->json_text = json(args->string_value).dump();
    } else {
      // Otherwise the JSON text is passed on unparsed, and TryGetWebMessageAsString fails.
      args->json_text = c.value("json", "null");
    }
    ComObj* target = view;
    // With "frame" the message is raised on that frame instead of the view; an unknown frame is an
    // error and raises nothing.
    if (c.contains("frame")) {
      target = find_frame(view, c["frame"].get<int>());
      if (!target) {
        com_release(args);
        return {{"error", "no such frame"}};
      }
    }
    // The handler count tells the test whether anyone listened on that target.
    const int handlers = raise(target, Event::WebMessageReceived, args);
    com_release(args);
    return {{"handlers", handlers}};
  }
  if (cmd == "frame") {
    // A sub-frame of the page, or with "parent" of another frame; with "url"
    // it then sets out for that address.
    ComObj* parent = view;
    // An unknown parent is an error, checked before any frame is made.
    if (c.contains("parent") && !(parent = find_frame(view, c["parent"].get<int>()))) {
      return {{"error", "no such frame"}};
    }
    // Every frame admits all seven Frame interfaces.
    auto* frame = make<Frame>(kFrameVtbl, kFrame,
                              {&IID_ICoreWebView2Frame, &IID_ICoreWebView2Frame2, &IID_ICoreWebView2Frame3,
                               &IID_ICoreWebView2Frame4, &IID_ICoreWebView2Frame5, &IID_ICoreWebView2Frame6,
                               &IID_ICoreWebView2Frame7});
    frame->id = g_next_frame++;
    frame->name = c.value("name", "");
    // A child frame joins the view's one flat list too, so destroying its parent leaves it in
    // place.
    view->frames.push_back(frame);
    auto* args = make<FrameCreatedArgs>(kFrameCreatedVtbl, kFrameCreatedArgs, {&IID_ICoreWebView2FrameCreatedEventArgs});
    // The event arguments hold their own reference, dropped when they are released below.
    com_add_ref(frame);
    args->frame = frame;
    // FrameCreated is raised on the parent, the view or a frame, so only handlers registered there
    // see it.
    const int handlers = raise(parent, Event::FrameCreated, args);
    com_release(args);
    // The optional first navigation follows the creation event, after the arguments have been
    // released.
    if (c.contains("url")) navigate_frame(frame, c["url"].get<std::string>());
    return {{"frame", frame->id}, {"handlers", handlers}};
  }
  // The frame defaults to 0, which no frame has, so a command without one gets the error.
  if (cmd == "frameNavigate" || cmd == "frameRename" || cmd == "frameDestroy") {
    Frame* frame = find_frame(view, c.value("frame", 0));
    if (!frame) return {{"error", "no such frame"}};
    if (cmd == "frameNavigate") navigate_frame(frame, c.value("url", ""));
    if (cmd == "frameRename") {
      frame->name = c.value("name", "");
      raise(frame, Event::NameChanged, nullptr);
    }
    if (cmd == "frameDestroy") {
      // Destroyed is raised before the frame leaves the list and the list drops its reference.
      frame->destroyed = true;
      raise(frame, Event::Destroyed, nullptr);
      std::erase(view->frames, frame);
      com_release(frame);
    }
    return json::object();
  }
  if (cmd == "newWindow") {
    // "source": {"url", "name"} of the frame that asked, with "kind" ("main"
    // or "iframe") only for a runtime that tells it; null: a runtime from
    // before the source frame was told.
    std::vector<const IID*> iids{&IID_ICoreWebView2NewWindowRequestedEventArgs};
    // A missing "source", or one that is not an object, is treated as an older runtime.
    const json source = c.value("source", json());
    // Only with a source do the arguments admit to the Args2 and Args3 interfaces, so an
    // older-runtime host finds no source frame to ask for.
    if (source.is_object()) {
      iids.push_back(&IID_ICoreWebView2NewWindowRequestedEventArgs2);
      iids.push_back(&IID_ICoreWebView2NewWindowRequestedEventArgs3);
    }
    auto* args = make<NewWindowArgs>(kNewWindowArgsVtbl, kNewWindowArgs, std::move(iids));
    args->uri = c.value("uri", "");
    // New-window requests default to user-initiated.
    args->user_initiated = c.value("userInitiated", true);
    if (source.is_object()) {
      args->source = make<FrameInfo>(kFrameInfoVtbl, kFrameInfo, {&IID_ICoreWebView2FrameInfo, &IID_ICoreWebView2FrameInfo2});
      args->source->source = source.value("url", "");
      args->source->name = source.value("name", "");
      // Any kind other than "main" or "iframe" leaves the frame kind unknown.
      const std::string kind = source.value("kind", "");
      if (kind == "main") args->source->frame_kind = COREWEBVIEW2_FRAME_KIND_MAIN_FRAME;
      if (kind == "iframe") args->source->frame_kind = COREWEBVIEW2_FRAME_KIND_IFRAME;
    }
    // Handled and the new window are read after all handlers ran, then reported to the test.
    const int handlers = raise(view, Event::NewWindowRequested, args);
    json answer = {{"handlers", handlers}, {"handled", args->handled}, {"newWindow", args->new_window_set}};
    com_release(args);
    return answer;
  }
  // Test navigations default to user-initiated, unlike those the host starts.
  if (cmd == "navigate") return run_navigation(view, c.value("uri", ""), c.value("userInitiated", true));
  // As the user's F5: the same address again, as a new document.
  if (cmd == "reload") return run_navigation(view, view->source, false);
  if (cmd == "dialogs") return {{"dialogs", dialog_report()}};
  if (cmd == "answerDialog") {
    // As the user's OK on the oldest dialog shown.
    const json shown = dialog_report();
    // An empty list is reported as an error and nothing is posted.
    if (shown.empty()) return {{"error", "no dialog"}};
    // The dialog is answered asynchronously: the OK command is posted, so the reply does not wait
    // for the dialog to close.
    PostMessageW(reinterpret_cast<HWND>(shown[0]["handle"].get<UINT_PTR>()), WM_COMMAND, IDOK, 0);
    return {{"answered", shown[0]}};
  }
  if (cmd == "resize") {
    // Sizes the window so that its client area gets the asked size.
    HWND top = top_window();
    // The client rectangle starts at 0,0, so its right and bottom are the client's width and
    // height.
    RECT window{}, client{};
    GetWindowRect(top, &window);
    GetClientRect(top, &client);
    // The frame's width; for example a window 816 wide with an 800-wide client gives 16, so asking
    // for 1000 sizes the window to 1016.
    const int dx = (window.right - window.left) - client.right;
    const int dy = (window.bottom - window.top) - client.bottom;
    SetWindowPos(top, nullptr, 0, 0, c.value("width", 0) + dx, c.value("height", 0) + dy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return window_report();
  }
  if (cmd == "settingChange") {
    // As the system announces a changed setting to every top-level window.
    const std::wstring name = wide(c.value("name", ""));
    // Sent only to the host's top-level window, with the setting's name as the message's string.
    SendMessageW(top_window(), WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(name.c_str()));
    return json::object();
  }
  // Answers what the stored grants give for one origin and permission, "prompt" when none applies.
  if (cmd == "permission") {
    // In the page's context unless the test asks for the default one.
    const std::string context = c.value("inDefaultContext", false) ? kDefaultContext : page_context();
    // Origin and name are matched exactly as stored.
    return {{"state", permission_state(context, c.value("origin", ""), c.value("name", ""))}};
  }
  if (cmd == "dpiChanged") {
    // As the system announces a move to a monitor of another DPI, with the
    // rectangle it suggests.
    HWND top = top_window();
    // The same DPI is sent for both axes; it defaults to 96.
    const UINT dpi = c.value("dpi", 96u);
    const json& r = c["rect"];
    // The suggested rectangle is built from left, top, width and height, each defaulting to 0.
    RECT suggested{r.value("left", 0), r.value("top", 0), r.value("left", 0) + r.value("width", 0),
                   r.value("top", 0) + r.value("height", 0)};
    // Sent, not posted, so the window has handled the change before the report below is taken.
    SendMessageW(top, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
    // The frame around a client area at that DPI, to tell the client's
    // minimum from the window's.
    RECT frame{0, 0, 0, 0};
    // Adjusting an empty rectangle yields just the frame's thickness at the new DPI, with no menu
    // counted.
    AdjustWindowRectExForDpi(&frame, DWORD(GetWindowLongW(top, GWL_STYLE)), FALSE,
                             DWORD(GetWindowLongW(top, GWL_EXSTYLE)), dpi);
    json report = window_report();
    report["frameAtDpi"] = {{"width", frame.right - frame.left}, {"height", frame.bottom - frame.top}};
    return report;
  }
  if (cmd == "localStorage") {
    // The profile's local storage, kept in the user data folder as the
    // runtime keeps it there: "set" stores entries, the answer is all of them.
    const std::wstring file = wide(g_state.user_data_folder) + L"\\Local Storage.json";
    json stored = json::object();
    // A missing file starts from an empty object.
    if (FILE* f = _wfopen(file.c_str(), L"rb")) {
      std::string text;
      char buffer[4096];
      for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
      fclose(f);
      // Text that is not JSON does not throw; it yields a value that is not an object.
      stored = json::parse(text, nullptr, false);
    }
    // Without "set" the file is only read; with it, the merged result is written back whole.
    if (c.contains("set")) {
      // Keys in "set" overwrite stored keys of the same name and leave the others.
      for (const auto& [key, value] : c["set"].items()) stored[key] = value;
      if (FILE* f = _wfopen(file.c_str(), L"wb")) {
        const std::string text = stored.dump();
        fwrite(text.data(), 1, text.size(), f);
        fclose(f);
      }
    }
    return {{"entries", stored}};
  }
  if (cmd == "close") {
    // The user closes the window; what the runtime still had under way
    // reaches the host right after.
    PostMessageW(top_window(), WM_CLOSE, 0, 0);
    // Delayed completions still waiting run at once instead of after their delay; each then checks
    // whether the parent window exists, which decides whether it confirms or fails.
    post(complete_pending_now);
    return json::object();
  }
  return {{"error", "unknown command " + cmd}};
}

// Every reply is sent back on the channel, whether it holds a result or an error.
void on_command(const json& c) {
  json reply = run_command(c);
  // The command's "id" is echoed as "reply" so the test can match answers to commands; a command
  // without one gets null.
  reply["reply"] = c.value("id", json());
  send(reply);
}

}  // namespace

}  // namespace fake

using namespace fake;

extern "C" {

// The version query is the first call the host makes, so the channel to the test is connected
// here.
HRESULT STDAPICALLTYPE GetAvailableCoreWebView2BrowserVersionString(PCWSTR browser_folder, LPWSTR* version) {
  if (!version) return E_POINTER;
  // A null browser folder is reported as JSON null.
  connect_channel();
  send({{"event", "versionQuery"}, {"browserFolder", browser_folder ? json(utf8(browser_folder)) : json()}});
  return out_text(kVersion, version);
}

HRESULT STDAPICALLTYPE CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR browser_folder, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  if (!handler) return E_POINTER;
  // Commands from the test reach on_command once this channel is open; if it cannot be opened,
  // creation fails before the handler is touched.
  if (!open_channel(on_command)) return HRESULT_FROM_WIN32(ERROR_CONNECTION_REFUSED);
  // Kept for the state report and for the local storage file.
  g_state.user_data_folder = user_data_folder ? utf8(user_data_folder) : "";
  send({{"event", "createEnvironment"},
        {"browserFolder", browser_folder ? json(utf8(browser_folder)) : json()},
        {"userDataFolder", user_data_folder ? json(g_state.user_data_folder) : json()},
        {"options", options != nullptr}});
  // The runtime makes the profile folder itself.
  if (user_data_folder) SHCreateDirectoryExW(nullptr, user_data_folder, nullptr);
  // The environment's only reference is the one released after the completion runs, so a host that
  // wants to keep it must AddRef it in the handler.
  auto* env = make<Environment>(kEnvironmentVtbl, kEnvironment, {&IID_ICoreWebView2Environment});
  // The handler is held until the posted completion has run.
  ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler_AddRef(handler);
  // Refused, it ends as for a profile folder that the runtime may not use.
  const bool refuse = refused("CreateCoreWebView2EnvironmentWithOptions");
  // Completion is posted, so the handler runs after this call returns, never inside it.
  post([handler, env, refuse] {
    if (refuse) {
      ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler_Invoke(handler, E_ACCESSDENIED, nullptr);
    } else {
      ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler_Invoke(handler, S_OK, as<ICoreWebView2Environment>(env));
    }
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler_Release(handler);
    // On refusal the environment was never handed out, so this release frees it.
    com_release(env);
  });
  return S_OK;
}

}  // extern "C"
