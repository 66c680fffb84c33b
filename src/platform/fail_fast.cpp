// The host's fatal end: at once, without clean-up.
#include "core/fatal.hpp"

#if defined(_WIN32)
#include <intrin.h>
#else
#include <cstdlib>
#endif

namespace dovra::platform {

void end_process_fail_fast() {
#if defined(_WIN32)
  __fastfail(7);  // FAST_FAIL_FATAL_APP_EXIT
#else
  std::abort();
#endif
}

}  // namespace dovra::platform
