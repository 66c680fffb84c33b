// A failed allocation is fatal like every host failure: it is reported with
// its size and the process ends through the platform's fatal end, instead of
// unwinding.
#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <new>
#include <string_view>

#include "core/fatal.hpp"
#include "core/heap.hpp"

namespace {

namespace platform = dovra::platform;

// Builds the message in a stack buffer. Twenty characters hold any 64-bit size in decimal, and the
// two NULs counted by sizeof add spare room.
[[noreturn]] void allocation_failed(std::size_t size) {
  // Put together on the stack: there is no memory to be had.
  static constexpr char head[] = "memory allocation of ";
  static constexpr char tail[] = " bytes failed\n";
  char text[sizeof head + 20 + sizeof tail];
  // Copies sizeof minus one so that the string's terminating NUL is left out.
  char* end = std::copy(head, head + sizeof head - 1, text);
  end = std::to_chars(end, text + sizeof text, size).ptr;
  end = std::copy(tail, tail + sizeof tail - 1, end);
  platform::write_stderr(std::string_view(text, std::size_t(end - text)));
  platform::end_process_fail_fast();
}

// A zero-byte request is rounded up to one byte, so malloc returns a real block and a null result
// always means there was no memory.
std::size_t block_size(std::size_t size) { return size ? size : 1; }
// Raises small alignments to a pointer's size, the minimum that allocate_aligned_block accepts.
std::size_t block_align(std::align_val_t align) { return std::max(std::size_t(align), sizeof(void*)); }

void* allocate(std::size_t size) {
  void* p = std::malloc(block_size(size));
  if (!p) allocation_failed(size);
  return p;
}

void* allocate_aligned(std::size_t size, std::align_val_t align) {
  void* p = platform::allocate_aligned_block(block_size(size), block_align(align));
  if (!p) allocation_failed(size);
  return p;
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, std::align_val_t align) { return allocate_aligned(size, align); }
void* operator new[](std::size_t size, std::align_val_t align) { return allocate_aligned(size, align); }

// The nothrow forms keep their contract: null on failure.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(block_size(size)); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(block_size(size)); }
// Returns null on failure, as nothrow forms must, instead of ending the process.
void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  return platform::allocate_aligned_block(block_size(size), block_align(align));
}
// Forwards to the single-object nothrow aligned form, so both get the same rounding.
void* operator new[](std::size_t size, std::align_val_t align, const std::nothrow_t& nt) noexcept {
  return operator new(size, align, nt);
}

void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
// Sized forms ignore the size, because free does not need it.
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
// Blocks from the aligned new forms must go back through free_aligned_block and never through
// free(). The aligned delete forms pair with them for that reason.
void operator delete(void* p, std::align_val_t) noexcept { platform::free_aligned_block(p); }
void operator delete[](void* p, std::align_val_t) noexcept { platform::free_aligned_block(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { platform::free_aligned_block(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { platform::free_aligned_block(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { platform::free_aligned_block(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { platform::free_aligned_block(p); }
