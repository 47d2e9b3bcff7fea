#pragma once

// Whether an HTTP answer that ended without an error holds every byte its header announced. Qt
// Network ends a reply without an error when the headers, part of the body and the end of the
// connection arrive together, whatever the Content-Length said: a file cut short would be kept
// as whole. A compressed answer, which Qt unpacks, carries no length to hold it to.

#include <cstdint>
#include <optional>
#include <string>

class QNetworkReply;

namespace oblanto {

// Why a body of `received` bytes is short of the length `reply` announced; none when it is not
// or when no length was announced.
std::optional<std::string> cutShortOfAnnouncedLength(const QNetworkReply& reply, std::uint64_t received);

}  // namespace oblanto
