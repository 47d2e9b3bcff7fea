#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace oblanto {

// Checks a detached signature over a file against the publisher's public key (PEM): SHA-256 with
// an RSA or EC key (openssl dgst -sha256 -sign), or Ed25519 over the bytes themselves. None when
// it holds, else why not.
std::optional<std::string> refuseDetachedSignature(const std::filesystem::path& file, const std::string& signature,
                                                   const std::string& publicKeyPem);

}  // namespace oblanto
