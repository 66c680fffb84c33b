// A failed allocation is fatal like every host failure: it is reported with
// its size and the process ends through fail-fast, instead of unwinding.
#include <malloc.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/fatal.hpp"

namespace {

[[noreturn]] void allocation_failed(std::size_t size) {
  // Put together on the stack: there is no memory to be had.
  static constexpr char head[] = "memory allocation of ";
  static constexpr char tail[] = " bytes failed\n";
  char text[sizeof head + 20 + sizeof tail];
  char* end = std::copy(head, head + sizeof head - 1, text);
  end = std::to_chars(end, text + sizeof text, size).ptr;
  end = std::copy(tail, tail + sizeof tail - 1, end);
  dovra::platform::write_stderr(std::string_view(text, std::size_t(end - text)));
  dovra::platform::end_process_fail_fast();
}

void* allocate(std::size_t size) {
  void* p = std::malloc(size ? size : 1);
  if (!p) allocation_failed(size);
  return p;
}

// Over-aligned blocks come from the aligned heap and must go back to it.
void* allocate_aligned(std::size_t size, std::align_val_t align) {
  void* p = _aligned_malloc(size ? size : 1, std::max(std::size_t(align), sizeof(void*)));
  if (!p) allocation_failed(size);
  return p;
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, std::align_val_t align) { return allocate_aligned(size, align); }
void* operator new[](std::size_t size, std::align_val_t align) { return allocate_aligned(size, align); }

// The nothrow forms keep their contract: null on failure.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size ? size : 1); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size ? size : 1); }
void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  return _aligned_malloc(size ? size : 1, std::max(std::size_t(align), sizeof(void*)));
}
void* operator new[](std::size_t size, std::align_val_t align, const std::nothrow_t& nt) noexcept {
  return operator new(size, align, nt);
}

void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { _aligned_free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { _aligned_free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { _aligned_free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { _aligned_free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { _aligned_free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { _aligned_free(p); }
