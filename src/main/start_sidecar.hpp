#pragma once

#include "core/result.hpp"
#include "shell/app.hpp"

namespace dovra {

inline constexpr const char* kSidecarProgram = "dovra-sidecar";
inline constexpr const char* kSidecarDataDirVariable = "DOVRA_DESKTOP_DATA_DIR";

// The setup step: gives the sidecar its data folder and starts it. Every
// failure ends the process, so it always reports success.
Status start_sidecar(shell::App& app);

}  // namespace dovra
