#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

namespace oblanto {

// The one object a page's WebChannel offers: the script shim turns
// window.webkit.messageHandlers.<handler>.postMessage(body) into postMessage(handler, body).
// Nothing else of the player is reachable from the page.
class PageMessageBridge final : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  Q_INVOKABLE void postMessage(const QString& handler, const QVariant& body) { emit received(handler, body); }

 signals:
  void received(const QString& handler, const QVariant& body);
};

}  // namespace oblanto
