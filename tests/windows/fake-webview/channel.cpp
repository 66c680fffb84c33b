/*
 * Carries JSON lines between the fake web view and the test over a loopback TCP socket.
 * connect_channel opens the socket once. open_channel then creates a message-only window on the
 * calling thread and starts a detached reader thread, which splits incoming bytes into lines and
 * posts each one to that window. The window procedure parses each line and hands it to the stored
 * command callback, or reports it back as a bad command. send works from any thread under a lock,
 * and post queues a task for the window's thread.
 */
#include "channel.hpp"

#include <winsock2.h>

#include <cstdio>
#include <mutex>
#include <thread>

namespace fake {

namespace {

// Two private message numbers above WM_APP, one for a command line and one for a queued task; each
// carries a heap pointer in the LPARAM.
constexpr UINT kCommandMessage = WM_APP + 1;
constexpr UINT kTaskMessage = WM_APP + 2;

// Process-wide channel state. connect_channel and open_channel set it once, and send, post and the
// reader thread read it.
SOCKET g_socket = INVALID_SOCKET;
HWND g_window = nullptr;
std::mutex g_send_lock;
std::function<void(const json&)> g_on_command;

LRESULT CALLBACK dispatch_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == kCommandMessage) {
    // The unique_ptr takes ownership of the string the reader thread allocated, so the string is
    // freed after handling.
    std::unique_ptr<std::string> line(reinterpret_cast<std::string*>(lp));
    // Parsing without exceptions yields a discarded value on bad JSON instead of throwing out of
    // the window procedure.
    const json command = json::parse(*line, nullptr, false);
    if (command.is_discarded()) {
      send({{"event", "badCommand"}, {"line", *line}});
    } else {
      g_on_command(command);
    }
    return 0;
  }
  if (msg == kTaskMessage) {
    std::unique_ptr<std::function<void()>> task(reinterpret_cast<std::function<void()>*>(lp));
    (*task)();
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

// Runs on its own thread until recv fails or the peer closes. Bytes after the last newline stay
// pending until more arrive.
void read_commands(SOCKET s, HWND target) {
  std::string pending;
  char buffer[65536];
  for (;;) {
    const int n = recv(s, buffer, sizeof buffer, 0);
    if (n <= 0) return;
    pending.append(buffer, std::size_t(n));
    // One receive can hold several lines or part of one, so every complete line is taken before
    // reading again.
    for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
      auto* line = new std::string(pending.substr(0, end));
      pending.erase(0, end + 1);
      // If posting fails the window never gets the pointer, so it is freed here.
      if (!PostMessageW(target, kCommandMessage, 0, reinterpret_cast<LPARAM>(line))) delete line;
    }
  }
}

}  // namespace

bool connect_channel() {
  // Later calls reuse the socket that is already open.
  if (g_socket != INVALID_SOCKET) return true;
  wchar_t port_text[16] = {};
  if (!GetEnvironmentVariableW(L"DOVRA_FAKE_WEBVIEW_PORT", port_text, 16)) {
    std::fprintf(stderr, "fake web view: DOVRA_FAKE_WEBVIEW_PORT is not set\n");
    return false;
  }
  WSADATA wsa;
  if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return false;
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // Port text that is not a number reads as 0.
  address.sin_port = htons(u_short(_wtoi(port_text)));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (s == INVALID_SOCKET || connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    std::fprintf(stderr, "fake web view: cannot reach the test on port %ls\n", port_text);
    if (s != INVALID_SOCKET) closesocket(s);
    return false;
  }
  const BOOL on = TRUE;
  // Turns off send coalescing so each short line goes out at once.
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
  g_socket = s;
  return true;
}

bool open_channel(std::function<void(const json&)> on_command) {
  // Only the first call creates the window and reader; later calls return true and keep the first
  // callback.
  if (g_window) return true;
  if (!connect_channel()) return false;
  WNDCLASSW wc{};
  wc.lpfnWndProc = dispatch_proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"DovraFakeWebViewDispatch";
  RegisterClassW(&wc);
  // HWND_MESSAGE makes a message-only window that is never shown and only receives the posted
  // messages on this thread.
  g_window = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
  if (!g_window) return false;
  // The callback is stored before the reader starts, so no command can reach it unset.
  g_on_command = std::move(on_command);
  std::thread(read_commands, g_socket, g_window).detach();
  return true;
}

void send(const json& line) {
  if (g_socket == INVALID_SOCKET) return;
  // Invalid UTF-8 is replaced instead of making dump throw; the newline ends the line for the
  // test's reader.
  const std::string text = line.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
  // The lock keeps lines from different threads from interleaving when one line needs several
  // sends.
  std::lock_guard lock(g_send_lock);
  for (std::size_t done = 0; done < text.size();) {
    const int n = ::send(g_socket, text.data() + done, int(text.size() - done), 0);
    // On an error or a closed socket, the rest of the line is dropped.
    if (n <= 0) return;
    done += std::size_t(n);
  }
}

void post(std::function<void()> fn) {
  auto* task = new std::function<void()>(std::move(fn));
  // Tasks share the window's queue with commands, so they run in posting order after the current
  // callback returns.
  if (!g_window || !PostMessageW(g_window, kTaskMessage, 0, reinterpret_cast<LPARAM>(task))) delete task;
}

std::string utf8(const wchar_t* text) {
  if (!text) return {};
  // With length -1 the count includes the terminator, so an empty string gives n = 1, and the
  // output is sized n - 1.
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return {};
  std::string out(std::size_t(n - 1), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  return out;
}

std::wstring wide(const std::string& text) {
  if (text.empty()) return {};
  // With an explicit length the count has no terminator, so the result is exactly n wide
  // characters.
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
  std::wstring out(std::size_t(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), out.data(), n);
  return out;
}

std::string base64(const std::string& bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Four characters per started group of three bytes: 5 bytes give (5 + 2) / 3 * 4 = 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::uint32_t a = std::uint8_t(bytes[i]);
    const std::uint32_t b = i + 1 < bytes.size() ? std::uint8_t(bytes[i + 1]) : 0;
    const std::uint32_t c = i + 2 < bytes.size() ? std::uint8_t(bytes[i + 2]) : 0;
    const std::uint32_t v = (a << 16) | (b << 8) | c;
    out += kDigits[(v >> 18) & 63];
    out += kDigits[(v >> 12) & 63];
    // Positions past the end of the input become "=": a final lone byte gives two, a final pair
    // gives one.
    out += i + 1 < bytes.size() ? kDigits[(v >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kDigits[v & 63] : '=';
  }
  return out;
}

}  // namespace fake
