#include "vault/vault.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <vector>

#include "base/regular_file.h"
#include "base/utf8.h"
#include "crypto/aes_gcm.h"
#include "crypto/pbkdf2.h"
#include "crypto/random.h"
#include "crypto/wipe.h"
#include "vault/vorl_error.h"
#include "vault/wallet_dir.h"

namespace vorl {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kSaltBytes = 16;
constexpr std::size_t kHeaderBytes = kSaltBytes + kGcmNonceBytes;

std::span<const std::uint8_t> bytes_of(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::error_code last_error() { return {errno, std::generic_category()}; }

Result<fs::path> vault_path() {
  auto dir = get_wallet_dir();
  if (!dir) return fail(dir.error());
  return *dir / kVaultFileName;
}

// Writes all of `data` to a new file beside `target` and renames it over `target`.
std::error_code replace_file(const fs::path& target, std::span<const std::uint8_t> data) {
  std::string tmpl = (target.parent_path() / (target.filename().string() + ".tmp-XXXXXX")).string();
  int fd = mkstemp(tmpl.data());  // created 0600
  if (fd < 0) return last_error();
  std::error_code ec;
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      ec = last_error();
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  if (!ec && ::fsync(fd) != 0) ec = last_error();
  if (::close(fd) != 0 && !ec) ec = last_error();
  if (!ec && ::rename(tmpl.c_str(), target.c_str()) != 0) ec = last_error();
  if (ec) {
    ::unlink(tmpl.c_str());
    return ec;
  }
  // Make the rename itself durable.
  int dfd = ::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return {};
}

}  // namespace

Result<bool> vault_exists() {
  auto path = vault_path();
  if (!path) return fail(path.error());
  std::error_code ec;
  return fs::exists(*path, ec);
}

Status encrypt_vault(const std::string& password, const std::string& keys_json_text) {
  std::array<std::uint8_t, kSaltBytes> salt;
  random_bytes(salt);
  SecureBytes key(kAesKeyBytes);
  if (!pbkdf2_hmac_sha256(bytes_of(password), salt, kVaultKdfIterations, {key.data(), key.size()}))
    return fail(VorlError::crypto("Échec du chiffrement AES-256-GCM").text());
  std::array<std::uint8_t, kGcmNonceBytes> nonce;
  random_bytes(nonce);
  auto sealed = aes256gcm_seal({key.data(), key.size()}, nonce, bytes_of(keys_json_text));
  if (!sealed) return fail(VorlError::crypto("Échec du chiffrement AES-256-GCM").text());

  std::vector<std::uint8_t> data;
  data.reserve(kHeaderBytes + sealed->size());
  data.insert(data.end(), salt.begin(), salt.end());
  data.insert(data.end(), nonce.begin(), nonce.end());
  data.insert(data.end(), sealed->begin(), sealed->end());

  auto path = vault_path();
  if (!path) return fail(path.error());
  if (auto ec = replace_file(*path, data)) return fail(VorlError::io(ec).text());
  return {};
}

Result<WalletKeys> unlock_vault(const std::string& password) {
  auto path = vault_path();
  if (!path) return fail(path.error());
  std::vector<std::uint8_t> data;
  if (auto ec = read_regular_file(*path, kMaxVaultBytes, data)) return fail(VorlError::io(ec).text());
  if (data.size() < kHeaderBytes) return fail(VorlError::vault("Fichier corrompu ou incomplet.").text());

  SecureBytes key(kAesKeyBytes);
  std::span<const std::uint8_t> all(data);
  if (!pbkdf2_hmac_sha256(bytes_of(password), all.subspan(0, kSaltBytes), kVaultKdfIterations, {key.data(), key.size()}))
    return fail(VorlError::vault("Mot de passe incorrect ou coffre altéré.").text());
  auto plain = aes256gcm_open({key.data(), key.size()}, all.subspan(kSaltBytes, kGcmNonceBytes), all.subspan(kHeaderBytes));
  if (!plain) return fail(VorlError::vault("Mot de passe incorrect ou coffre altéré.").text());

  std::string text(plain->begin(), plain->end());
  secure_wipe(*plain);
  WipeOnExit wipe_text(text);
  if (!is_valid_utf8(text))
    return fail(VorlError::crypto("Erreur de décodage UTF-8 post-déchiffrement.").text());
  auto keys = wallet_keys_from_text(text);
  if (!keys) return fail(VorlError::data(keys.error()).text());
  return keys;
}

Result<std::string> destroy_vault() {
  auto dir = get_wallet_dir();
  if (!dir) return fail(dir.error());
  const fs::path vault = *dir / kVaultFileName;
  std::error_code ec;
  if (!fs::exists(vault, ec)) return std::string("Le coffre était déjà vide.");
  if (::unlink(vault.c_str()) != 0) return fail("⚠️ Impossible de supprimer le coffre.");
  const fs::path spends = *dir / kSpendsFileName;
  if (fs::exists(fs::symlink_status(spends, ec))) fs::remove(spends, ec);
  return std::string("🗑️ Coffre-fort nucléarisé avec succès. Adieu !");
}

}  // namespace vorl
