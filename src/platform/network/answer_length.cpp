/*
 * Compares the bytes a caller counted with the reply's Content-Length header and words any
 * shortfall as an error text.
 */
#include "platform/network/answer_length.h"

#include <QNetworkReply>
#include <QNetworkRequest>

namespace oblanto {

std::optional<std::string> cutShortOfAnnouncedLength(const QNetworkReply& reply, std::uint64_t received) {
  bool known = false;  // false too when no length was announced
  const qlonglong announced = reply.header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
  // Receiving more than announced is no shortfall: 120 of 100 passes, 80 of 100 fails.
  if (!known || announced < 0 || received >= static_cast<std::uint64_t>(announced)) return std::nullopt;
  return "the answer was cut short: " + std::to_string(received) + " of " + std::to_string(announced) + " bytes";
}

}  // namespace oblanto
