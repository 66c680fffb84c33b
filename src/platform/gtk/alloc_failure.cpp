// A failed allocation is fatal like every host failure: it is reported with
// its size and the process ends at once, instead of unwinding.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <new>

namespace {

// Writes straight to descriptor 2 and loops over partial writes. On an error or a zero-byte write
// it gives up, since nothing more can be done on this path.
void write_text(const char* s, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(2, s, n);
    if (w <= 0) return;
    s += w;
    n -= std::size_t(w);
  }
}

[[noreturn]] void allocation_failed(std::size_t size) {
  // No allocation here: the message is put together on the stack.
  char digits[24];
  // Digits fill the buffer from its end: 1234 leaves i at 20, with "1234" in the last four places.
  // 24 places hold the 20 digits of the largest 64-bit size, and a size of 0 still writes "0"
  // through the do-while.
  std::size_t i = sizeof digits;
  do {
    digits[--i] = char('0' + size % 10);
    size /= 10;
  } while (size > 0);
  static const char head[] = "memory allocation of ";
  static const char tail[] = " bytes failed\n";
  write_text(head, sizeof head - 1);
  write_text(digits + i, sizeof digits - i);
  write_text(tail, sizeof tail - 1);
  std::abort();
}

void* allocate(std::size_t size) {
  // A zero-size request is served as one byte, so each call returns a distinct non-null pointer,
  // as operator new must.
  void* p = std::malloc(size ? size : 1);
  if (!p) allocation_failed(size);
  return p;
}

void* allocate_aligned(std::size_t size, std::align_val_t align) {
  // posix_memalign needs an alignment that is a multiple of sizeof(void*), so smaller requested
  // alignments are raised to it.
  const std::size_t a = std::max(std::size_t(align), sizeof(void*));
  void* p = nullptr;
  if (posix_memalign(&p, a, size ? size : 1) != 0) allocation_failed(size);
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
  void* p = nullptr;
  return posix_memalign(&p, std::max(std::size_t(align), sizeof(void*)), size ? size : 1) == 0 ? p : nullptr;
}
void* operator new[](std::size_t size, std::align_val_t align, const std::nothrow_t& nt) noexcept {
  return operator new(size, align, nt);
}

// Every form uses free, since memory from both malloc and posix_memalign is released by free; the
// size and alignment hints are ignored.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
