// The errors of the vault and the wallet's own files and keys, and the French text of each.
// The vault's texts keep the prefixes the page has always shown: "🔒 Erreur Cryptographique : ",
// "💾 Erreur Disque/Fichier : ", "🏦 Erreur Coffre-Fort : ", "🧩 Erreur Données : ".
#pragma once

#include "base/base_error.h"

// Each kind and its text, numbered from 1 in this order.
#define VORL_VAULT_ERRORS(X)                                                             \
  /* AES-256-GCM or the key derivation failed while sealing */                           \
  X(SealFailed, "🔒 Erreur Cryptographique : Échec du chiffrement AES-256-GCM")          \
  /* {}: the system's text */                                                            \
  X(FileError, VORL_FILE_ERROR_PREFIX "{}")                                              \
  /* shorter than its header */                                                          \
  X(Corrupt, "🏦 Erreur Coffre-Fort : Fichier corrompu ou incomplet.")                   \
  /* the password, or the file was altered */                                            \
  X(WrongPassword, "🏦 Erreur Coffre-Fort : Mot de passe incorrect ou coffre altéré.")   \
  /* the opened record is not UTF-8 */                                                   \
  X(NotUtf8, "🔒 Erreur Cryptographique : Erreur de décodage UTF-8 post-déchiffrement.") \
  /* {}: why the record is not a key record */                                           \
  X(BadRecord, "🧩 Erreur Données : {}")                                                 \
  X(CannotDelete, "⚠️ Impossible de supprimer le coffre.")                                \
  /* neither XDG_DATA_HOME nor a home folder */                                          \
  X(NoDataFolder, "Impossible de trouver le dossier AppData/Local")                      \
  X(CannotCreateFolder, "Impossible de créer le dossier du wallet")                      \
  X(BadPhrase, "Phrase invalide")                                                        \
  /* the phrase's seed is not 64 bytes */                                                \
  X(BadSeed, "Graine BIP-39 invalide")                                                   \
  /* {}: the key record's member */                                                      \
  X(MissingField, "missing field `{}`")

VORL_ERROR_KINDS(vorl::vault, VaultError, vault, VORL_VAULT_ERRORS);
