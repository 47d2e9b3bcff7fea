#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "base/model/content_mode.h"
#include "components/component_view_model.h"
#include "media/pdf/model/page_selection.h"

namespace oblanto {

class PdfFile;

// Chosen pages of a PDF document, one at a time: from bytes, else from a URL, else from the
// content's media file inside its media folder. A web address (http or https) is fetched first,
// at most kMaxFetchedBytes, into the temporary folder: the pages come when it has arrived
// (documentChanged), none before. The page list is fixed once the document is open; pages turn
// by the auto-play timer (while the component shows and is not paused), the remote commands
// forward and backward, and horizontal drags. PDFComponentView renders the current page.
class PDFViewModel final : public oblanto::ComponentViewModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Component models are made by the component factory.")
  // The position in the page list of the page on screen; announced at every change step, also
  // when it stays the same.
  Q_PROPERTY(int pageIndex READ pageIndex NOTIFY pageIndexChanged)
  Q_PROPERTY(int pageCount READ pageCount NOTIFY documentChanged)
  // The 0-based page of the document on screen; -1 when there is none.
  Q_PROPERTY(int currentPage READ currentPage NOTIFY pageIndexChanged)
  Q_PROPERTY(QString fillMode READ fillMode CONSTANT)
  Q_PROPERTY(bool autoPlay READ autoPlay CONSTANT)
  Q_PROPERTY(double animationDuration READ animationDuration CONSTANT)

 public:
  // `pages`, when given, replaces the content's page selection (the dynamic component shows
  // page 1 only). A mode of stretch draws the page distorted to the frame.
  PDFViewModel(std::shared_ptr<ContentType> content, ContentRef ref, PlayControl& control, std::optional<QUrl> url,
               std::optional<QByteArray> data, ContentMode mode, bool autoPlay,
               std::optional<std::vector<PageSpan>> pages, const std::optional<std::filesystem::path>& mediaFolder,
               QObject* parent = nullptr);
  ~PDFViewModel() override;

  static constexpr double kAnimationDuration = 0.35;
  static constexpr qint64 kMaxFetchedBytes = 128 * 1024 * 1024;
  static constexpr std::chrono::milliseconds kFetchTimeout{120000};
  // The media file's path: the media folder and a plain file name; none otherwise.
  static std::optional<std::filesystem::path> mediaFilePath(const ContentType& content,
                                                            const std::optional<std::filesystem::path>& mediaFolder);

  // The document the pages come from; null when it did not open.
  const std::shared_ptr<PdfFile>& file() const { return file_; }
  // The document's 0-based pages in display order.
  const std::vector<int>& pagesToBeShown() const { return pages_; }
  // The page at pageIndex; none (with an error in the log) when the index is outside the list.
  std::optional<int> getCurrentPage() const;
  // How long one page shows with auto play: the content's speed plus the page change, 10.35 s
  // without a speed.
  std::chrono::milliseconds autoPlayInterval() const;

  void forward(double seconds) override;
  void backward(double seconds) override;
  void showNextPage();
  void showPreviousPage();
  // The change step: on the main thread, sets pageIndex and restarts the auto-play timer.
  void animatePageChange(int newIndex);

  // A drag of the page ended, moved by (dx, dy) points in a frame `width` wide: a horizontal swipe
  // right over a tenth of the width shows the previous page, any other horizontal one the next.
  Q_INVOKABLE void dragEnded(double dx, double dy, double width);
  // Straightens a turned component, else maximises it keeping its shape, else restores the
  // content's placement; then raises it above the others of its slide.
  Q_INVOKABLE void doubleTapped();

  int pageIndex() const { return pageIndex_; }
  int pageCount() const { return static_cast<int>(pages_.size()); }
  int currentPage() const { return getCurrentPage().value_or(-1); }
  ContentMode mode() const { return mode_; }
  QString fillMode() const;
  bool autoPlay() const { return autoPlay_; }
  double animationDuration() const { return kAnimationDuration; }

 signals:
  void pageIndexChanged();
  // The document opened after the model was made (a fetched one): file() and the pages are set.
  void documentChanged();

 private:
  void load(std::optional<QUrl> url, std::optional<QByteArray> data, std::optional<std::vector<PageSpan>> pages,
            const std::optional<std::filesystem::path>& mediaFolder);
  void openFile(const QUrl& url, const std::optional<std::vector<PageSpan>>& pages);
  // Fetches a web address into the temporary folder; opens it on the main thread once it is there.
  void fetch(const QUrl& url, std::optional<std::vector<PageSpan>> pages);
  void fetched(const QUrl& url, const std::optional<std::vector<PageSpan>>& pages,
               const std::optional<std::filesystem::path>& file, const QString& failure);
  void selectPages(const std::optional<std::vector<PageSpan>>& pages);
  bool loops() const;
  // Runs the auto-play timer while the component shows, is not paused and has pages.
  void updateAutoPlay();
  void cancelAutoPlay();

  ContentMode mode_;
  bool autoPlay_;
  std::shared_ptr<PdfFile> file_;
  std::vector<int> pages_;
  int pageIndex_ = 0;
  std::optional<PlaybackTimers::Id> autoPlayTimer_;
};

}  // namespace oblanto
