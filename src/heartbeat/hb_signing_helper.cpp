#include "heartbeat/hb_signing_helper.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <thread>

#include <openssl/bio.h>
#include <openssl/encoder.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include "base/atomic_file.h"
#include "base/encoding.h"
#include "base/file_text.h"
#include "base/logging/log.h"
#include "base/model/player_paths.h"

namespace oblanto {

struct HBSigningHelper::Key {
  EVP_PKEY* pkey = nullptr;
  explicit Key(EVP_PKEY* k) : pkey(k) {}
  ~Key() { EVP_PKEY_free(pkey); }
};

namespace {

constexpr const char* kPlayerKeyTag = "HeartBeat";
constexpr int kKeyBits = 4096;

// Called by the library between the steps of the prime search; 0 stops the search.
int keyGenerationGoesOn(EVP_PKEY_CTX* ctx) {
  const auto* abandon = static_cast<const std::atomic<bool>*>(EVP_PKEY_CTX_get_app_data(ctx));
  return abandon && abandon->load() ? 0 : 1;
}

EVP_PKEY* generateKeyPair(const std::atomic<bool>* abandon, unsigned long& error) {
  EVP_PKEY* key = nullptr;
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
  if (ctx && EVP_PKEY_keygen_init(ctx) == 1 && EVP_PKEY_CTX_set_rsa_keygen_bits(ctx, kKeyBits) == 1) {
    EVP_PKEY_CTX_set_app_data(ctx, const_cast<std::atomic<bool>*>(abandon));
    EVP_PKEY_CTX_set_cb(ctx, keyGenerationGoesOn);
    if (EVP_PKEY_keygen(ctx, &key) != 1) {
      EVP_PKEY_free(key);
      key = nullptr;
    }
  }
  if (!key) error = ERR_get_error();
  ERR_clear_error();
  EVP_PKEY_CTX_free(ctx);
  return key;
}

// A 4096-bit pair takes a second or more of a processor, and a player makes its pair on its
// first start, right after its first frame: on a thread of its own at the lowest priority, the
// pair leaves the processors to the first slide's entry on a two-core box. The caller waits for
// it as before; `error` is the library's first error when no pair was made. A stop of the player
// sets `abandon`: the search ends at its next step, so the stop need not wait the pair out.
// Nice 19 alone is not enough: the scheduler lets a running thread keep the rest of its slice
// (some milliseconds) when a thread of any priority wakes, so the renderer's threads, which wake
// many times a frame, waited behind the pair and the entry's frames took half again as long. A
// thread of the idle class gives way at once.
EVP_PKEY* generateKeyPairAtLowPriority(const std::atomic<bool>* abandon, unsigned long& error) {
  EVP_PKEY* key = nullptr;
  try {
    std::thread maker([&] {
      const sched_param idle{};
      if (pthread_setschedparam(pthread_self(), SCHED_IDLE, &idle) != 0)
        setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 19);
      key = generateKeyPair(abandon, error);
    });
    maker.join();
  } catch (const std::system_error&) {
    key = generateKeyPair(abandon, error);  // no thread: made here
  }
  return key;
}

std::string opensslError() {
  unsigned long code = ERR_get_error();
  if (code == 0) return "unknown error";
  char buffer[256];
  ERR_error_string_n(code, buffer, sizeof buffer);
  ERR_clear_error();
  return buffer;
}

// Key files are read by the player's user only. 0 or the errno value of the failed step.
int writeKeyFile(const std::filesystem::path& path, const std::string& pem) {
  const auto failure = writeFileAtomically(path, pem, 0600);
  return failure ? failure->code : 0;
}

// Reads a key file (a few kilobytes; only a regular file); 0 or an errno value.
int readFile(const std::filesystem::path& path, std::string& out) {
  auto text = readFileText(path, 1024 * 1024);
  if (!text) return errno ? errno : ENOENT;
  out = std::move(*text);
  return 0;
}

int ensureFolder(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return ec.value();
  if (::chmod(folder.c_str(), 0700) != 0) return errno;
  return 0;
}

std::string pemOf(EVP_PKEY* key, bool privatePart) {
  BIO* bio = BIO_new(BIO_s_mem());
  const int ok = privatePart ? PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr)
                             : PEM_write_bio_PUBKEY(bio, key);
  std::string out;
  if (ok == 1) {
    char* data = nullptr;
    long n = BIO_get_mem_data(bio, &data);
    out.assign(data, std::size_t(n));
  }
  BIO_free(bio);
  return out;
}

EVP_PKEY* privateKeyFromPem(const std::string& pem) {
  BIO* bio = BIO_new_mem_buf(pem.data(), int(pem.size()));
  EVP_PKEY* key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  return key;
}

// A public RSA key from SubjectPublicKeyInfo DER, or from a bare PKCS#1 RSAPublicKey.
EVP_PKEY* rsaPublicKeyFromDer(const std::string& der) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
  EVP_PKEY* key = d2i_PUBKEY(nullptr, &p, long(der.size()));
  if (!key || p != reinterpret_cast<const unsigned char*>(der.data()) + der.size()) {
    EVP_PKEY_free(key);
    ERR_clear_error();
    p = reinterpret_cast<const unsigned char*>(der.data());
    key = d2i_PublicKey(EVP_PKEY_RSA, nullptr, &p, long(der.size()));
    if (key && p != reinterpret_cast<const unsigned char*>(der.data()) + der.size()) {
      EVP_PKEY_free(key);
      key = nullptr;
    }
  }
  if (key && !EVP_PKEY_is_a(key, "RSA")) {
    EVP_PKEY_free(key);
    key = nullptr;
  }
  return key;
}

std::string spkiDer(EVP_PKEY* key) {
  unsigned char* der = nullptr;
  int n = i2d_PUBKEY(key, &der);
  std::string out;
  if (n > 0) out.assign(reinterpret_cast<char*>(der), std::size_t(n));
  OPENSSL_free(der);
  return out;
}

EVP_PKEY* publicPartOf(EVP_PKEY* privateKey) {
  std::string der = spkiDer(privateKey);
  if (der.empty()) return nullptr;
  return rsaPublicKeyFromDer(der);
}

std::optional<std::string> sign(EVP_PKEY* key, std::string_view data) {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  std::optional<std::string> out;
  std::size_t length = 0;
  if (EVP_DigestSignInit(ctx, nullptr, EVP_sha512(), nullptr, key) == 1 &&
      EVP_DigestSign(ctx, nullptr, &length, reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1) {
    std::string signature(length, '\0');
    if (EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(signature.data()), &length,
                       reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1) {
      signature.resize(length);
      out = std::move(signature);
    }
  }
  EVP_MD_CTX_free(ctx);
  return out;
}

// 1 verified, 0 not verified, -1 an error of the library.
int verify(EVP_PKEY* key, std::string_view data, std::string_view signature) {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  int result = -1;
  if (EVP_DigestVerifyInit(ctx, nullptr, EVP_sha512(), nullptr, key) == 1) {
    result = EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                              reinterpret_cast<const unsigned char*>(data.data()), data.size());
  }
  EVP_MD_CTX_free(ctx);
  return result;
}

void eraseAll(std::string& text, std::string_view what) {
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at)) text.erase(at, what.size());
}

}  // namespace

std::optional<std::string> serverKeyBytesFromText(const std::string& keyText) {
  std::string text = keyText;
  eraseAll(text, "-----BEGIN PUBLIC KEY-----");
  eraseAll(text, "-----END PUBLIC KEY-----");
  std::erase_if(text, [](char c) { return c == '\r' || c == '\n' || c == '\t' || c == ' '; });
  return decodeBase64Lenient(text);
}

HBSigningHelper::HBSigningHelper(std::optional<std::filesystem::path> keyFolder,
                                 std::optional<std::string> pinnedServerKey, const std::atomic<bool>* abandon)
    : folder_(std::move(keyFolder)), abandon_(abandon) {
  LOG_VERBOSE("initiating signing helper");
  if (pinnedServerKey) {
    auto der = serverKeyBytesFromText(*pinnedServerKey);
    EVP_PKEY* key = der ? rsaPublicKeyFromDer(*der) : nullptr;
    if (key) {
      pinned_ = std::make_shared<Key>(key);
    } else {
      pinUnusable_ = true;
      LOG_ERROR("the pinned server key is not an RSA public key; no server key is trusted");
    }
  }
  readKeysFromKeychain();
  if (!keypairIsValid()) createKeyPair();
}

HBSigningHelper::~HBSigningHelper() = default;

std::filesystem::path HBSigningHelper::privateKeyFile() const {
  return folder_ ? *folder_ / (std::string(kPlayerKeyTag) + ".key") : std::filesystem::path();
}

std::filesystem::path HBSigningHelper::serverKeyFile() const {
  return folder_ ? *folder_ / (std::string(kBundleIdentifier) + ".ServerPublicKey.pub") : std::filesystem::path();
}

void HBSigningHelper::readKeysFromKeychain() {
  if (!folder_) return;  // a new pair for this run
  std::string pem;
  int status = readFile(privateKeyFile(), pem);
  EVP_PKEY* key = status == 0 ? privateKeyFromPem(pem) : nullptr;
  if (status == 0 && !key) status = EINVAL;
  if (!key || !EVP_PKEY_is_a(key, "RSA")) {
    if (key) status = EINVAL;
    EVP_PKEY_free(key);
    ERR_clear_error();
    // No key yet is how every player starts; only a key that is there and cannot be used is an error.
    if (status == ENOENT) {
      LOG_INFO("no private key in the keychain yet: a new key pair is made");
    } else {
      LOG_ERROR("could not read private key from keychain: {}", std::strerror(status));
    }
    return;
  }
  EVP_PKEY* pub = publicPartOf(key);
  privateKey_ = std::make_shared<Key>(key);
  publicKey_ = pub ? std::make_shared<Key>(pub) : nullptr;
}

bool HBSigningHelper::keypairIsValid() {
  if (!privateKey_ || !publicKey_) return false;
  auto signature = signData("test");
  if (!signature) {
    LOG_ERROR("could not check validity of keypair");
    return false;
  }
  if (verify(publicKey_->pkey, "test", *signature) != 1) {
    ERR_clear_error();
    LOG_ERROR("Keypair invalid, will remove it now");
    removeKeyPair();
    return false;
  }
  return true;
}

void HBSigningHelper::removeKeyPair() {
  if (!folder_) return;
  // The public key is derived from the private key file; one file holds the pair.
  if (::unlink(privateKeyFile().c_str()) != 0 && errno != ENOENT)
    LOG_ERROR("error while trying to delete private key: {}", std::strerror(errno));
}

void HBSigningHelper::createKeyPair() {
  unsigned long error = 0;
  EVP_PKEY* key = generateKeyPairAtLowPriority(abandon_, error);
  if (!key && abandon_ && abandon_->load()) {
    LOG_INFO("key pair not made: the player is stopping");
    return;
  }
  if (!key) {
    LOG_ERROR("could not generate keypair for HeartBeat: {}", error);
    return;
  }
  EVP_PKEY* pub = publicPartOf(key);
  privateKey_ = std::make_shared<Key>(key);
  publicKey_ = pub ? std::make_shared<Key>(pub) : nullptr;
  if (!folder_) {
    LOG_WARNING("the new player key is kept in memory only: there is no key folder");
    return;
  }
  int status = ensureFolder(*folder_);
  if (status == 0) status = writeKeyFile(privateKeyFile(), pemOf(key, true));
  // The pair is used for this run even when it cannot be kept.
  if (status != 0) LOG_ERROR("could not generate keypair for HeartBeat: {}", std::strerror(status));
}

std::optional<std::string> HBSigningHelper::signData(std::string_view data) const {
  if (!privateKey_) return std::nullopt;
  auto signature = sign(privateKey_->pkey, data);
  if (!signature) LOG_ERROR("error signing data: {}", opensslError());
  return signature;
}

std::optional<std::string> HBSigningHelper::getPublicKey() const {
  std::optional<std::string> der;
  if (publicKey_) {
    OSSL_ENCODER_CTX* ctx =
        OSSL_ENCODER_CTX_new_for_pkey(publicKey_->pkey, EVP_PKEY_PUBLIC_KEY, "DER", "type-specific", nullptr);
    unsigned char* data = nullptr;
    std::size_t length = 0;
    if (ctx && OSSL_ENCODER_to_data(ctx, &data, &length) == 1) der.emplace(reinterpret_cast<char*>(data), length);
    OPENSSL_free(data);
    OSSL_ENCODER_CTX_free(ctx);
  }
  if (!der || der->empty()) {
    ERR_clear_error();
    LOG_ERROR("could not get public key");
    return std::nullopt;
  }
  return "-----BEGIN RSA PUBLIC KEY-----\n" + encodeBase64(*der) + "\n-----END RSA PUBLIC KEY-----";
}

std::optional<std::string> HBSigningHelper::getServerPublicKey() const {
  if (pinUnusable_) return std::nullopt;
  if (pinned_) return spkiDer(pinned_->pkey);
  if (!folder_) {
    if (memoryServerKey_) {
      serverKeyLookup_.cleared();
      return spkiDer(memoryServerKey_->pkey);
    }
    if (serverKeyLookup_.failed(ENOENT)) LOG_ERROR("error getting server public key: {}", std::strerror(ENOENT));
    return std::nullopt;
  }
  std::string pem;
  int status = readFile(serverKeyFile(), pem);
  std::optional<std::string> der;
  if (status == 0) {
    der = serverKeyBytesFromText(pem);
    EVP_PKEY* key = der ? rsaPublicKeyFromDer(*der) : nullptr;
    if (key) der = spkiDer(key);
    else status = EINVAL;
    EVP_PKEY_free(key);
    ERR_clear_error();
  }
  if (status != 0) {
    if (serverKeyLookup_.failed(status)) LOG_ERROR("error getting server public key: {}", std::strerror(status));
    return std::nullopt;
  }
  serverKeyLookup_.cleared();
  return der;
}

bool HBSigningHelper::addServerPublicKey(const std::string& keyText) {
  auto der = serverKeyBytesFromText(keyText);
  if (!der) {
    LOG_ERROR("Error initializing server pub key data");
    return false;
  }
  EVP_PKEY* key = rsaPublicKeyFromDer(*der);
  if (!key) {
    LOG_ERROR("error creating seckeyref: {}", opensslError());
    return false;
  }
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> owned(key, &EVP_PKEY_free);
  if (pinUnusable_) {
    LOG_ERROR("server key refused: the pinned server key cannot be read, so no server key is trusted");
    return false;
  }
  if (pinned_) {
    if (EVP_PKEY_eq(pinned_->pkey, key) == 1) return true;
    LOG_ERROR("server key refused: it differs from the pinned server key");
    return false;
  }
  if (!folder_) {
    memoryServerKey_ = std::make_shared<Key>(owned.release());
    return true;
  }
  int status = ensureFolder(*folder_);
  if (status == 0) status = writeKeyFile(serverKeyFile(), pemOf(key, false));
  if (status != 0) {
    LOG_ERROR("Error adding the server public key to the keychain: {}", std::strerror(status));
    return false;
  }
  return true;
}

std::optional<std::string> HBSigningHelper::serverPublicKeyPem() const {
  auto der = getServerPublicKey();
  if (!der) return std::nullopt;
  EVP_PKEY* key = rsaPublicKeyFromDer(*der);
  if (!key) return std::nullopt;
  std::string pem = pemOf(key, false);
  EVP_PKEY_free(key);
  if (pem.empty()) return std::nullopt;
  return pem;
}

std::optional<std::string> HBSigningHelper::trustableServerKey(const std::string& keyText) const {
  if (pinUnusable_) return std::nullopt;
  auto der = serverKeyBytesFromText(keyText);
  EVP_PKEY* key = der ? rsaPublicKeyFromDer(*der) : nullptr;
  ERR_clear_error();
  if (!key) return std::nullopt;
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> owned(key, &EVP_PKEY_free);
  if (pinned_ && EVP_PKEY_eq(pinned_->pkey, key) != 1) return std::nullopt;
  std::string pem = pemOf(key, false);
  if (pem.empty()) return std::nullopt;
  return pem;
}

bool HBSigningHelper::verifyData(std::string_view data, std::string_view signature) const {
  auto der = getServerPublicKey();
  if (!der) return false;
  EVP_PKEY* key = rsaPublicKeyFromDer(*der);
  if (!key) return false;
  const int result = verify(key, data, signature);
  EVP_PKEY_free(key);
  if (result == 1) return true;
  if (ERR_peek_error() != 0) LOG_ERROR("error verifying data: {}", opensslError());
  return false;
}

}  // namespace oblanto
