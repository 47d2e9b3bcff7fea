#pragma once

#include <optional>
#include <string>
#include <vector>

namespace oblanto {

// The address a web page is given by a show action after a code was scanned. A scanned full
// address replaces the page's own only when the action asks for it ("replaceUrlWithCode") and its
// host is the page's own or one of `allowedHosts`; otherwise the code, percent-encoded, is put
// after the page's own address; none when the page has no address of its own.
std::optional<std::string> addressWithScannedCode(const std::optional<std::string>& ownUrl, const std::string& code,
                                                  bool replaceUrlWithCode, const std::vector<std::string>& allowedHosts);

// The lower-cased host of an http or https address; none for anything else, also for addresses
// whose host a browser could read differently (blanks, control characters, backslashes).
std::optional<std::string> webAddressHost(const std::string& address);

}  // namespace oblanto
