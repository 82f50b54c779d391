// Starting the process pool's worker threads before any call can be short of memory.
#pragma once

namespace ksn::pool {

/// Starts the process pool's worker threads now, all at once: each takes its stack and its
/// thread-local blocks here, never in a later loop, so that no loop starts a thread when memory
/// may have run short. Where the room cannot hold the threads (their stacks, and under an
/// address-space limit their heap arenas) it throws memory::NoRoom naming the worker threads
/// and the pool stays unstarted: the first loop tries again, refused the same way while the
/// room stays short. A thread that could not start is the same refusal, once: the pool then
/// runs on the threads that did. Does nothing once started.
void start();

}  // namespace ksn::pool
