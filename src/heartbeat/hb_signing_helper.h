#pragma once

// The player's cryptographic identity towards its management server: its own RSA key pair (made
// on first start, kept for good) and the server's public key, which every heartbeat answer is
// verified with. Keys live as files of mode 0600 in a key folder of mode 0700 that no content
// clean-up touches; every write goes through a temporary file and a rename. Without a key folder
// the keys live in memory for the run only, and nothing is read or written.
//
// Trust of the server key: a pinned key (from the managed configuration) is used as it is and
// never replaced; a pinned key that cannot be read means no server key is trusted at all (never a
// fall-back to the stored or a new key); without a pin, the first key stored is kept until
// replaced on purpose.

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/logging/reported_state.h"

namespace oblanto {

class HBSigningHelper {
 public:
  // Loads the key pair from the folder, or makes a new one when there is none usable. Making a
  // pair takes seconds; once `abandon` is set (the player is stopping) it gives up within
  // moments, and the helper is left with no key pair and nothing written.
  explicit HBSigningHelper(std::optional<std::filesystem::path> keyFolder,
                           std::optional<std::string> pinnedServerKey = std::nullopt,
                           const std::atomic<bool>* abandon = nullptr);
  ~HBSigningHelper();
  HBSigningHelper(const HBSigningHelper&) = delete;
  HBSigningHelper& operator=(const HBSigningHelper&) = delete;

  void readKeysFromKeychain();
  // A sign-and-verify test of the loaded pair; removes a pair that fails it.
  bool keypairIsValid();
  void removeKeyPair();
  void createKeyPair();

  // RSA PKCS#1 v1.5 with SHA-512 over the bytes; none when there is no private key.
  std::optional<std::string> signData(std::string_view data) const;
  // "-----BEGIN RSA PUBLIC KEY-----\n<one base64 line of the PKCS#1 DER>\n-----END RSA PUBLIC KEY-----"
  std::optional<std::string> getPublicKey() const;

  // The server key in force (pinned or stored), as SubjectPublicKeyInfo DER; read anew each call.
  std::optional<std::string> getServerPublicKey() const;
  // Stores the server key given as PEM ("PUBLIC KEY" armour) or bare base64 text. The new key is
  // checked before anything is replaced: a text that is no RSA public key leaves the old key.
  bool addServerPublicKey(const std::string& keyText);
  bool verifyData(std::string_view data, std::string_view signature) const;
  // The server key in force as PEM ("PUBLIC KEY"), for the record of a server move.
  std::optional<std::string> serverPublicKeyPem() const;
  // The key text as PEM when it is an RSA public key this player may trust (with a pin: the
  // pinned key only); nothing is stored.
  std::optional<std::string> trustableServerKey(const std::string& keyText) const;

  // A server key is pinned by the managed configuration (usable or not).
  bool serverKeyIsPinned() const { return pinned_ != nullptr || pinUnusable_; }
  // The pinned key could not be read: nothing the server sends can be verified.
  bool pinnedServerKeyIsUnusable() const { return pinUnusable_; }
  // None: the keys are kept in memory only. The files are empty paths then.
  const std::optional<std::filesystem::path>& keyFolder() const { return folder_; }
  std::filesystem::path privateKeyFile() const;
  std::filesystem::path serverKeyFile() const;

 private:
  struct Key;
  std::optional<std::filesystem::path> folder_;
  const std::atomic<bool>* abandon_ = nullptr;
  std::shared_ptr<Key> memoryServerKey_;  // without a key folder
  std::shared_ptr<Key> privateKey_;
  std::shared_ptr<Key> publicKey_;
  std::shared_ptr<Key> pinned_;
  bool pinUnusable_ = false;
  // The heartbeat looks the server key up on every answer; a failure is logged once per change.
  mutable ReportedState serverKeyLookup_;
};

// The DER bytes of a server key text (armour, line breaks and blanks removed), none when the text
// is not base64; shared with the code that compares keys.
std::optional<std::string> serverKeyBytesFromText(const std::string& keyText);

}  // namespace oblanto
