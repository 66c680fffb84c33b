#pragma once

namespace dovra::platform::win32 {

// CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT: no console window for the
// child, and the environment block is given explicitly in UTF-16.
inline constexpr unsigned long kSidecarCreationFlags = 0x08000000UL | 0x00000400UL;

}  // namespace dovra::platform::win32
