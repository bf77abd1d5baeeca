// The Esplora stand-in behind the fake Tor network, wired into the wallet's configuration: the
// wallet's Tor client becomes a FakeSocks proxy that joins the two test Esplora hosts (port 80,
// plain HTTP on loopback) to one FakeEsplora, and the Esplora bases become
// "http://HOST/testnet/api". The wallet's own bridge and its libcurl client are the real ones.
//
// The FakeSocks lives for the whole test process; each EsploraOverTor maps it to its own
// stand-in.
// Header-only: include it from tests that link the btc module.
#pragma once

#include <memory>
#include <string>

#include "base/config.h"
#include "fakes/fake_esplora.h"
#include "fakes/fake_socks.h"
#include "tor/tor_client.h"

namespace vorl::test {

inline constexpr const char* kEsploraPrimaryHost = "esplora-primary.test";
inline constexpr const char* kEsploraFallbackHost = "esplora-fallback.test";

class EsploraOverTor {
 public:
  EsploraOverTor() {
    fake::FakeSocks& s = socks();
    s.map(kEsploraPrimaryHost, 80, esplora.port());
    s.map(kEsploraFallbackHost, 80, esplora.port());
    config::set_tor_socks(config::SocksEndpoint{"127.0.0.1", s.port()});
    config::set_esplora(primary_base(), fallback_base());
    tor::testing::set_tor_bootstrap(nullptr);
  }
  ~EsploraOverTor() {
    socks().clear(kEsploraPrimaryHost, 80);
    socks().clear(kEsploraFallbackHost, 80);
  }
  EsploraOverTor(const EsploraOverTor&) = delete;
  EsploraOverTor& operator=(const EsploraOverTor&) = delete;

  [[nodiscard]] static std::string primary_base() {
    return std::string("http://") + kEsploraPrimaryHost + "/testnet/api";
  }
  [[nodiscard]] static std::string fallback_base() {
    return std::string("http://") + kEsploraFallbackHost + "/testnet/api";
  }

  // The process's one stand-in Tor network.
  [[nodiscard]] static fake::FakeSocks& socks() {
    static fake::FakeSocks s;
    return s;
  }

  fake::FakeEsplora esplora;
};

}  // namespace vorl::test
