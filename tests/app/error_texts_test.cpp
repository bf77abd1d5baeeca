// Every French error text the wallet shows, once: each module's table, kind by kind, in the
// order of its enumeration. A copy edit of a message is a change here too, and a kind added
// without its text (or a text without its kind) fails here.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/app_error.h"
#include "base/base_error.h"
#include "bitcoin/bitcoin_error.h"
#include "btc/btc_error.h"
#include "launcher/launcher_error.h"
#include "ledger/ledger_error.h"
#include "ledger/transfer_error.h"
#include "lottery/lottery_error.h"
#include "net/net_error.h"
#include "support/error_text.h"
#include "swap/swap_error.h"
#include "tor/tor_error.h"
#include "vault/vault_error.h"

namespace vorl {
namespace {

// Holds a second copy of the error texts and compares it with the tables the program uses. Each
// test hands its module's pairs of kind and text to this one function, which finds the table
// through the enumeration's type and walks both lists in step. It checks number, kind and text row
// by row, then builds an Error from the bare kind to see that the same text comes back that way.
// Texts are compared as templates, with their {} still unfilled.
template <class E>
void expect_table(const std::vector<std::pair<E, std::string_view>>& pinned) {
  // The enumeration's type alone selects the table, so pairs of one module cannot be compared with
  // the rows of another.
  const auto& category = error_category_of<E>();
  const auto rows = category.table().rows;
  // Ends the check on a difference in length, since the loop indexes both lists with one counter.
  // A kind added on one side only is caught here.
  ASSERT_EQ(rows.size(), pinned.size()) << category.name();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Adds the category and the row, counted from 1 like the kinds themselves, to the failures
    // below; otherwise a message would not say which row is meant.
    SCOPED_TRACE(std::string(category.name()) + " #" + std::to_string(i + 1));
    // Numbered from 1 without a gap, so that each value of the enumeration has its row.
    EXPECT_EQ(static_cast<int>(rows[i].kind), static_cast<int>(i + 1));
    // Position counts as well as content: two rows swapped in the table fail here even if each
    // kind keeps its own text.
    EXPECT_EQ(rows[i].kind, pinned[i].first);
    EXPECT_EQ(rows[i].text, pinned[i].second);
    // An Error can be made from a kind without arguments. Its kind() must then lead back to the
    // same table row, so message() gives the text with its placeholders unfilled.
    const Error e = pinned[i].first;
    EXPECT_TRUE(e.is(pinned[i].first));
    EXPECT_EQ(e.kind().message(), pinned[i].second);
  }
  // The row past the last is no kind of this table.
  EXPECT_EQ(category.message(static_cast<int>(rows.size() + 1)), "");
}

TEST(ErrorTexts, AppError) {
  using E = app::AppError;
  // InvalidArgs takes the argument, the command and the detail, in that order. Filled in, it reads
  // "invalid args `keys` for command `get_history`: missing field `dilithium_secret_hex`", which
  // args_test.cpp compares word for word.
  expect_table<E>({
      {E::PageNotEmbedded, "the page's index.html is not embedded"},
      {E::StartupThread, "cannot create the start-up thread"},
      {E::AssetDamaged, "embedded asset {} is damaged"},
      {E::UnknownArgType, "unknown argument type"},
      {E::InvalidArgs, "invalid args `{}` for command `{}`: {}"},
      {E::BadTorMode, "❌ Mode Tor invalide : « own » ou « existing » attendu"},
      {E::BadPageCall, "❌ Requête IPC invalide : {}"},
      {E::ForeignPage, "❌ Origine non autorisée"},
      {E::CommandNotFound, "command {} not found"},
      {E::CommandThrew, "❌ Erreur interne : {}"},
  });
}

// The row of JsonUnreadable is a bare "{}", so its whole message comes from the argument.
// FileError has the same text as the vault's FileError; a change to one wording leaves the other
// as it was.
TEST(ErrorTexts, BaseError) {
  using E = BaseError;
  // CheckFailed takes two arguments, the failed check first and the part in parentheses second;
  // swapping them would still give a readable but wrong sentence.
  expect_table<E>({
      {E::JsonUnreadable, "{}"},
      {E::JsonSyntaxAt, "syntax error at {}"},
      {E::JsonSyntax, "syntax error"},
      {E::JsonTooDeep, "recursion limit exceeded at {}"},
      {E::CoreLimitFailed, "setrlimit(RLIMIT_CORE): {}"},
      {E::NotDumpableFailed, "prctl(PR_SET_DUMPABLE): {}"},
      {E::CheckFailed, "❌ Erreur interne : vérification « {} » échouée ({})"},
      {E::FileError, "💾 Erreur Disque/Fichier : {}"},
  });
}

// None of these texts has a placeholder, so a message from this module is complete as soon as its
// kind is known.
TEST(ErrorTexts, BitcoinError) {
  using E = bitcoin::BitcoinError;
  // Some wordings recur in other modules' tables, such as "Adresse invalide" and "Phrase
  // invalide". The text alone therefore does not tell which module failed; the kind does.
  expect_table<E>({
      {E::UncompressedKey, "Clé non compressée"},
      {E::BadAddress, "Adresse invalide"},
      {E::BadSeed, "Seed invalide"},
      {E::BadDerivation, "Dérivation invalide"},
      {E::BadPublicKey, "Clé publique invalide"},
      {E::BadPath, "Chemin invalide"},
      {E::BadExtendedKey, "Clé étendue invalide"},
      {E::BadEntropy, "Entropie invalide"},
      {E::BadPhrase, "Phrase invalide"},
      {E::Pbkdf2Failed, "Erreur PBKDF2"},
      {E::BadSecretKey, "Clé privée invalide"},
      {E::BadInputIndex, "Index d'entrée invalide"},
      {E::BadTransaction, "Transaction invalide"},
      {E::BadTxid, "Identifiant de transaction invalide"},
  });
}

// The longest of the tables. Several situations that look alike have a kind and a wording of their
// own, such as the two timeouts or the two builder failures, so merging them would change what the
// user reads.
TEST(ErrorTexts, BtcError) {
  using E = btc::BtcError;
  // CoinsShort names the available sum first and the needed one second, the reverse of the
  // transfer table's InsufficientFunds. Both are plain numbers, so a mix-up would not be noticed
  // by the compiler. Long texts are split into adjacent literals, which are joined without a
  // separator: the space before the break belongs to the sentence.
  expect_table<E>({
      {E::BadSeed, "Erreur Seed"},
      {E::ServicesUnreachable, "❌ Services cachés Bitcoin injoignables."},
      {E::PaymentServicesUnreachable, "❌ Services cachés BTC injoignables."},
      {E::SyncTooLarge,
       "❌ Synchronisation Bitcoin interrompue : le serveur annonce plus d'adresses, de pages ou de transactions qu'un "
       "portefeuille n'en a."},
      {E::SyncTooLong, "❌ Synchronisation Bitcoin interrompue : délai dépassé."},
      {E::SyncCancelled, "❌ Synchronisation Bitcoin annulée."},
      {E::JobTimedOut, "Timeout API Bitcoin via Tor"},
      {E::PaymentTimedOut, "Timeout Tor"},
      {E::JobCrashed, "Thread crash: {}"},
      {E::BadEsploraAnswer, "Réponse Esplora invalide"},
      {E::EsploraStatus, "réponse HTTP {} : {}"},
      {E::CoinsShort, "Fonds insuffisants : {} sat disponibles, {} sat nécessaires"},
      {E::DustAmount, "Montant sous le seuil de poussière : {} sat"},
      {E::SignFailure, "Échec signature"},
      {E::BadAddress, "Adresse invalide"},
      {E::BadHtlcAddress, "Adresse HTLC invalide"},
      {E::BuilderFailed, "Erreur Builder: {}"},
      {E::HtlcBuilderFailed, "Erreur TX Builder: {}"},
      {E::HtlcSignFailure, "❌ La bibliothèque du portefeuille n'a pas pu signer la transaction."},
      {E::InsufficientFunds, "Fonds insuffisants !"},
      {E::BroadcastRefused, "Erreur Broadcast: {}"},
      {E::BroadcastLost, "{}"},
      {E::HtlcUnreachable,
       "❌ Impossible d'atteindre l'adresse HTLC sur le réseau Bitcoin. Vérifiez la connexion ou réessayez."},
      {E::ProbeProxyError, "Proxy error"},
      {E::ProbeClientError, "HTTP client error"},
      {E::BadSellerKey, "Clé Bob invalide"},
      {E::NoBitcoinInContract, "❌ Aucun Bitcoin trouvé dans le contrat !"},
      {E::NothingToRefund, "Aucun BTC à rembourser sur ce contrat."},
      {E::ContractUnreachable,
       "❌ Services Bitcoin injoignables. Le pare-feu Tor a peut-être été bloqué. Réessayez dans 10 secondes !"},
      {E::RefundNotYet, "{}"},
      {E::ScriptMismatch, "Erreur critique: Script reconstruit invalide."},
      {E::ProxyBindFailed, "Impossible de lier le proxy"},
      {E::HttpFailed, "Erreur HTTP"},
      {E::RejectedByBitcoin, "Rejeté par Bitcoin : {}"},
      {E::BroadcastNetworkError, "Erreur réseau (Broadcast via Tor)"},
  });
}

// BadAddress explains the rule along with the refusal, unlike the bare "Adresse invalide" of the
// other tables, so the two wordings are not interchangeable.
TEST(ErrorTexts, LauncherError) {
  using E = launcher::LauncherError;
  expect_table<E>({
      {E::WriteFailed, "Erreur d'écriture : {}"},
      {E::BadAddress, "Adresse invalide : une adresse VORL ne contient que des chiffres hexadécimaux"},
  });
}

// An unreadable list has three kinds, one plain, one for the balance and one for the history, and
// each keeps its own text.
TEST(ErrorTexts, LedgerError) {
  using E = ledger::LedgerError;
  expect_table<E>({
      {E::UnreadableHeight, "err"},
      {E::UnreadableList, "Erreur JSON"},
      {E::UnreadableListForBalance, "Erreur JSON enriched"},
      {E::UnreadableListForHistory, "Erreur JSON history"},
      {E::EntryTooLarge, "Erreur lecture: transaction de plus de 16 Mio"},
      {E::BadOwnKyberKey, "❌ Clé secrète Kyber du portefeuille invalide"},
  });
}

// The amount in InsufficientFunds is the sum needed; the text does not mention what the wallet
// holds, so there is one argument and not two.
TEST(ErrorTexts, LotteryError) {
  using E = lottery::LotteryError;
  expect_table<E>({
      {E::BadKyberKey, "Clé Kyber invalide"},
      {E::InsufficientFunds, "❌ Fonds insuffisants. Besoin : {} VORL"},
      {E::UnreadableInfo, "Erreur INFO"},
  });
}

// TransferFailed and SocksRefused are bare placeholders and show whatever detail they are given.
// Without an argument they would leave the user with an empty frame, "{}".
TEST(ErrorTexts, NetError) {
  using E = net::NetError;
  // The two SOCKS5 refusals are kept apart: one concerns the authentication used for isolation,
  // the other a connection without authentication.
  expect_table<E>({
      {E::ClientUnavailable, "Client HTTP indisponible"},
      {E::UnsupportedMethod, "Méthode HTTP non prise en charge"},
      {E::ResponseTooLong, "Réponse trop longue"},
      {E::BadProxy, "Proxy invalide"},
      {E::TransferFailed, "{}"},
      {E::BadSocksHost, "nom d'hôte invalide pour SOCKS5"},
      {E::SocksIsolationRefused, "le proxy SOCKS5 refuse l'authentification d'isolement"},
      {E::SocksNoAuthRefused, "le proxy SOCKS5 refuse la connexion sans authentification"},
      {E::BadSocksReply, "réponse SOCKS5 invalide"},
      {E::SocksRefused, "{}"},
      {E::NameNotFound, "nom introuvable"},
  });
}

// The decoy failures tell the user that nothing was sent. That promise is part of the text, so
// these kinds fit only failures that come before sending.
TEST(ErrorTexts, TransferError) {
  using E = ledger::TransferError;
  // InsufficientFunds takes the amount to send, fees included, and then the free balance: with 5
  // and 3 it says that 5 VORL were asked for and just 3 are free.
  expect_table<E>({
      {E::BadAddress, "Adresse invalide"},
      {E::CorruptKyberKey, "Clé Kyber corrompue"},
      {E::CipherFailed, "Erreur AES"},
      {E::BadOwnPublicKey, "❌ Clé publique Kyber du portefeuille invalide"},
      {E::BadDilithiumKey, "❌ Clé Dilithium invalide"},
      {E::CoinWithoutCommitment, "❌ Pièce sans engagement valide"},
      {E::DecoysUnavailable, "❌ Clés leurres indisponibles : rien n'a été envoyé ({})"},
      {E::DecoysUnreadable,
       "❌ Clés leurres illisibles : la réponse du nœud n'est pas une liste de clés, rien n'a été envoyé"},
      {E::InsufficientFunds,
       "❌ Fonds insuffisants ! Vous essayez d'envoyer {} VORL (frais inclus) mais vous n'avez que {} VORL libres."},
  });
}

// BadSellerKey, BadEsploraAnswer and SignFailure read the same as their namesakes in the Bitcoin
// module's table, but each table is pinned on its own, so an edit has to be made in both places.
TEST(ErrorTexts, SwapError) {
  using E = swap::SwapError;
  // LockTooSmall and AmountTooSmallForFees differ by little more than their final punctuation. The
  // comparison is exact, so even that difference is fixed here.
  expect_table<E>({
      {E::BadBuyerKey, "Clé Alice invalide"},
      {E::BadSellerKey, "Clé Bob invalide"},
      {E::BadSecret, "Secret invalide"},
      {E::BadEsploraAnswer, "Réponse Esplora invalide"},
      {E::AmountTooSmallForFees, "Montant trop faible pour payer les frais !"},
      {E::SignFailure, "Échec signature"},
      {E::NotTheBuyer, "Ce portefeuille n'est pas l'acheteur de ce swap."},
      {E::FakeSecret, "❌ Le secret révélé par le DEX est un faux !"},
      {E::NoLock, "Impossible de trouver les fonds verrouillés !"},
      {E::SellerNotLocked, "⏳ Le vendeur n'a pas encore verrouillé ses VORL !"},
      {E::LockTooSmall, "Montant trop faible pour payer les frais."},
      {E::ClaimTooSmall, "❌ Montant bloqué trop faible pour payer les frais réseau."},
      {E::DuplicateField, "duplicate field `{}`"},
      {E::MissingField, "missing field `{}`"},
  });
}

// Two failures come in pairs, with and without a cause. StartFailedBecause repeats StartFailed and
// adds " : {}", so an edit to the shared part has to be made in both rows.
TEST(ErrorTexts, TorError) {
  using E = tor::TorError;
  // Stalled takes the seconds and then the percentage. Its neighbour, for a missing control port,
  // has the seconds alone, since no progress can be read without that port.
  expect_table<E>({
      {E::StartFailed, "Impossible de démarrer Tor après 3 tentatives"},
      {E::StartFailedBecause, "Impossible de démarrer Tor après 3 tentatives : {}"},
      {E::NoHomeFolder, "dossier personnel introuvable (HOME)"},
      {E::CannotCreateFolder, "impossible de créer {} : {}"},
      {E::CannotWriteTorrc, "impossible d'écrire {}"},
      {E::ForkFailed, "fork : {}"},
      {E::TorExited, "tor s'est arrêté ({})"},
      {E::StalledWithoutControlPort, "aucune progression du démarrage de Tor depuis {} s (port de contrôle absent)"},
      {E::Stalled, "aucune progression du démarrage de Tor depuis {} s ({} %)"},
      {E::CookieUnreadable, "cookie du port de contrôle illisible"},
      {E::AuthenticationRefused, "authentification refusée par tor : {}"},
      {E::UnreadableControlReply, "réponse illisible du port de contrôle"},
      {E::ControlCommandRefused, "{} {}"},
      {E::UnexpectedGetinfoReply, "GETINFO {} : réponse inattendue"},
      {E::UnreadableBootstrapPhase, "phase de démarrage illisible : {}"},
      {E::ControlPortFailed, "port de contrôle : {}"},
      {E::BootstrapFailed, "Tor signale une erreur de démarrage à {} % : {}"},
      {E::BootstrapFailedBecause, "Tor signale une erreur de démarrage à {} % : {} ({})"},
      {E::SocksPortFailed, "port SOCKS de tor : {}"},
      {E::UnreadableSocksPort, "port SOCKS de tor illisible : {}"},
  });
}

// WrongPassword covers two causes in one text, a wrong password and an altered vault, and the
// wording must go on naming both.
TEST(ErrorTexts, VaultError) {
  using E = vault::VaultError;
  // MissingField has the same English wording as in the swap table; the field's name is the single
  // argument.
  expect_table<E>({
      {E::SealFailed, "🔒 Erreur Cryptographique : Échec du chiffrement AES-256-GCM"},
      {E::FileError, "💾 Erreur Disque/Fichier : {}"},
      {E::Corrupt, "🏦 Erreur Coffre-Fort : Fichier corrompu ou incomplet."},
      {E::WrongPassword, "🏦 Erreur Coffre-Fort : Mot de passe incorrect ou coffre altéré."},
      {E::NotUtf8, "🔒 Erreur Cryptographique : Erreur de décodage UTF-8 post-déchiffrement."},
      {E::BadRecord, "🧩 Erreur Données : {}"},
      {E::CannotDelete, "⚠️ Impossible de supprimer le coffre."},
      {E::NoDataFolder, "Impossible de trouver le dossier AppData/Local"},
      {E::CannotCreateFolder, "Impossible de créer le dossier du wallet"},
      {E::BadPhrase, "Phrase invalide"},
      {E::BadSeed, "Graine BIP-39 invalide"},
      {E::MissingField, "missing field `{}`"},
  });
}

}  // namespace
}  // namespace vorl
