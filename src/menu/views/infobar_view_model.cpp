/*
 * Gathers player, sync, network and naming state into one Frame of display values and signals only
 * when that frame differs from the last. Visibility starts and stops both the clock timer and the
 * slow reader; ticks, new readings and size changes all lead to refresh. The clock text and the
 * download fill are kept outside the frame, each with its own comparison and signal.
 */
#include "menu/views/infobar_view_model.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTime>

#include <utility>

#include "base/settings/settings.h"
#include "core/volume/volume_state.h"
#include "playback/play_control.h"
#include "playback/slide_view_model.h"

namespace oblanto {
namespace {

QString codePointText(char32_t codePoint) { return QString::fromUcs4(&codePoint, 1); }
QString utf8Text(std::string_view utf8) { return QString::fromUtf8(utf8.data(), qsizetype(utf8.size())); }

double mainScreenScale() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->devicePixelRatio() : 1.0;
}

}  // namespace

InfobarViewModel::InfobarViewModel(PlayControl& control, InfobarSources sources, QObject* parent)
    : QObject(parent), control_(control), reader_(std::move(sources)) {
  clock_.setInterval(100);
  // A coarse timer may drift by some percent, which would show in a clock with tenths.
  clock_.setTimerType(Qt::PreciseTimer);
  connect(&clock_, &QTimer::timeout, this, &InfobarViewModel::tick);
  connect(&reader_, &InfobarReader::readingsChanged, this, [this] {
    scale_ = mainScreenScale();
    refresh();
  });
  connect(&control_.frontStates(), &FrontViewStates::infobarVisibleChanged, this, &InfobarViewModel::follow);
  connect(&control_.frontStates(), &FrontViewStates::downloadProgressChanged, this,
          &InfobarViewModel::updateDownloadFill);
  // The signals above report only later changes, so the present state is taken once here.
  updateDownloadFill();
  follow();
}

InfobarViewModel::~InfobarViewModel() = default;

void InfobarViewModel::follow() {
  const bool shown = control_.frontStates().infobarVisible();
  if (shown) {
    scale_ = mainScreenScale();
    // Fills the frame and clock before shownChanged, so the bar doesn't appear with values from
    // its last showing.
    tick();
    clock_.start();
    reader_.start();
  } else {
    clock_.stop();
    reader_.stop();
  }
  // shown_ starts as false, so a bar hidden from the outset sends no signal.
  if (shown == shown_) return;
  shown_ = shown;
  emit shownChanged();
}

void InfobarViewModel::setAreaWidth(double width) {
  if (width == sizes_.width) return;
  // Width and height arrive separately: from 0 by 0, setting 1920 and then 40 passes through 1920
  // by 0.
  sizes_ = infobarSizes(width, sizes_.height);
  emit sizesChanged();
  // The choice of items and the resolution text depend on the size as well.
  refresh();
}

void InfobarViewModel::setAreaHeight(double height) {
  if (height == sizes_.height) return;
  sizes_ = infobarSizes(sizes_.width, height);
  emit sizesChanged();
  refresh();
}

void InfobarViewModel::tick() {
  // Goes first because it sets withTenths, which the clock text is formatted with.
  refresh();
  updateClock();
}

void InfobarViewModel::updateClock() {
  const QTime now = QTime::currentTime();
  QString clock = utf8Text(oblanto::clockText(now.hour(), now.minute(), now.second(), now.msec(), frame_.withTenths));
  // Ticks that give the same text publish nothing.
  if (clock == clockText_) return;
  clockText_ = std::move(clock);
  emit clockChanged();
}

void InfobarViewModel::updateDownloadFill() {
  const double fill = oblanto::downloadFill(control_.frontStates().downloadProgress());
  if (fill == downloadFill_) return;
  downloadFill_ = fill;
  emit downloadFillChanged();
}

void InfobarViewModel::refresh() {
  const InfobarReadings& slow = reader_.readings();
  CurrentState& current = control_.current();
  const SyncViewControl& sync = control_.syncInfo();
  const bool syncEnabled = settings::sync_enabled.get();
  const bool master = settings::sync_master.get();
  const double threshold = settings::sync_rate_threshold.get();
  const InfobarSources& sources = reader_.sources();
  // A source without a network function counts as no network.
  const InfobarNetwork network = sources.network ? sources.network() : InfobarNetwork::none;

  // Built from empty each time: groups skipped below keep blank texts, so changes in figures that
  // aren't shown cause no signal.
  Frame f;
  f.serialNumber = QString::fromStdString(slow.serialNumber);
  f.computerName = QString::fromStdString(slow.computerName);
  f.volumeGlyph = codePointText(oblanto::volumeGlyph(control_.volumeState().volumeLevel()));
  f.items = infobarItems(syncEnabled, master, control_.manuelSyncOff(), sizes_.landscape);
  f.syncMaster = master;
  f.withTenths = current.syncState() != SYNC_STATE::NONE;
  if (f.items.sync) {
    f.clockDifference = utf8Text(syncFigureText(sync.clockDiff));
    f.slideDifference = utf8Text(syncFigureText(sync.skipDiff));
    f.videoDifference = utf8Text(syncFigureText(sync.videoDiff));
    f.slideDifferenceColour = utf8Text(toString(slideFigureColour(sync.skipDiff, sync.slideID)));
    f.videoDifferenceColour = utf8Text(toString(videoFigureColour(sync.videoDiff, sync.videoID, threshold)));
    f.roleGlyph = codePointText(master ? kMasterGlyph : kSlaveGlyph);
  }
  if (f.items.resolutionAndNetwork) {
    f.resolution = utf8Text(resolutionText(sizes_.width, sizes_.height, scale_));
    f.networkGlyph = codePointText(oblanto::networkGlyph(network, slow.wifiRSSI));
    f.ipAddress = QString::fromStdString(slow.ipAddress);
  }
  // An absent name stays unset rather than empty; the channel is known only through the program's
  // parent.
  std::optional<std::string> channel, program, slide;
  if (const PlayNode* p = current.observableProgram().program()) {
    program = p->name();
    if (const PlayNode* c = p->parent()) channel = c->name();
  }
  if (const SlideViewModel* model = current.observableMainSlide().model())
    if (const PlayNode* s = model->slide()) slide = s->name();
  f.namesLine = QString::fromStdString(oblanto::namesLine(channel, program, slide));
  const std::string_view state = toString(current.state().playerState);
  f.playerState = utf8Text(state);
  f.playbackGlyph = utf8Text(oblanto::playbackGlyph(state));
  f.playbackPulses = playbackGlyphPulses(state);

  if (f == frame_) return;
  // Compared before the move, while frame_ still holds the old format.
  const bool tenthsChanged = f.withTenths != frame_.withTenths;
  frame_ = std::move(f);
  emit changed();
  // Rewrites the clock at once in the new format, instead of leaving the old text beside the new
  // clockWidth until the next tick. When tick called, its own updateClock then finds the text
  // unchanged.
  if (tenthsChanged) updateClock();
}

QString InfobarViewModel::displayGlyph() { return codePointText(kDisplayGlyph); }
QString InfobarViewModel::clockGlyph() { return codePointText(kClockGlyph); }
QString InfobarViewModel::slideGlyph() { return codePointText(kSlideGlyph); }
QString InfobarViewModel::videoGlyph() { return codePointText(kVideoGlyph); }

}  // namespace oblanto
