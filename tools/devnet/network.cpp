#include "devnet/network.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <charconv>
#include <condition_variable>
#include <cstring>
#include <iostream>
#include <optional>
#include <system_error>
#include <thread>

#include "app/development_price.h"
#include "base/durable_file.h"
#include "base/json_reader.h"
#include "base/mutex.h"
#include "devnet/chain.h"
#include "devnet/order_book.h"
#include "devnet/price_server.h"
#include "devnet/store.h"
#include "fakes/fake_esplora.h"
#include "fakes/fake_node.h"
#include "fakes/fake_socks.h"
#include "ledger/record_json.h"

namespace vorl::devnet {

namespace {

using fake::HttpReply;
using fake::ReceivedRequest;

// More blocks than this in one request would hold the chain's lock for long.
constexpr std::uint64_t kMaxBlocksPerRequest = 1000;
constexpr const char* kBitcoinStoreName = "bitcoin.jsonl";

// Header names are case-insensitive, so the whole header block is lowered before the search. The
// cast to unsigned char is needed because std::tolower is undefined for negative values.
bool wants_chunked(const ReceivedRequest& r) {
  std::string lower = r.headers;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower.find("x-devnet-chunked: 1") != std::string::npos;
}

// A chunked reply is cut in the middle, so the client has to join two pieces: a 5-byte body goes
// out as 2 and 3 bytes. The unchunked path hands over the shared text without copying it.
HttpReply answer(const ReceivedRequest& r, std::shared_ptr<const std::string> body) {
  if (!wants_chunked(r)) return HttpReply::ok(std::move(body));
  const std::size_t half = body->size() / 2;
  return HttpReply::chunked({body->substr(0, half), body->substr(half)});
}

HttpReply answer(const ReceivedRequest& r, std::string body) {
  return answer(r, std::make_shared<const std::string>(std::move(body)));
}

HttpReply refuse(const std::string& prefix, const std::string& reason) {
  Json body = Json::object();
  body["error"] = reason;
  // The wallet quotes the response's header block in its error text: the reason goes there.
  return HttpReply::status(400, prefix + reason, body.dump());
}

// The body as a JSON object, or why not.
Result<nlohmann::json> object_body(const ReceivedRequest& r) {
  auto v = json_reader::parse(r.body, json_reader::Errors::PositionOnly);
  if (!v) return fail("corps JSON illisible : " + v.error().text());
  if (!v->is_object()) return fail("le corps doit être un objet JSON");
  return std::move(*v);
}

// `name` of `o` as a count in 1..max (1 when absent).
Result<std::uint64_t> block_count(const nlohmann::json& o) {
  if (!o.contains("blocks")) return 1;
  const auto& v = o["blocks"];
  // The type test comes before the reads, so -1, 1.5 and "3" are refused without a conversion. The
  // upper limit also makes the later cast to unsigned lossless.
  if (!v.is_number_unsigned() || v.get<std::uint64_t>() == 0 || v.get<std::uint64_t>() > kMaxBlocksPerRequest)
    return fail("\"blocks\" doit être un entier de 1 à " + std::to_string(kMaxBlocksPerRequest));
  return v.get<std::uint64_t>();
}

std::int64_t now_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Holds an exclusive lock on `folder` for as long as it lives: two networks appending to one
// chain would each write blocks of the same height.
class FolderLock {
 public:
  FolderLock() = default;
  ~FolderLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  // Call once, before anything in the folder is read or written. The lock belongs to the open
  // descriptor, so closing it, or the process ending, releases it; the lock file itself stays
  // behind and its presence means nothing.
  [[nodiscard]] Status take(const std::filesystem::path& folder) {
    std::error_code ec;
    // The error is not looked at here: if the folder could not be made, the open below fails and
    // reports why.
    std::filesystem::create_directories(folder, ec);
    // O_CLOEXEC keeps a started program from inheriting the descriptor and holding the lock on;
    // O_NOFOLLOW refuses a symbolic link in place of the lock file.
    fd_ = ::open((folder / "vorl-devnet.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0) return fail("Dossier de données inutilisable (" + folder.string() + ") : " + std::strerror(errno));
    // LOCK_NB makes a second process fail at once instead of waiting for the first to end.
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) return fail("Un autre vorl-devnet utilise déjà " + folder.string());
    return {};
  }

 private:
  int fd_ = -1;
};

}  // namespace

struct Network::Impl {
  // Declared first, so destroyed last: the folder stays locked until the chain and the book are
  // gone.
  FolderLock folder_lock;
  std::unique_ptr<Chain> chain;
  std::unique_ptr<OrderBook> book;
  unsigned block_seconds = 10;
  std::string miner_address;
  bool ignore_from_height = false;
  fake::FakeEsplora esplora;
  fake::FakeNode node;
  PriceServer price;
  std::optional<fake::FakeSocks> socks;  // made in start(): its port may be refused

  Mutex timer_mu;
  std::condition_variable timer_cv;
  // Tells the timer thread to leave, while `stopped` records that stop() has already run, so that
  // the destructor can call it again.
  bool stopping VORL_GUARDED_BY(timer_mu) = false;
  bool stopped VORL_GUARDED_BY(timer_mu) = false;
  std::thread timer;

  void route();
  void run_timer();
};

// The handlers keep `this` and use chain and book without a null check, so both must be set before
// this is called, and the Impl must outlive the node's serving.
void Network::Impl::route() {
  node.set_recording(false);
  node.set_handler("GET", "/all_transactions",
                   [this](const ReceivedRequest& r) { return answer(r, chain->all_transactions()); });
  // Only what is new: "from_height=" and a decimal height; any other query reads as none.
  node.set_handler("GET", "/all_transactions?*", [this](const ReceivedRequest& r) {
    static constexpr std::string_view kQuery = "/all_transactions?from_height=";
    const std::string_view path = r.path;
    std::uint64_t from = 0;
    if (!ignore_from_height && path.starts_with(kQuery)) {
      const std::string_view digits = path.substr(kQuery.size());
      const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), from);
      // The number must run to the end of the path: "from_height=12" serves from 12, while
      // "from_height=12&x=1" stops at the "&" and falls through to the whole list.
      if (ec == std::errc() && end == digits.data() + digits.size() && !digits.empty()) {
        // Served from the whole list's text, not copied: a query from an old height asks for
        // most of a long chain.
        if (!wants_chunked(r))
          if (auto tail = chain->transactions_tail(from)) return HttpReply::ok_tail("[", tail->first, tail->second);
        return answer(r, chain->transactions_from(from));
      }
    }
    return answer(r, chain->all_transactions());
  });
  node.set_handler("GET", "/info", [this](const ReceivedRequest& r) {
    Json info = Json::object();
    info["blocks"] = chain->height();
    info["difficulty"] = 1;
    info["last_price_sats"] = book->last_price_sats();
    info["mempool"] = chain->mempool_size();
    info["network"] = "devnet";
    info["version"] = "vorl-devnet";
    return answer(r, info.dump());
  });
  node.set_handler("GET", "/supply",
                   [this](const ReceivedRequest& r) { return answer(r, std::to_string(chain->supply())); });
  node.set_handler("GET", "/jackpot",
                   [this](const ReceivedRequest& r) { return answer(r, std::to_string(chain->jackpot())); });
  node.set_handler("GET", "/get_decoys/10", [this](const ReceivedRequest& r) {
    Json keys = Json::array();
    for (auto& k : chain->decoys(10)) keys.push_back(std::move(k));
    return answer(r, keys.dump());
  });
  node.set_handler("POST", "/send_tx", [this](const ReceivedRequest& r) {
    auto tx = ledger::read_transaction(std::string_view(r.body));
    if (!tx) return refuse("Transaction refusée : ", "corps illisible comme transaction");
    // The chain decides whether a readable transaction is accepted; its error text becomes the
    // reason the wallet sees.
    if (auto ok = chain->submit(*tx); !ok) return refuse("Transaction refusée : ", ok.error().text());
    return answer(r, R"({"status":"accepted"})");
  });
  node.set_handler("GET", "/pool", [this](const ReceivedRequest& r) { return answer(r, book->pool(now_seconds())); });
  node.set_handler("GET", "/swaps", [this](const ReceivedRequest& r) { return answer(r, book->swaps()); });
  node.set_handler("POST", "/order", [this](const ReceivedRequest& r) {
    if (auto ok = book->place(r.body, now_seconds()); !ok) return refuse("Ordre refusé : ", ok.error().text());
    return answer(r, R"({"status":"ok"})");
  });
  node.set_handler("DELETE", "/order/*", [this](const ReceivedRequest& r) {
    auto removed = book->cancel(r.path.substr(std::string("/order/").size()));
    // Two levels of result: an error is a failed cancellation and gives 400, a false value is an
    // unknown identifier and gives 404.
    if (!removed) return refuse("Annulation refusée : ", removed.error().text());
    if (!*removed) return HttpReply::status(404, "Not Found", R"({"error":"aucun ordre ne porte cet identifiant"})");
    return answer(r, R"({"status":"ok"})");
  });
  node.set_handler("POST", "/dev/mine", [this](const ReceivedRequest& r) {
    auto body = object_body(r);
    if (!body) return refuse("Requête refusée : ", body.error().text());
    auto blocks = block_count(*body);
    if (!blocks) return refuse("Requête refusée : ", blocks.error().text());
    // Stays empty when the request names no address, the same value the timer passes when no miner
    // address is configured.
    std::string address;
    if (body->contains("address")) {
      if (!(*body)["address"].is_string()) return refuse("Requête refusée : ", "\"address\" doit être un texte");
      address = (*body)["address"].get<std::string>();
    }
    auto height = chain->mine(static_cast<unsigned>(*blocks), address);
    if (!height) return refuse("Requête refusée : ", height.error().text());
    Json out = Json::object();
    out["height"] = *height;
    return answer(r, out.dump());
  });
  node.set_handler("POST", "/dev/btc/mine", [this](const ReceivedRequest& r) {
    auto body = object_body(r);
    if (!body) return refuse("Requête refusée : ", body.error().text());
    auto blocks = block_count(*body);
    if (!blocks) return refuse("Requête refusée : ", blocks.error().text());
    esplora.mine(static_cast<unsigned>(*blocks));
    Json out = Json::object();
    out["height"] = esplora.tip_height();
    return answer(r, out.dump());
  });
  node.set_handler("POST", "/dev/btc/fund", [this](const ReceivedRequest& r) {
    auto body = object_body(r);
    if (!body) return refuse("Requête refusée : ", body.error().text());
    // On this non-const object, [] adds a missing key as null, which the type checks below then
    // refuse. Adding "sats" leaves the first reference valid, since nlohmann::json keeps its
    // objects in a std::map.
    const auto& address = (*body)["address"];
    const auto& sats = (*body)["sats"];
    if (!address.is_string() || !sats.is_number_unsigned() || sats.get<std::uint64_t>() == 0)
      return refuse("Requête refusée : ", "il faut {\"address\":\"tb1…\",\"sats\":N} avec N > 0");
    auto txid = esplora.fund(address.get<std::string>(), sats.get<std::uint64_t>());
    if (!txid) return refuse("Requête refusée : ", txid.error().text());
    Json out = Json::object();
    out["txid"] = *txid;
    return answer(r, out.dump());
  });
}

void Network::Impl::run_timer() {
  for (;;) {
    {
      MutexLock l(timer_mu);
      // The predicate is checked before sleeping and after each wake-up, so a stop announced early
      // is not missed and a spurious wake-up does not mine. It returns false on timeout, which is
      // when a block is due.
      if (l.wait_for(timer_cv, std::chrono::seconds(block_seconds),
                     [this]() VORL_REQUIRES(timer_mu) { return stopping; }))
        return;
    }
    // Mined after the lock is released, so stop() can set its flag meanwhile; it then waits in
    // join for this block to finish. The next wait starts only afterwards, so the interval is
    // block_seconds plus the mining time.
    auto height = chain->mine(1, miner_address);
    // A failed block is reported and the timer goes on, trying again after the next interval.
    if (!height) std::cerr << "vorl-devnet: " << height.error() << std::endl;
  }
}

Network::Network(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Result<std::unique_ptr<Network>> Network::start(const NetworkOptions& options) {
  auto impl = std::make_unique<Impl>();
  if (options.data) {
    // Taken before any file is opened, so a second process is turned away before it reads or
    // appends to the stores.
    if (auto locked = impl->folder_lock.take(*options.data); !locked) return fail(locked.error());
    auto chain = Chain::open(*options.data);
    if (!chain) return fail(chain.error());
    auto book = OrderBook::open(*options.data);
    if (!book) return fail(book.error());
    impl->chain = std::move(*chain);
    impl->book = std::move(*book);
    // The Bitcoin stand-in's chain too: without it a restart kept the VORL chain and the swaps
    // but lost every BTC, and swaps then read as unfunded. Its changes are replayed in order
    // (each is deterministic), then every new one is appended.
    const auto btc_file = *options.data / kBitcoinStoreName;
    // replay_store returns the number of the line that could not be applied, or 0 when all went
    // through. One bad line fails the whole start, because later changes build on earlier ones.
    if (const std::size_t bad = replay_store(btc_file, [&](std::string_view line) {
          auto change = json_reader::parse(line);
          return change && impl->esplora.replay(*change);
        })) {
      return fail("Chaîne Bitcoin illisible : " + btc_file.string() + ", ligne " + std::to_string(bad));
    }
    // Set only after the replay; otherwise the replayed changes would be handed to the journal and
    // appended a second time. The path is captured by copy because the callback outlives this
    // function.
    impl->esplora.set_journal([btc_file](const nlohmann::json& change) {
      if (auto ec = append_records_durably(btc_file, change.dump() + "\n"); ec)
        std::cerr << "vorl-devnet: écriture de la chaîne Bitcoin impossible : " << ec.message() << std::endl;
    });
  } else {
    impl->chain = std::make_unique<Chain>();
    impl->book = std::make_unique<OrderBook>();
  }
  impl->block_seconds = options.block_seconds;
  impl->miner_address = options.miner_address;
  impl->ignore_from_height = options.ignore_from_height;
  impl->route();
  try {
    // The constructor throws when it cannot have the port. No timer thread exists yet, so
    // returning here destroys the Impl without a running thread.
    impl->socks.emplace(options.socks_port);
  } catch (const std::system_error& e) {
    return fail("Port SOCKS " + std::to_string(options.socks_port) + " indisponible : " + e.code().message());
  }
  impl->socks->set_recording(false);
  // Clients ask the proxy for these names and ports and are led to whatever local ports the
  // servers obtained. Both Esplora hosts lead to one server, so they show the same Bitcoin chain.
  impl->socks->map(kNodeHost, 8100, impl->node.port());
  impl->socks->map(kEsploraPrimaryHost, 80, impl->esplora.port());
  impl->socks->map(kEsploraFallbackHost, 80, impl->esplora.port());
  impl->socks->map(app::kDevelopmentPriceHost, 443, impl->price.port());
  // Started last, once nothing below can fail: destroying a joinable std::thread ends the program.
  // The raw pointer stays valid because moving the unique_ptr does not move the Impl.
  if (impl->block_seconds > 0) impl->timer = std::thread([p = impl.get()] { p->run_timer(); });
  return std::unique_ptr<Network>(new Network(std::move(impl)));
}

// Needed even if the owner never called stop(), since the timer must be joined before its
// std::thread is destroyed.
Network::~Network() { stop(); }

std::string Network::endpoints() const {
  Json line = Json::object();
  // The port is read back from the proxy, so a requested port of 0 shows as the one actually in
  // use. The miner's running_socks expects this "socks" key to be a string.
  line["socks"] = "127.0.0.1:" + std::to_string(impl_->socks->port());
  line["node_host"] = kNodeHost;
  line["esplora"] = Json::array({std::string("http://") + kEsploraPrimaryHost + "/testnet/api",
                                 std::string("http://") + kEsploraFallbackHost + "/testnet/api"});
  return line.dump();
}

void Network::stop() {
  {
    MutexLock l(impl_->timer_mu);
    if (impl_->stopped) return;
    impl_->stopped = true;
    // Changed under the mutex: otherwise the timer could test the flag, miss the notification and
    // sleep out its whole interval.
    impl_->stopping = true;
  }
  impl_->timer_cv.notify_all();
  // Not joinable when block_seconds is 0, as no thread was started.
  if (impl_->timer.joinable()) impl_->timer.join();
  impl_->socks->stop();
  impl_->node.stop();
  impl_->esplora.stop();
  impl_->price.stop();
}

}  // namespace vorl::devnet
