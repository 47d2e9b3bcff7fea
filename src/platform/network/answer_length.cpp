#include "platform/network/answer_length.h"

#include <QNetworkReply>
#include <QNetworkRequest>

namespace oblanto {

std::optional<std::string> cutShortOfAnnouncedLength(const QNetworkReply& reply, std::uint64_t received) {
  const QVariant header = reply.header(QNetworkRequest::ContentLengthHeader);
  bool known = false;
  const qlonglong announced = header.toLongLong(&known);
  if (!header.isValid() || !known || announced < 0 || received >= static_cast<std::uint64_t>(announced))
    return std::nullopt;
  return "the answer was cut short: " + std::to_string(received) + " of " + std::to_string(announced) + " bytes";
}

}  // namespace oblanto
