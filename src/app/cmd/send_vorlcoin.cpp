// The command send_vorlcoin: its arguments and its handler.
#include "app/cmd/command_kit.h"

#include "ledger/send_vorlcoin.h"

namespace vorl::app::cmd {

Command send_vorlcoin() {
  return task_cmd("send_vorlcoin",
                  {{"recipientKyberHex", String},
                   {"amount", Number},
                   {"senderDilithiumSecretHex", String},
                   {"senderDilithiumPublicHex", String},
                   {"senderKyberSecretHex", String},
                   {"senderKyberPublicHex", String},
                   {"htlcHashHex", OptString},
                   {"htlcTimeout", OptU64}},
                  [](const Args& a) -> asio::awaitable<Result<Json>> {
                    ledger::SendRequest r{a.str("recipientKyberHex"),        a.num("amount"),
                                          a.str("senderDilithiumSecretHex"), a.str("senderDilithiumPublicHex"),
                                          a.str("senderKyberSecretHex"),     a.str("senderKyberPublicHex"),
                                          a.opt_str("htlcHashHex"),          a.opt_u64("htlcTimeout")};
                    co_return answer(co_await ledger::send_vorlcoin(std::move(r)));
                  });
}

}  // namespace vorl::app::cmd
