#pragma once

// Texts from outside that look like markup, the picture listener one of them points at, and the
// check that a view draws such a text as the characters it holds.

#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetricsF>
#include <QHostAddress>
#include <QQuickItem>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "support/event_loop_wait.h"

namespace oblanto::testing {

// Drawn as rich text this is a bold "Sale & more", less than half as wide as written.
inline const QString kBoldMarkup = QStringLiteral("<b>Sale</b> &amp; more");

// A listener on a free loopback port: rich text that names a picture there asks for it.
class PictureListener {
 public:
  PictureListener() {
    EXPECT_TRUE(server_.listen(QHostAddress::LocalHost, 0)) << server_.errorString().toStdString();
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        ++connections_;
        socket->close();
        socket->deleteLater();
      }
    });
  }
  QString pictureAddress() const { return QStringLiteral("http://127.0.0.1:%1/x.png").arg(server_.serverPort()); }
  // A name that is a picture on this listener as rich text.
  QString pictureMarkup() const {
    return QStringLiteral("<img src=\"%1\" width=\"400\"> Picture").arg(pictureAddress());
  }
  // Whether anything connected within `ms`: a view that fetches does so as it lays its text out.
  bool asked(int ms = 2000) {
    return spinUntil([this] { return connections_ > 0; }, ms);
  }

 private:
  QTcpServer server_;
  int connections_ = 0;
};

// The drawn texts below `root` that hold exactly `text`, or hold it among more (a repeater's items
// have no object parent, so the drawn tree is walked).
inline void collectTexts(QQuickItem* root, const QString& text, bool whole, std::vector<QQuickItem*>& out) {
  for (QQuickItem* child : root->childItems()) {
    if (child->inherits("QQuickText")) {
      const QString shown = child->property("text").toString();
      if (whole ? shown == text : shown.contains(text)) out.push_back(child);
    }
    collectTexts(child, text, whole, out);
  }
}
inline std::vector<QQuickItem*> textsShowing(QQuickItem* root, const QString& text) {
  std::vector<QQuickItem*> out;
  if (root != nullptr) collectTexts(root, text, true, out);
  return out;
}
inline std::vector<QQuickItem*> textsHolding(QQuickItem* root, const QString& text) {
  std::vector<QQuickItem*> out;
  if (root != nullptr) collectTexts(root, text, false, out);
  return out;
}

// Whether the drawn text lays out as its characters: its natural width is the written string's
// in its font (markup drawn as rich text is far narrower: the tags are not drawn).
inline ::testing::AssertionResult drawnAsWritten(QQuickItem* item) {
  const QString text = item->property("text").toString();
  const QFont font = item->property("font").value<QFont>();
  const double written = QFontMetricsF(font).horizontalAdvance(text);
  const double drawn = item->implicitWidth();
  if (written > 0 && std::abs(drawn - written) <= std::max(2.0, 0.03 * written)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "\"" << text.toStdString() << "\" is laid out " << drawn
                                       << " wide, written it is " << written << " wide";
}

}  // namespace oblanto::testing
