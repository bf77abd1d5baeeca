// The command send_vorlcoin: its arguments and its handler.
#include "app/cmd/shared_commands.h"

#include "ledger/send_vorlcoin.h"

namespace vorl::app::cmd {

Command send_vorlcoin() {
  constexpr ArgSpec recipient[] = {{"recipientKyberHex", String}, {"amount", Number}};
  constexpr ArgSpec htlc[] = {{"htlcHashHex", OptString}, {"htlcTimeout", OptU64}};
  // The joined list keeps this order: recipient and amount, the four sender keys, then the two
  // optional HTLC fields, eight in all. The specs are copied, so the local arrays may end with
  // this function.
  return task_cmd("send_vorlcoin", joined_args({recipient, kSenderKeyArgs, htlc}),
                  [](const Args& a) -> asio::awaitable<Result<Json>> {
                    ledger::SendRequest r;
                    r.recipient_kyber_hex = a.str("recipientKyberHex");
                    r.amount = a.num("amount");
                    read_sender_keys(a, r);
                    // Both stay optional in the request: unlike an empty text or a zero, an absent
                    // value still reads as absent.
                    r.htlc_hash_hex = a.opt_str("htlcHashHex");
                    r.htlc_timeout = a.opt_u64("htlcTimeout");
                    co_return answer(co_await ledger::send_vorlcoin(std::move(r)));
                  });
}

}  // namespace vorl::app::cmd
