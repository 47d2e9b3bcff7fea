#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <optional>

namespace oblanto {

// The front overlays: the info bar (kept in the setting "infobar"), the identification screen
// and the download progress.
// Not final: QML's type registration derives from every default-constructible type it knows.
class FrontViewStates : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The play control owns the front overlays.")
  Q_PROPERTY(bool infobarVisible READ infobarVisible WRITE setInfobarVisible NOTIFY infobarVisibleChanged)
  Q_PROPERTY(bool identifying READ identifying NOTIFY identificationChanged)
  // The screen's number as its badge shows it; empty while there is none.
  Q_PROPERTY(QString identificationText READ identificationText NOTIFY identificationChanged)
  Q_PROPERTY(double downloadProgress READ downloadProgress WRITE setDownloadProgress NOTIFY downloadProgressChanged)

 public:
  explicit FrontViewStates(QObject* parent = nullptr);

  bool infobarVisible() const { return infobarVisible_; }
  void setInfobarVisible(bool visible);
  const std::optional<std::int64_t>& identification() const { return identification_; }
  bool identifying() const { return identification_.has_value(); }
  QString identificationText() const {
    return identification_ ? QString::number(static_cast<qlonglong>(*identification_)) : QString();
  }
  void setIdentification(std::optional<std::int64_t> number);
  double downloadProgress() const { return downloadProgress_; }
  void setDownloadProgress(double progress);

 signals:
  void infobarVisibleChanged();
  void identificationChanged();
  void downloadProgressChanged();

 private:
  bool infobarVisible_ = false;
  std::optional<std::int64_t> identification_;
  double downloadProgress_ = 0;
};

// The root view's state: `refresh` toggles to re-read the window settings; `rotation` is added to
// "display_0_rotation"; `initialised` is set by the root view after its first layout.
// Not final: QML's type registration derives from every default-constructible type it knows.
class PlayerState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The playback controller holds the player state.")
  Q_PROPERTY(bool refresh READ refresh NOTIFY refreshChanged)
  Q_PROPERTY(bool initialised READ initialised WRITE setInitialised NOTIFY initialisedChanged)
  Q_PROPERTY(double rotation READ rotation WRITE setRotation NOTIFY rotationChanged)

 public:
  using QObject::QObject;
  bool refresh() const { return refresh_; }
  void toggleRefresh() {
    refresh_ = !refresh_;
    emit refreshChanged();
  }
  bool initialised() const { return initialised_; }
  void setInitialised(bool v) {
    if (v == initialised_) return;
    initialised_ = v;
    emit initialisedChanged();
  }
  double rotation() const { return rotation_; }
  void setRotation(double degrees) {
    rotation_ = degrees;
    emit rotationChanged();
  }

 signals:
  void refreshChanged();
  void initialisedChanged();
  void rotationChanged();

 private:
  bool refresh_ = false;
  bool initialised_ = false;
  double rotation_ = 0;
};

}  // namespace oblanto
