/*
 * Opens a PDF from bytes, a URL or the content's media file and keeps track of which of its chosen
 * pages is on screen. Bytes and local files open inside the constructor; a web address goes to the
 * network thread, into a temporary file and back to the main thread, where fetched() opens it and
 * announces the document. Page turns from the timer, the remote commands and drags all end in
 * animatePageChange(), which restarts the auto-play timer. pages_ holds document pages, while
 * pageIndex_ is a position in that list.
 */
#include "media/pdf/pdf_view_model.h"

#include <cmath>
#include <system_error>

#include <QCoreApplication>
#include <QPointer>

#include "base/atomic_file.h"
#include "base/logging/log.h"
#include "base/uuid.h"
#include "components/model/media_file_name.h"
#include "core/bounded_fetch.h"
#include "core/files/hb_file_management_helper.h"
#include "core/main_thread.h"
#include "media/pdf/pdf_file.h"
#include "playback/play_control.h"

namespace oblanto {
namespace {

// The text is passed as an argument, so braces in a user's selection are not read as placeholders.
void warnPage(const std::string& text) { LOG_WARNING("{}", text); }

// A URL as it may be logged: without user name, password and query.
std::string loggable(const QUrl& url) {
  return url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery).toStdString();
}

}  // namespace

PDFViewModel::PDFViewModel(std::shared_ptr<ContentType> content, ContentRef ref, PlayControl& control,
                           std::optional<QUrl> url, std::optional<QByteArray> data, ContentMode mode, bool autoPlay,
                           std::optional<std::vector<PageSpan>> pages,
                           const std::optional<std::filesystem::path>& mediaFolder, QObject* parent)
    : ComponentViewModel(std::move(content), std::move(ref), control, parent), mode_(mode), autoPlay_(autoPlay) {
  // A document opened here sends no documentChanged, as nothing can be connected yet. The timer is
  // not started here either: a change of visibility or pause does that.
  load(std::move(url), std::move(data), std::move(pages), mediaFolder);
  connect(this, &ComponentViewModel::visibleChanged, this, &PDFViewModel::updateAutoPlay);
  connect(this, &ComponentViewModel::pausedChanged, this, &PDFViewModel::updateAutoPlay);
}

// The timer's callback holds a bare this, so it must not outlive the model.
PDFViewModel::~PDFViewModel() { cancelAutoPlay(); }

std::optional<std::filesystem::path> PDFViewModel::mediaFilePath(
    const ContentType& content, const std::optional<std::filesystem::path>& mediaFolder) {
  if (!mediaFolder || !content.data || !content.data->mediaFile()) return std::nullopt;
  const std::string& name = *content.data->mediaFile();
  // Checked before the join: with operator/ an absolute name would replace the folder, and ".."
  // would climb out of it.
  if (!isPlainMediaName(name)) {
    LOG_WARNING("PDF: media file name {} leaves its folder; not opened", name);
    return std::nullopt;
  }
  return *mediaFolder / name;
}

// The first source given decides: bytes that do not open end the load with an error and are not
// followed by a try at the URL or the media file.
void PDFViewModel::load(std::optional<QUrl> url, std::optional<QByteArray> data,
                        std::optional<std::vector<PageSpan>> pages,
                        const std::optional<std::filesystem::path>& mediaFolder) {
  // A selection with only invalid parts becomes an empty list, not none, so the document then
  // shows no pages instead of all of them.
  if (!pages) pages = parsePageSelection(element().data ? element().data->pages() : std::nullopt, warnPage);
  if (data) {
    file_ = PdfFile::fromData(*data);
    if (!file_) {
      LOG_ERROR("couldn\u00B4t get PDF Document from Data: {} bytes", data->size());
      return;
    }
    selectPages(pages);
    return;
  }
  if (url) {
    if (url->scheme() == QLatin1String("http") || url->scheme() == QLatin1String("https"))
      fetch(*url, std::move(pages));
    else openFile(*url, pages);
    return;
  }
  const auto path = mediaFilePath(element(), mediaFolder);
  if (!path) {
    LOG_ERROR("couldn\u00B4t get MediaFileUrl");
    return;
  }
  openFile(QUrl::fromLocalFile(QString::fromStdString(path->string())), pages);
}

// A URL that is not a local file leaves file_ null and ends in the same error as a file that does
// not open.
void PDFViewModel::openFile(const QUrl& url, const std::optional<std::vector<PageSpan>>& pages) {
  // Only files on this machine are read; a document from elsewhere arrives as bytes.
  if (url.isLocalFile()) file_ = PdfFile::fromFile(url.toLocalFile());
  if (!file_) {
    LOG_ERROR("couldn\u00B4t get PDF Document from {}", loggable(url));
    return;
  }
  selectPages(pages);
}

// The work crosses threads twice, and the model may be destroyed meanwhile. Hence the QPointer,
// which is tested only in the steps that run on the main thread.
void PDFViewModel::fetch(const QUrl& url, std::optional<std::vector<PageSpan>> pages) {
  FetchLimits limits;
  limits.timeout = kFetchTimeout;
  limits.maxBytes = kMaxFetchedBytes;
  QPointer<PDFViewModel> self(this);
  auto start = [self, url, limits, pages = std::move(pages)] {
    if (!self) return;
    boundedFetch(widgetNetworkThread(), url, limits, [self, url, pages](FetchResult result) {
      // On the network thread: the file is written here, not on the main thread.
      std::optional<std::filesystem::path> file;
      QString failure = result.error;
      if (result.body) {
        if (const auto folder = HBFileManagementHelper::tmpFilesDirectory()) {
          // A fresh UUID keeps fetches running side by side from writing to the same file; mode
          // 0600 leaves it readable to its owner alone.
          const auto path = *folder / ("handed-over-" + makeUuidV4() + ".pdf");
          const std::string_view bytes(result.body->constData(), static_cast<std::size_t>(result.body->size()));
          if (auto failed = writeFileAtomically(path, bytes, 0600)) failure = QString::fromStdString(failed->reason);
          else file = path;
        } else {
          failure = QStringLiteral("no folder for temporary files");
        }
      }
      // Posted to the application object, not to the model: the step then also runs when the model
      // is gone, and can delete the file nobody will open.
      QMetaObject::invokeMethod(
          QCoreApplication::instance(),
          [self, url, pages, file, failure] {
            if (self) {
              self->fetched(url, pages, file, failure);
            } else if (file) {
              std::error_code ec;
              std::filesystem::remove(*file, ec);
            }
          },
          Qt::QueuedConnection);
    });
  };
  // The network thread is made on the main thread.
  if (isMainThread()) start();
  else QMetaObject::invokeMethod(QCoreApplication::instance(), start, Qt::QueuedConnection);
}

void PDFViewModel::fetched(const QUrl& url, const std::optional<std::vector<PageSpan>>& pages,
                           const std::optional<std::filesystem::path>& file, const QString& failure) {
  if (!file) {
    // The transfer's own text may quote the whole address.
    QString why = failure;
    // The address may be quoted in readable or in percent-encoded form, so both are replaced by
    // the loggable one.
    for (const auto& whole : {url.toString(), url.toString(QUrl::FullyEncoded)})
      why.replace(whole, QString::fromStdString(loggable(url)));
    LOG_WARNING("PDF {} not fetched: {}", loggable(url), why.toStdString());
    LOG_ERROR("couldn\u00B4t get PDF Document from {}", loggable(url));
    return;
  }
  file_ = PdfFile::fromFile(QString::fromStdString(file->string()));
  // The open document keeps reading the file through its own descriptor: the name can go now.
  std::error_code ec;
  // Removed before the check below, so that a file that did not open as a PDF is not left behind
  // either.
  std::filesystem::remove(*file, ec);
  if (!file_) {
    LOG_ERROR("couldn\u00B4t get PDF Document from {}", loggable(url));
    return;
  }
  // The pages must be set before the signals, whose receivers read them at once. pageIndexChanged
  // is needed although the index did not move, because currentPage is announced by it; the timer
  // comes last, as it does not run without pages.
  selectPages(pages);
  emit documentChanged();
  emit pageIndexChanged();
  updateAutoPlay();
}

// Needs an open file_, whose page count bounds the list.
void PDFViewModel::selectPages(const std::optional<std::vector<PageSpan>>& pages) {
  pages_ = documentPages(pages, file_->pageCount(), warnPage);
}

// With the selection "3,5-7" in a 10-page document pages_ is 2, 4, 5, 6, so index 1 gives page 4.
// Index 0 of an empty list is out of bounds too, as it is before a fetched document arrives.
std::optional<int> PDFViewModel::getCurrentPage() const {
  if (pageIndex_ >= 0 && pageIndex_ < pageCount()) return pages_[static_cast<std::size_t>(pageIndex_)];
  LOG_ERROR("pageIndex:{} is out of bounds", pageIndex_);
  return std::nullopt;
}

std::chrono::milliseconds PDFViewModel::autoPlayInterval() const {
  double seconds = 10.0;
  // A speed of 5 gives 5350 ms and a speed of 0 still leaves 350 ms for the page change; a
  // negative, infinite or NaN speed falls back to 10 seconds.
  if (const auto& d = element().data; d && d->speed() && std::isfinite(*d->speed()) && *d->speed() >= 0)
    seconds = *d->speed();
  return std::chrono::milliseconds(std::llround((seconds + kAnimationDuration) * 1000));
}

bool PDFViewModel::loops() const { return element().params && element().params->time.loop; }

// The seconds are ignored: a command turns one page, whatever its step.
void PDFViewModel::forward(double) { showNextPage(); }

void PDFViewModel::backward(double) { showPreviousPage(); }

void PDFViewModel::showNextPage() {
  runOnMainSync([this] {
    int next = pageIndex_ + 1;
    // On the last of four pages next is 4, which becomes 0 when looping and otherwise stays 3; the
    // unchanged index still goes through the change step, which announces it and restarts the
    // timer.
    if (next >= pageCount()) next = loops() ? 0 : pageIndex_;
    animatePageChange(next);
  });
}

void PDFViewModel::showPreviousPage() {
  runOnMainSync([this] {
    int previous = pageIndex_ - 1;
    if (previous < 0) previous = loops() ? pageCount() - 1 : pageIndex_;
    animatePageChange(previous);
  });
}

// Stores the index as given; the range check is in getCurrentPage().
void PDFViewModel::animatePageChange(int newIndex) {
  runOnMainSync([this, newIndex] {
    LOG_VERBOSE("Time passed, showing next page");
    pageIndex_ = newIndex;
    emit pageIndexChanged();
    // The page that came now shows for a whole interval.
    cancelAutoPlay();
    // The cancel has to come first, since updateAutoPlay() leaves a running timer as it is.
    updateAutoPlay();
  });
}

void PDFViewModel::updateAutoPlay() {
  const bool runs = autoPlay_ && isVisible() && !paused() && !pages_.empty();
  if (!runs) {
    cancelAutoPlay();
    return;
  }
  // Further changes of visibility or pause while the timer runs do not lengthen the present page's
  // interval. Pausing or hiding cancels it, so the page gets a whole interval afterwards.
  if (autoPlayTimer_) return;
  autoPlayTimer_ = control().timers().start(autoPlayInterval(), [this] {
    // This timer has fired, so its id is dropped before the page change would try to cancel it.
    // The change step then starts the next one.
    autoPlayTimer_.reset();
    showNextPage();
  });
}

void PDFViewModel::cancelAutoPlay() {
  if (autoPlayTimer_) control().timers().cancel(*autoPlayTimer_);
  autoPlayTimer_.reset();
}

// Moves under 10 points, and those at least as much vertical as horizontal, turn no page. In a
// frame 400 wide the limit is 40: dx = 60 goes back, while dx = -60 and also dx = 30 go on.
void PDFViewModel::dragEnded(double dx, double dy, double width) {
  if (std::hypot(dx, dy) < 10) return;
  if (std::abs(dy) >= std::abs(dx)) return;
  if (dx > 0.1 * width) {
    showPreviousPage();
  } else {
    showNextPage();
  }
}

void PDFViewModel::doubleTapped() {
  PositionState p = positionState();
  double d = std::fmod(p.rotation, 360.0);
  if (d != 0) {
    // Brings the remainder to the shorter way round, so the turn ends at the nearest multiple of
    // 360: 350 has d = -10 and goes to 360, 730 has d = 10 and goes to 720.
    if (d > 180) d -= 360;
    if (d < -180) d += 360;
    p.rotation -= d;
  } else if (p.width * p.zoom != 1 && p.height * p.zoom != 1) {
    const double w = p.width, h = p.height;
    p.zoom = 1;
    if (h < w) {
      p.width = 1;
      p.height = h / w;
      p.x = 0;
      p.y = (1 - h / w) / 2;
    } else {
      p.width = w / h;
      p.height = 1;
      p.x = (1 - w / h) / 2;
      p.y = 0;
    }
  } else {
    const PositionType placed = element().params ? element().params->position : PositionType{};
    // Starting from a fresh state also puts zoom and rotation back to their defaults; only place
    // and size come from the content.
    p = PositionState{};
    p.x = placed.x;
    p.y = placed.y;
    p.width = placed.width;
    p.height = placed.height;
  }
  setPositionState(p);
  bringToFront();
}

QString PDFViewModel::fillMode() const {
  return QString::fromLatin1(contentModeName(mode_));
}

}  // namespace oblanto
