// The worker process of one connection (worker.cpp).
#pragma once
#include "runtime/om/server/serve.h"

namespace qor::om {

// Serves the connection until the client hangs up or breaks a frame; the process's exit code.
int run_worker(int fd, int connection_number, const ServeOptions& options);

}  // namespace qor::om
