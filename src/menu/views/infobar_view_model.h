#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include "menu/infobar_readings.h"
#include "menu/model/infobar_model.h"

namespace oblanto {

class PlayControl;

// What the info bar shows, typed for its view: the measures of the size the view is given, the
// texts and glyphs of both bars, the clock and the download fill. While the front states show the
// bar, the clock ticks ten times a second and every other value is read again at each tick (the
// slow ones come once a second from the reader); a change is published only when something shown
// changed. The bar only reads: it writes no setting and nothing of the controller. Main thread.
class InfobarViewModel final : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The player makes the info bar's model.")
  Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)
  // The size the host gives the bar, in points.
  Q_PROPERTY(double areaWidth READ areaWidth WRITE setAreaWidth NOTIFY sizesChanged)
  Q_PROPERTY(double areaHeight READ areaHeight WRITE setAreaHeight NOTIFY sizesChanged)
  Q_PROPERTY(double textSize READ textSize NOTIFY sizesChanged)
  Q_PROPERTY(double barHeight READ barHeight NOTIFY sizesChanged)
  Q_PROPERTY(double margin READ margin NOTIFY sizesChanged)
  Q_PROPERTY(double barWidth READ barWidth NOTIFY sizesChanged)
  Q_PROPERTY(double cornerRadius READ cornerRadius NOTIFY sizesChanged)
  Q_PROPERTY(double valueBoxWidth READ valueBoxWidth NOTIFY sizesChanged)
  Q_PROPERTY(double badgeSize READ badgeSize NOTIFY sizesChanged)
  Q_PROPERTY(double badgeGap READ badgeGap NOTIFY sizesChanged)
  Q_PROPERTY(double wideGap READ wideGap NOTIFY sizesChanged)
  Q_PROPERTY(double midGap READ midGap NOTIFY sizesChanged)
  Q_PROPERTY(double narrowGap READ narrowGap NOTIFY sizesChanged)
  Q_PROPERTY(double clockWidth READ clockWidth NOTIFY changed)

  Q_PROPERTY(QString serialNumber READ serialNumber NOTIFY changed)
  Q_PROPERTY(QString computerName READ computerName NOTIFY changed)
  Q_PROPERTY(QString volumeGlyph READ volumeGlyph NOTIFY changed)
  Q_PROPERTY(bool showSync READ showSync NOTIFY changed)
  Q_PROPERTY(bool showClockDifference READ showClockDifference NOTIFY changed)
  Q_PROPERTY(bool showVideoDifference READ showVideoDifference NOTIFY changed)
  Q_PROPERTY(bool showResolutionAndNetwork READ showResolutionAndNetwork NOTIFY changed)
  // The sync colour is gray on a master, white on a slave.
  Q_PROPERTY(bool syncMaster READ syncMaster NOTIFY changed)
  Q_PROPERTY(QString clockDifference READ clockDifference NOTIFY changed)
  Q_PROPERTY(QString slideDifference READ slideDifference NOTIFY changed)
  Q_PROPERTY(QString videoDifference READ videoDifference NOTIFY changed)
  // "sync", "green", "orange" or "red".
  Q_PROPERTY(QString slideDifferenceColour READ slideDifferenceColour NOTIFY changed)
  Q_PROPERTY(QString videoDifferenceColour READ videoDifferenceColour NOTIFY changed)
  Q_PROPERTY(QString resolution READ resolution NOTIFY changed)
  Q_PROPERTY(QString networkGlyph READ networkGlyph NOTIFY changed)
  Q_PROPERTY(QString ipAddress READ ipAddress NOTIFY changed)
  Q_PROPERTY(QString roleGlyph READ roleGlyph NOTIFY changed)
  Q_PROPERTY(QString namesLine READ namesLine NOTIFY changed)
  // The player state's wire text, the playback badge's identity.
  Q_PROPERTY(QString playerState READ playerState NOTIFY changed)
  Q_PROPERTY(QString playbackGlyph READ playbackGlyph NOTIFY changed)
  Q_PROPERTY(bool playbackPulses READ playbackPulses NOTIFY changed)
  Q_PROPERTY(QString clockText READ clockText NOTIFY clockChanged)
  Q_PROPERTY(double downloadFill READ downloadFill NOTIFY downloadFillChanged)

  Q_PROPERTY(QString displayGlyph READ displayGlyph CONSTANT)
  Q_PROPERTY(QString clockGlyph READ clockGlyph CONSTANT)
  Q_PROPERTY(QString slideGlyph READ slideGlyph CONSTANT)
  Q_PROPERTY(QString videoGlyph READ videoGlyph CONSTANT)

 public:
  InfobarViewModel(PlayControl& control, InfobarSources sources, QObject* parent = nullptr);
  ~InfobarViewModel() override;

  bool shown() const { return shown_; }
  double areaWidth() const { return sizes_.width; }
  double areaHeight() const { return sizes_.height; }
  void setAreaWidth(double width);
  void setAreaHeight(double height);
  double textSize() const { return sizes_.textSize; }
  double barHeight() const { return sizes_.barHeight; }
  double margin() const { return sizes_.margin; }
  double barWidth() const { return sizes_.barWidth; }
  double cornerRadius() const { return sizes_.cornerRadius; }
  double valueBoxWidth() const { return sizes_.valueBoxWidth; }
  double badgeSize() const { return sizes_.badgeSize; }
  double badgeGap() const { return sizes_.badgeGap; }
  double wideGap() const { return sizes_.wideGap; }
  double midGap() const { return sizes_.midGap; }
  double narrowGap() const { return sizes_.narrowGap; }
  double clockWidth() const { return sizes_.clockWidth(frame_.withTenths); }

  QString serialNumber() const { return frame_.serialNumber; }
  QString computerName() const { return frame_.computerName; }
  QString volumeGlyph() const { return frame_.volumeGlyph; }
  bool showSync() const { return frame_.items.sync; }
  bool showClockDifference() const { return frame_.items.clockDifference; }
  bool showVideoDifference() const { return frame_.items.videoDifference; }
  bool showResolutionAndNetwork() const { return frame_.items.resolutionAndNetwork; }
  bool syncMaster() const { return frame_.syncMaster; }
  QString clockDifference() const { return frame_.clockDifference; }
  QString slideDifference() const { return frame_.slideDifference; }
  QString videoDifference() const { return frame_.videoDifference; }
  QString slideDifferenceColour() const { return frame_.slideDifferenceColour; }
  QString videoDifferenceColour() const { return frame_.videoDifferenceColour; }
  QString resolution() const { return frame_.resolution; }
  QString networkGlyph() const { return frame_.networkGlyph; }
  QString ipAddress() const { return frame_.ipAddress; }
  QString roleGlyph() const { return frame_.roleGlyph; }
  QString namesLine() const { return frame_.namesLine; }
  QString playerState() const { return frame_.playerState; }
  QString playbackGlyph() const { return frame_.playbackGlyph; }
  bool playbackPulses() const { return frame_.playbackPulses; }
  QString clockText() const { return clockText_; }
  double downloadFill() const { return downloadFill_; }
  static QString displayGlyph();
  static QString clockGlyph();
  static QString slideGlyph();
  static QString videoGlyph();

  // One tick of the clock: the time and every value read again.
  void tick();
  const InfobarReader& reader() const { return reader_; }

 signals:
  void shownChanged();
  void sizesChanged();
  void changed();
  void clockChanged();
  void downloadFillChanged();

 private:
  struct Frame {
    QString serialNumber, computerName, volumeGlyph;
    InfobarItems items;
    bool syncMaster = false;
    bool withTenths = false;
    QString clockDifference, slideDifference, videoDifference;
    QString slideDifferenceColour, videoDifferenceColour;
    QString resolution, networkGlyph, ipAddress, roleGlyph, namesLine;
    QString playerState, playbackGlyph;
    bool playbackPulses = false;
    friend bool operator==(const Frame&, const Frame&) = default;
  };
  void follow();
  void refresh();
  void updateClock();
  void updateDownloadFill();

  PlayControl& control_;
  InfobarReader reader_;
  QTimer clock_;
  InfobarSizes sizes_ = infobarSizes(0, 0);
  double scale_ = 1;  // the main screen's, read with the slow values
  Frame frame_;
  QString clockText_;
  double downloadFill_ = 0;
  bool shown_ = false;
};

}  // namespace oblanto
