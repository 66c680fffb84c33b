#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace dovra::platform::win32 {

// The host keeps text as UTF-8; Windows speaks UTF-16.
std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);

// The system's text for an error code, then " (os error N)".
std::string describe_error(unsigned long code);

// "0x80070002": how COM failures are named in reports.
std::string hresult_hex(long hr);

// The system's text for a COM failure, then its code: "... (0x80070005)".
std::string describe_hresult(long hr);

// One command-line argument quoted so that the C run time's parser gives it
// back unchanged.
std::wstring quote_argument(std::wstring_view arg);

// An environment block for CreateProcessW: "NAME=value" entries, each ended
// by a NUL, the block ended by one more. Names compare without regard to
// case as Windows does: of entries with the same name the last one wins, and
// the block is sorted by name.
std::wstring environment_block(const std::vector<std::string>& entries);

}  // namespace dovra::platform::win32
