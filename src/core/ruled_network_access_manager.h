#pragma once

#include <QNetworkAccessManager>

namespace oblanto {

// A network access manager that fetches only web addresses (the network access rule): any
// other address, and a redirect to one (or from https down to http), ends in an error reply with
// one log line. A request whose redirects are not followed keeps them for its caller; one whose
// caller verifies them itself (user-verified policy) is checked by that caller at each hop. The QML
// engine's pictures and documents, the network threads' requests, the event actions' web calls,
// the sliders' and the screen scanner's requests come through it.
class RuledNetworkAccessManager final : public QNetworkAccessManager {
  Q_OBJECT

 public:
  using QNetworkAccessManager::QNetworkAccessManager;
  // Lets "data:" addresses through as well: they carry their bytes and reach neither the network
  // nor a file. The views' pictures given as bytes (a handed-over image, a photo) are such.
  void allowInlineData() { inlineData_ = true; }

 protected:
  QNetworkReply* createRequest(Operation operation, const QNetworkRequest& request,
                               QIODevice* outgoingData = nullptr) override;

 private:
  bool inlineData_ = false;
};

}  // namespace oblanto
