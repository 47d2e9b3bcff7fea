/*
 * Verifies a file's signature with OpenSSL and returns the reason for a refusal, so an empty
 * result means success. The key is parsed first, its type then picks the digest and the way the
 * file is read, and both ways end in the same check of the result.
 */
#include "platform/update/detached_signature.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <fstream>
#include <memory>
#include <vector>

namespace oblanto {

std::optional<std::string> refuseDetachedSignature(const std::filesystem::path& file, const std::string& signature,
                                                   const std::string& publicKeyPem) {
  if (signature.empty()) return "no signature";
  // The BIO reads the PEM text in place without copying it, so the text must outlive it.
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(
      BIO_new_mem_buf(publicKeyPem.data(), static_cast<int>(publicKeyPem.size())), &BIO_free);
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      bio ? PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr) : nullptr, &EVP_PKEY_free);
  if (!key) return "the publisher's key is not a PEM public key";
  std::ifstream in(file, std::ios::binary);
  if (!in) return "the archive cannot be read";
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  const auto* signatureBytes = reinterpret_cast<const unsigned char*>(signature.data());
  // Ed25519 hashes internally and takes no separate digest, hence the null below.
  const bool ed25519 = EVP_PKEY_get_id(key.get()) == EVP_PKEY_ED25519;
  if (EVP_DigestVerifyInit(ctx.get(), nullptr, ed25519 ? nullptr : EVP_sha256(), nullptr, key.get()) != 1)
    return "the publisher's key cannot verify";
  int verified = 0;
  if (ed25519) {
    // Ed25519 signs the whole message at once.
    const std::string bytes(std::istreambuf_iterator<char>(in), {});
    verified = EVP_DigestVerify(ctx.get(), signatureBytes, signature.size(),
                                reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  } else {
    // Other keys are fed in 64 KiB blocks, so a large archive is not held in memory. A 100000-byte
    // file gives 65536 and then 34464 bytes; that short read also ends the loop, which is why
    // gcount() is used.
    std::vector<char> block(1 << 16);
    while (in) {
      in.read(block.data(), static_cast<std::streamsize>(block.size()));
      if (in.gcount() > 0 && EVP_DigestVerifyUpdate(ctx.get(), block.data(), static_cast<size_t>(in.gcount())) != 1)
        return "the archive cannot be verified";
    }
    verified = EVP_DigestVerifyFinal(ctx.get(), signatureBytes, signature.size());
  }
  // OpenSSL reports a mismatch as 0 and some errors as negative values, so only 1 counts as a
  // match.
  if (verified != 1) return "the signature does not match the archive and the publisher's key";
  return std::nullopt;
}

}  // namespace oblanto
