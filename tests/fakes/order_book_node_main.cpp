// order_book_node: the fake node with an order book that remembers, behind the fake Tor network,
// as a program of its own for page tests that drive the real back end through vorl-call.
//   order_book_node [--swaps FILE] [--ledger FILE] [--esplora]
// Once listening it prints one line, {"socks":"127.0.0.1:PORT","node_host":"HOST"}, and serves
// until SIGINT or SIGTERM. POST "/order" adds the posted order, GET "/pool" lists the orders in
// the order they came, DELETE "/order/ID" removes the order whose id is ID percent-decoded
// (404 when there is none). GET "/swaps" and "/all_transactions" answer the text of FILE,
// read at each request ("[]" without the option or the file); POST "/send_tx" takes anything.
// Everything else as FakeNode.
// With --esplora it also runs the Esplora stand-in behind the same fake Tor network, as the two
// hosts "esplora-primary.test" and "esplora-fallback.test" (port 80), and the line adds
// "esplora":[PRIMARY_BASE,FALLBACK_BASE] and "esplora_port":PORT (its loopback port, where a
// test reaches POST /dev/btc/fund and /dev/btc/mine directly).
// Every request is logged to standard error as "METHOD PATH".
//   order_book_node --sealed-output KYBER_PUBLIC_HEX FLAMES
// prints, instead, one output sealed to that key for that amount (the JSON of a ledger output)
// and exits: a test's ledger can then hold a lock that the wallet recognises as its own.
#include <signal.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "base/mutex.h"
#include "fakes/fake_esplora.h"
#include "fakes/fake_node.h"
#include "fakes/fake_socks.h"
#include "ledger/commitment.h"
#include "ledger/record_json.h"
#include "ledger/stealth.h"
#include "support/error_text.h"

namespace {

using vorl::fake::HttpReply;
using vorl::fake::ReceivedRequest;

constexpr const char* kHost = "vorlpagetestnodeaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.onion";

std::string file_text(const std::string& path) {
  if (path.empty()) return "[]";
  std::ifstream in(path, std::ios::binary);
  if (!in) return "[]";
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percent_decode(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && hex_digit(s[i + 1]) >= 0 && hex_digit(s[i + 2]) >= 0) {
      out += static_cast<char>(hex_digit(s[i + 1]) * 16 + hex_digit(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--sealed-output") {
    const std::uint64_t flames = std::stoull(argv[3]);
    auto out = vorl::ledger::make_stealth_output(argv[2], flames,
                                                 vorl::ledger::commit(flames, vorl::ledger::random_blinding()));
    if (!out) {
      std::cerr << "order_book_node: " << out.error() << "\n";
      return 2;
    }
    std::cout << vorl::ledger::to_json(*out).dump() << "\n";
    return 0;
  }
  std::string swaps_file, ledger_file;
  bool with_esplora = false;
  for (int i = 1; i < argc; ++i) {
    const std::string opt = argv[i];
    if ((opt == "--swaps" || opt == "--ledger") && i + 1 < argc) {
      (opt == "--swaps" ? swaps_file : ledger_file) = argv[++i];
    } else if (opt == "--esplora") {
      with_esplora = true;
    } else {
      std::cerr << "usage: order_book_node [--swaps FILE] [--ledger FILE] [--esplora]\n";
      return 2;
    }
  }
  // The signals are taken by sigwait below, never by a thread of the servers.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  // The order book the node's handlers share.
  struct Book {
    vorl::Mutex mu;
    nlohmann::ordered_json orders VORL_GUARDED_BY(mu) = nlohmann::ordered_json::array();
  } book;
  vorl::fake::FakeNode node;
  vorl::fake::FakeSocks socks;
  socks.map(kHost, 8100, node.port());

  const auto logged = [](const ReceivedRequest& r) { std::cerr << r.method << " " << r.path << std::endl; };
  node.set_handler("POST", "/order", [&](const ReceivedRequest& r) {
    logged(r);
    auto order = nlohmann::ordered_json::parse(r.body, nullptr, false);
    if (!order.is_object()) return HttpReply::status(400, "Bad Request", "not an order");
    vorl::MutexLock l(book.mu);
    book.orders.push_back(std::move(order));
    return HttpReply::ok("{\"status\":\"ok\"}");
  });
  node.set_handler("GET", "/pool", [&](const ReceivedRequest& r) {
    logged(r);
    vorl::MutexLock l(book.mu);
    return HttpReply::ok(book.orders.dump());
  });
  node.set_handler("DELETE", "/order/*", [&](const ReceivedRequest& r) {
    logged(r);
    const std::string id = percent_decode(r.path.substr(std::string("/order/").size()));
    vorl::MutexLock l(book.mu);
    for (auto it = book.orders.begin(); it != book.orders.end(); ++it) {
      if (it->contains("id") && (*it)["id"] == id) {
        book.orders.erase(it);
        return HttpReply::ok("{\"status\":\"ok\"}");
      }
    }
    return HttpReply::status(404, "Not Found", "no such order");
  });
  node.set_handler("POST", "/send_tx", [&](const ReceivedRequest& r) {
    logged(r);
    return HttpReply::ok("{\"status\":\"ok\"}");
  });
  node.set_handler("GET", "/swaps", [&](const ReceivedRequest& r) {
    logged(r);
    return HttpReply::ok(file_text(swaps_file));
  });
  node.set_handler("GET", "/all_transactions", [&](const ReceivedRequest& r) {
    logged(r);
    return HttpReply::ok(file_text(ledger_file));
  });

  std::optional<vorl::fake::FakeEsplora> esplora;
  nlohmann::json line = {{"socks", "127.0.0.1:" + std::to_string(socks.port())}, {"node_host", kHost}};
  if (with_esplora) {
    esplora.emplace();
    line["esplora"] = nlohmann::json::array();
    for (const char* host : {"esplora-primary.test", "esplora-fallback.test"}) {
      socks.map(host, 80, esplora->port());
      line["esplora"].push_back(std::string("http://") + host + "/testnet/api");
    }
    line["esplora_port"] = esplora->port();
  }
  std::cout << line.dump() << std::endl;
  int sig = 0;
  sigwait(&stop_signals, &sig);
  socks.stop();
  node.stop();
  if (esplora) esplora->stop();
  return 0;
}
