// The heap under the host's operator new for over-aligned types. The core
// declares it and each platform's run time supplies it: the C library has
// no aligned allocation that free() can give back on every platform.
#pragma once

#include <cstddef>

namespace dovra::platform {

// `size` bytes at `align` (a power of two, at least a pointer's size), null
// when there is no memory. Only free_aligned_block gives such a block back.
void* allocate_aligned_block(std::size_t size, std::size_t align) noexcept;
void free_aligned_block(void* p) noexcept;

}  // namespace dovra::platform
