/*
 * Carries out conversions between the host's UTF-8 and Windows' UTF-16, turns system error codes
 * and HRESULTs into readable messages, quotes one command-line argument, and builds the
 * de-duplicated, sorted environment block that CreateProcessW takes. The functions share no state;
 * the error and environment helpers build on widen and narrow.
 */
#include "platform/win32/win32_text.hpp"

#include <windows.h>

#include <algorithm>
#include <cstdio>

namespace dovra::platform::win32 {

std::wstring widen(std::string_view utf8) {
  if (utf8.empty()) return {};
  // The first call, given no buffer, only measures the UTF-16 length; the second fills a string of
  // exactly that size. The input length is passed explicitly, so no terminator is counted.
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
  std::wstring out(std::size_t(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), out.data(), n);
  return out;
}

std::string narrow(std::wstring_view utf16) {
  if (utf16.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), int(utf16.size()), nullptr, 0, nullptr, nullptr);
  std::string out(std::size_t(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, utf16.data(), int(utf16.size()), out.data(), n, nullptr, nullptr);
  return out;
}

namespace {

// The system's own text for a code, in the user's language and as UTF-8.
std::string system_text(unsigned long code) {
  wchar_t* text = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
      0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  // A lookup that finds no text yields "unknown error" rather than an empty message.
  std::wstring message = n && text ? std::wstring(text, n) : L"unknown error";
  if (text) LocalFree(text);
  // System messages end in a line break, which would otherwise land before " (os error N)".
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' ')) {
    message.pop_back();
  }
  return narrow(message);
}

}  // namespace

std::string describe_error(unsigned long code) {
  return system_text(code) + " (os error " + std::to_string(code) + ")";
}

std::string describe_hresult(long hr) {
  return system_text(static_cast<unsigned long>(hr)) + " (" + hresult_hex(hr) + ")";
}

std::string hresult_hex(long hr) {
  // Room for "0x", eight hex digits and the terminator; the mask keeps the value to 32 bits
  // whatever the width of unsigned long.
  char text[11];
  std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(hr) & 0xFFFFFFFFUL);
  return text;
}

std::wstring quote_argument(std::wstring_view arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) return std::wstring(arg);
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes count only before a quote: double them there.
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out.push_back(c);
  }
  // Trailing backslashes sit before the closing quote, so they are doubled as well.
  out.append(backslashes * 2, L'\\');
  out.push_back(L'"');
  return out;
}

namespace {

// A name's end: the first "=" after the first character, since the hidden
// per-drive entries ("=C:=C:\dir") start with one.
std::wstring_view entry_name(std::wstring_view entry) {
  const auto eq = entry.find(L'=', 1);
  return entry.substr(0, eq);
}

int compare_names(std::wstring_view a, std::wstring_view b) {
  // The ordinal, case-ignoring result (less, equal or greater) becomes a negative, zero or
  // positive value for the shadow check and the sort below.
  return CompareStringOrdinal(a.data(), int(a.size()), b.data(), int(b.size()), TRUE) - CSTR_EQUAL;
}

}  // namespace

std::wstring environment_block(const std::vector<std::string>& entries) {
  std::vector<std::wstring> kept;
  kept.reserve(entries.size());
  // Walking from the back keeps the last entry of each name: from {"Path=a", "PATH=b"} only
  // "PATH=b" survives. Entries that are empty after widening are dropped.
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    std::wstring entry = widen(*it);
    if (entry.empty()) continue;
    const bool shadowed = std::any_of(kept.begin(), kept.end(), [&](const std::wstring& later) {
      return compare_names(entry_name(later), entry_name(entry)) == 0;
    });
    if (!shadowed) kept.push_back(std::move(entry));
  }
  std::stable_sort(kept.begin(), kept.end(), [](const std::wstring& a, const std::wstring& b) {
    return compare_names(entry_name(a), entry_name(b)) < 0;
  });
  std::wstring block;
  for (const auto& entry : kept) {
    block += entry;
    block.push_back(L'\0');
  }
  // With no entries the block is just two NULs.
  if (kept.empty()) block.push_back(L'\0');
  block.push_back(L'\0');
  return block;
}

}  // namespace dovra::platform::win32
