// The error enumeration of the vault commands and its conversion to the French text the page shows.
#pragma once

#include <string>
#include <system_error>

namespace vorl {

class VorlError {
 public:
  enum class Kind { Crypto, Network, Io, Vault, Data };

  static VorlError crypto(std::string text) { return {Kind::Crypto, std::move(text)}; }
  static VorlError network(std::string text) { return {Kind::Network, std::move(text)}; }
  static VorlError io(const std::error_code& ec) { return {Kind::Io, ec.message()}; }
  static VorlError io(std::string text) { return {Kind::Io, std::move(text)}; }
  static VorlError vault(std::string text) { return {Kind::Vault, std::move(text)}; }
  static VorlError data(std::string text) { return {Kind::Data, std::move(text)}; }

  [[nodiscard]] Kind kind() const { return kind_; }
  [[nodiscard]] const std::string& detail() const { return detail_; }

  // "🔒 Erreur Cryptographique : …" and the four other prefixes.
  [[nodiscard]] std::string text() const;

 private:
  VorlError(Kind k, std::string d) : kind_(k), detail_(std::move(d)) {}
  Kind kind_;
  std::string detail_;
};

}  // namespace vorl
