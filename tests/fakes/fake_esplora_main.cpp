// The Esplora stand-in as a program of its own (the Bitcoin half of the development network):
//   fake_esplora
// listens on a loopback port of its choosing, prints {"port":N} once on standard output, and
// serves until SIGINT or SIGTERM. Funds and blocks through POST /dev/btc/fund and /dev/btc/mine.
#include <signal.h>

#include <iostream>

#include "fakes/fake_esplora.h"

int main() {
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  // Blocked before any thread starts, so that only sigwait below receives them.
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  vorl::fake::FakeEsplora esplora;
  std::cout << "{\"port\":" << esplora.port() << "}" << std::endl;
  int sig = 0;
  sigwait(&stop_signals, &sig);
  esplora.stop();
  return 0;
}
