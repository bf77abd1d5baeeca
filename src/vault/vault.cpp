/*
 * Seals the key record under a password into one file, opens it again, and deletes it with the
 * files that depend on it. Sealing and opening mirror each other: the salt and nonce written at
 * the front are what opening needs to derive the key again and decrypt the rest. No state is kept
 * between calls, and the path is worked out anew each time.
 */
#include "vault/vault.h"

#include <unistd.h>

#include <array>
#include <filesystem>
#include <system_error>
#include <vector>

#include "base/durable_file.h"
#include "base/regular_file.h"
#include "base/utf8.h"
#include "crypto/aes_gcm.h"
#include "crypto/pbkdf2.h"
#include "crypto/random.h"
#include "crypto/wipe.h"
#include "vault/vault_error.h"
#include "vault/wallet_dir.h"

namespace vorl::vault {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kSaltBytes = 16;
// 16 + 12 = 28 bytes stand before the ciphertext.
constexpr std::size_t kHeaderBytes = kSaltBytes + crypto::kGcmNonceBytes;

std::span<const std::uint8_t> bytes_of(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

Result<fs::path> vault_path() {
  auto dir = get_wallet_dir();
  if (!dir) return fail(dir.error());
  return *dir / kVaultFileName;
}

}  // namespace

Result<bool> vault_exists() {
  auto path = vault_path();
  if (!path) return fail(path.error());
  std::error_code ec;
  // With an error_code, a lookup that fails does not throw and reads as false.
  return fs::exists(*path, ec);
}

Status encrypt_vault(const std::string& password, const std::string& keys_json_text) {
  // A new salt for each sealing gives the same password a different key each time.
  std::array<std::uint8_t, kSaltBytes> salt;
  crypto::random_bytes(salt);
  crypto::SecureBytes key(crypto::kAesKeyBytes);
  if (!crypto::pbkdf2_hmac_sha256(bytes_of(password), salt, kVaultKdfIterations, {key.data(), key.size()}))
    return fail(VaultError::SealFailed);
  // GCM must not see the same nonce twice under one key, so it is drawn anew as well.
  std::array<std::uint8_t, crypto::kGcmNonceBytes> nonce;
  crypto::random_bytes(nonce);
  auto sealed = crypto::aes256gcm_seal({key.data(), key.size()}, nonce, bytes_of(keys_json_text));
  if (!sealed) return fail(VaultError::SealFailed);

  std::vector<std::uint8_t> data;
  data.reserve(kHeaderBytes + sealed->size());
  data.insert(data.end(), salt.begin(), salt.end());
  data.insert(data.end(), nonce.begin(), nonce.end());
  data.insert(data.end(), sealed->begin(), sealed->end());

  // The disk is touched only after sealing has succeeded, so an earlier failure leaves the old
  // vault in place.
  auto path = vault_path();
  if (!path) return fail(path.error());
  if (auto ec = replace_file_durably(*path, data)) return fail(VaultError::FileError, ec.message());
  return {};
}

Result<WalletKeys> unlock_vault(const std::string& password) {
  auto path = vault_path();
  if (!path) return fail(path.error());
  std::vector<std::uint8_t> data;
  if (auto ec = read_regular_file(*path, kMaxVaultBytes, data)) return fail(VaultError::FileError, ec.message());
  // The subspans below need the full header: 27 bytes stop here, while 28 pass with an empty
  // sealed part.
  if (data.size() < kHeaderBytes) return fail(VaultError::Corrupt);

  crypto::SecureBytes key(crypto::kAesKeyBytes);
  std::span<const std::uint8_t> all(data);
  // The iteration count is not stored in the file, so changing the constant would make existing
  // vaults impossible to open.
  if (!crypto::pbkdf2_hmac_sha256(bytes_of(password), all.subspan(0, kSaltBytes), kVaultKdfIterations,
                                  {key.data(), key.size()}))
    return fail(VaultError::WrongPassword);
  auto plain = crypto::aes256gcm_open({key.data(), key.size()}, all.subspan(kSaltBytes, crypto::kGcmNonceBytes),
                                      all.subspan(kHeaderBytes));
  // A failed GCM tag cannot tell a wrong password from altered bytes, hence one error for both.
  if (!plain) return fail(VaultError::WrongPassword);

  std::string text(plain->begin(), plain->end());
  crypto::secure_wipe(*plain);
  // Set up before the checks, so the text is wiped on every return below.
  crypto::WipeOnExit wipe_text(text);
  if (!is_valid_utf8(text)) return fail(VaultError::NotUtf8);
  auto keys = wallet_keys_from_text(text);
  if (!keys) return fail(VaultError::BadRecord, keys.error().text());
  return keys;
}

Result<std::string> destroy_vault() {
  auto dir = get_wallet_dir();
  if (!dir) return fail(dir.error());
  const fs::path vault = *dir / kVaultFileName;
  std::error_code ec;
  if (!fs::exists(vault, ec)) return std::string("Le coffre était déjà vide.");
  // The vault goes first: if it cannot be deleted, the other two files stay with it.
  if (::unlink(vault.c_str()) != 0) return fail(VaultError::CannotDelete);
  const fs::path spends = *dir / kSpendsFileName;
  // The link itself is examined and removed, not its target, so a dangling one goes too. A failure
  // here is ignored because the keys are already gone.
  if (fs::exists(fs::symlink_status(spends, ec))) fs::remove(spends, ec);
  // What the last scan found of this wallet's coins goes with its keys.
  const fs::path scan = *dir / kScanFileName;
  if (fs::exists(fs::symlink_status(scan, ec))) fs::remove(scan, ec);
  return std::string("🗑️ Coffre-fort nucléarisé avec succès. Adieu !");
}

}  // namespace vorl::vault
