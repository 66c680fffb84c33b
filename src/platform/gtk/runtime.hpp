#pragma once
// The run-time declarations are shared by every platform; this name stays
// for the one source that still includes it from here.
#include "platform/runtime.hpp"
