#pragma once

#include <QNetworkAccessManager>

namespace oblanto {

// A network access manager that fetches only web addresses (the network access rule): any
// other address, and a redirect to one, ends in an error reply with one log line. The QML
// engine's pictures and documents come through it.
class RuledNetworkAccessManager final : public QNetworkAccessManager {
  Q_OBJECT

 public:
  using QNetworkAccessManager::QNetworkAccessManager;

 protected:
  QNetworkReply* createRequest(Operation operation, const QNetworkRequest& request,
                               QIODevice* outgoingData = nullptr) override;
};

}  // namespace oblanto
