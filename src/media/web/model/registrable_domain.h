#pragma once

#include <string>

namespace oblanto {

// The part of a host name that one owner registers ("example.co.uk" of "www.example.co.uk"), by
// the public suffix list; an address literal, or a name that is a public suffix itself
// ("localhost", "github.io"), stands for itself alone. Lower case, without a final dot.
std::string registrableDomain(const std::string& host);

}  // namespace oblanto
