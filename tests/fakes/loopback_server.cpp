/*
 * Runs an accept loop and the connection handlers as coroutines on one io_context, driven by one
 * thread. A list of weak references lets stop() close open sockets without keeping finished ones
 * alive.
 */
#include "fakes/loopback_server.h"
#include "base/mutex.h"

#include <future>
#include <thread>
#include <vector>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>

namespace vorl::fake {

using asio::ip::tcp;

struct LoopbackServer::Impl {
  explicit Impl(Serve s) : serve(std::move(s)) {}

  Serve serve;
  asio::io_context io;
  // Keeps run() from returning when nothing is pending, so work posted by stop() is still carried
  // out after accepting has ended.
  asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
  tcp::acceptor acceptor{io};
  std::thread thread;
  std::uint16_t port = 0;

  Mutex mu;
  std::vector<std::weak_ptr<tcp::socket>> open VORL_GUARDED_BY(mu);

  asio::awaitable<void> accept_loop() {
    constexpr auto use_tuple = asio::experimental::as_tuple(asio::use_awaitable);
    for (;;) {
      auto s = std::make_shared<tcp::socket>(io);
      auto [ec] = co_await acceptor.async_accept(*s, use_tuple);
      if (ec) co_return;
      {
        MutexLock l(mu);
        open.push_back(s);
      }
      asio::co_spawn(io, serve(s), asio::detached);
    }
  }
};

// The socket listens before the thread starts, so a failure throws with no thread to join, and
// port() is valid once this returns. With port 0 the number is read back from the bound socket.
LoopbackServer::LoopbackServer(Serve serve, std::uint16_t port) : impl_(std::make_unique<Impl>(std::move(serve))) {
  auto& m = *impl_;
  tcp::endpoint ep(asio::ip::make_address("127.0.0.1"), port);
  m.acceptor.open(ep.protocol());
  m.acceptor.set_option(tcp::acceptor::reuse_address(true));
  m.acceptor.bind(ep);
  m.acceptor.listen();
  m.port = m.acceptor.local_endpoint().port();
  asio::co_spawn(m.io, m.accept_loop(), asio::detached);
  m.thread = std::thread([&m] { m.io.run(); });
}

// stop() needs the thread still running, so it comes first; the join then lets Impl be destroyed
// unused.
LoopbackServer::~LoopbackServer() {
  stop();
  impl_->work.reset();
  impl_->io.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

asio::io_context& LoopbackServer::io() { return impl_->io; }

std::uint16_t LoopbackServer::port() const { return impl_->port; }

// Closes the sockets on the thread that uses them and waits for it, so it must not be called from
// a handler: that thread would wait for itself.
void LoopbackServer::stop() {
  auto& m = *impl_;
  std::promise<void> done;
  asio::post(m.io, [&m, &done] {
    std::error_code ignored;
    m.acceptor.close(ignored);
    {
      MutexLock l(m.mu);
      for (auto& w : m.open)
        if (auto s = w.lock()) s->close(ignored);
      m.open.clear();
    }
    done.set_value();
  });
  done.get_future().wait();
}

}  // namespace vorl::fake
