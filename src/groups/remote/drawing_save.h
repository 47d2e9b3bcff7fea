#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace oblanto {

class RemoteHub;

// The save button's work: the selected peer's screen, with the drawings over its content, as a
// JPEG in the user's desktop folder under "Drawing-yyyy-MM-dd HH.mm.ss.jpg", " (2)" and so on for
// a second save in the same second. Only names made here are written, inside that folder. No peer,
// no answer or bytes that are no picture write nothing. Main thread.
class DrawingSave final : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The remote makes its save.")
  Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)

 public:
  explicit DrawingSave(RemoteHub& hub, QObject* parent = nullptr);

  bool loading() const { return loading_; }
  // Taken only while idle.
  Q_INVOKABLE void save();

 signals:
  void loadingChanged();
  // The path written, or empty when nothing was.
  void saved(const QString& path);

 private:
  QString write(const QByteArray& bytes);

  RemoteHub& hub_;
  bool loading_ = false;
};

}  // namespace oblanto
