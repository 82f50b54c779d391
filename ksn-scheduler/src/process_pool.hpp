// The process-wide pool: built at the first loop that asks for it (or for its thread count), with
// the count KSN_NUM_THREADS gives or else the logical processors, and built anew in the child of
// a fork, whose parent's workers do not exist there.
#pragma once

#include "worker_threads.hpp"

namespace ksn::pool::detail {

/// The pool of this process (never destroyed: its workers wait until the process ends).
WorkerThreads& process_pool();

}  // namespace ksn::pool::detail
