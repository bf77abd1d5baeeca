// The process's asynchronous runtime: one io_context run by a small thread pool (task
// commands, the network monitor, the SOCKS5 bridge, every Tor stream), and a separate pool
// for blocking library work.
#pragma once

#include <cstdint>

#include <asio/io_context.hpp>
#include <asio/thread_pool.hpp>

namespace vorl {

// The shared io_context. Created on first use; its threads start with start_runtime().
[[nodiscard]] asio::io_context& runtime();

// Starts `threads` threads running runtime() (at least 2; 0 means one per core, at least 2),
// after raise_open_file_limit(). Idempotent: later calls do nothing. The threads run until the
// process ends: exit() does not end them (they are killed with it, never wound down).
void start_runtime(unsigned threads = 0);

// Stack hygiene for the runtime's threads. A task that handled secrets may have run its parts
// on any of them, and each part left copies below the handler that ran it. After
// request_stack_wipe(), every runtime thread zeroes its stack (wipe_stack) from its own loop,
// below which every handler ran: once its current handler returns, or within
// 0.2 s when it is idle. Cheap to call; a wipe is a few microseconds per thread.
void request_stack_wipe() noexcept;

// Returns once every runtime thread has wiped its stack since the last request_stack_wipe()
// made before this call (at once when the runtime has not started).
void wait_for_stack_wipes();

// Raises the soft limit on open files to the hard one (many systems start processes at 1024
// while allowing far more): the SOCKS5 bridge, the node exchange and the Esplora client all
// hold sockets, and running out of them turns every request into a failure. Returns the soft
// limit now in force (0 when it cannot be read).
std::uint64_t raise_open_file_limit();

// Pool for blocking work (libcurl, long computations), kept apart so that it never starves
// the io_context's threads.
[[nodiscard]] asio::thread_pool& blocking_pool();

}  // namespace vorl
