// The process's asynchronous runtime: one io_context run by a small thread pool (task
// commands, the network monitor, the SOCKS5 bridge, every Tor stream), and a separate pool
// for blocking library work.
#pragma once

#include <asio/io_context.hpp>
#include <asio/thread_pool.hpp>

namespace vorl {

// The shared io_context. Created on first use; its threads start with start_runtime().
[[nodiscard]] asio::io_context& runtime();

// Starts `threads` threads running runtime() (at least 2; 0 means one per core, at least 2).
// Idempotent: later calls do nothing.
void start_runtime(unsigned threads = 0);

// Pool for blocking work (libcurl, long computations), kept apart so that it never starves
// the io_context's threads.
[[nodiscard]] asio::thread_pool& blocking_pool();

}  // namespace vorl
