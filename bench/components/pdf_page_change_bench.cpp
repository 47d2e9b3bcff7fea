// Page changes of a 50-page PDF shown at 1920 x 1080 in the player's PDF view: from the forward
// command to the new page's pixels (rendered off the main thread at the frame's size), against
// pdftoppm rendering the same page at the same size into a raw picture, in the same run; prints
// the median and 95th percentile of both and their ratio. Target: no slower than pdftoppm and
// always under the 0.35 s cross-fade. Runs offscreen without a display.
//   build/release/bench/pdf_page_change_bench
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "components/bench_display.h"
#include "media/pdf/pdf_page_image.h"
#include "media/pdf/pdf_view_model.h"
#include "playback/play_control.h"
#include "support/content_elements.h"
#include "support/temp_dir.h"

namespace oblanto {
namespace {

using bench::runFor;

constexpr int kPages = 50;

struct Spread {
  double median = 0, p95 = 0, worst = 0;
};

Spread spread(std::vector<double> ms) {
  Spread s;
  if (ms.empty()) return s;
  std::sort(ms.begin(), ms.end());
  s.median = ms[ms.size() / 2];
  s.p95 = ms[std::min(ms.size() - 1, ms.size() * 95 / 100)];
  s.worst = ms.back();
  return s;
}

std::filesystem::path makeDocument(const std::filesystem::path& folder) {
  const auto file = folder / "fifty.pdf";
  QProcess make;
  make.start(QStringLiteral(OBLANTO_SOURCE_DIR "/scripts/make-numbered-pdf"),
             {QString::fromStdString(file.string()), QString::number(kPages)});
  make.waitForFinished(120000);
  return file;
}

// Command to pixels in the QML view: the page coming in is rendered when its picture is ready.
std::vector<double> viewChanges(const std::filesystem::path& folder) {
  QtPlaybackTimers timers;
  PlaybackEnvironment env;
  env.timers = &timers;
  env.contentDirectory = [&folder] { return folder; };
  PlayControl control(env);
  auto c = testing::element("doc", ComponentType::document);
  c->data->setMediaFile("fifty.pdf");
  c->params->time.loop = true;
  PDFViewModel model(c, testing::refOf(*c), control, std::nullopt, std::nullopt, ContentMode::stretch, false,
                     std::nullopt, folder);
  QQmlEngine engine;
  QQuickWindow window;
  window.resize(1920, 1080);
  QQmlComponent component(
      &engine, QUrl::fromLocalFile(QStringLiteral(OBLANTO_SOURCE_DIR "/qml/media/pdf/PDFComponentView.qml")));
  std::unique_ptr<QQuickItem> view(qobject_cast<QQuickItem*>(
      component.createWithInitialProperties({{"model", QVariant::fromValue<QObject*>(&model)}})));
  if (!view) {
    std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
    return {};
  }
  view->setParentItem(window.contentItem());
  view->setSize(QSizeF(1920, 1080));
  window.show();
  auto* a = view->findChild<PdfPageImage*>("pdfPageA");
  auto* b = view->findChild<PdfPageImage*>("pdfPageB");
  auto shows = [&](int page) {
    for (auto* image : {a, b})
      if (image->page() == page && image->ready()) return true;
    return false;
  };
  QElapsedTimer waited;
  waited.start();
  while (!shows(0) && waited.elapsed() < 30000) runFor(5);
  std::vector<double> ms;
  for (int turn = 1; turn < kPages; ++turn) {
    // The previous cross-fade ends first, as it would between two timed pages.
    runFor(400);
    QElapsedTimer t;
    t.start();
    model.forward(15);
    while (!shows(turn) && t.elapsed() < 30000) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    ms.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
  }
  return ms;
}

std::vector<double> pdftoppmChanges(const std::filesystem::path& document, const std::filesystem::path& folder) {
  std::vector<double> ms;
  for (int page = 2; page <= kPages; ++page) {
    QElapsedTimer t;
    t.start();
    QProcess p;
    p.start("pdftoppm", {"-singlefile", "-f", QString::number(page), "-l", QString::number(page), "-scale-to-x", "1920",
                         "-scale-to-y", "1080", QString::fromStdString(document.string()),
                         QString::fromStdString((folder / "page").string())});
    p.waitForFinished(60000);
    ms.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
  }
  return ms;
}

void BM_PageChangeAgainstPdftoppm(benchmark::State& state) {
  testing::TempDir dir;
  const auto document = makeDocument(dir.path());
  Spread ours, theirs;
  for (auto _ : state) {
    ours = spread(viewChanges(dir.path()));
    theirs = spread(pdftoppmChanges(document, dir.path()));
  }
  state.counters["view_median_ms"] = ours.median;
  state.counters["view_p95_ms"] = ours.p95;
  state.counters["pdftoppm_median_ms"] = theirs.median;
  state.counters["pdftoppm_p95_ms"] = theirs.p95;
  std::printf("%d-page PDF at 1920x1080, command to new pixels:\n"
              "  view:     median %.1f ms, p95 %.1f ms, worst %.1f ms\n"
              "  pdftoppm: median %.1f ms, p95 %.1f ms, worst %.1f ms\n"
              "  view / pdftoppm: median %.2f, p95 %.2f (target: at most 1, and the view's worst under 350 ms)\n",
              kPages, ours.median, ours.p95, ours.worst, theirs.median, theirs.p95, theirs.worst,
              theirs.median > 0 ? ours.median / theirs.median : 0, theirs.p95 > 0 ? ours.p95 / theirs.p95 : 0);
}
BENCHMARK(BM_PageChangeAgainstPdftoppm)->Iterations(1)->Unit(benchmark::kSecond);

char benchName[] = "pdf_page_change_bench";
QGuiApplication* const app = [] {
  if (std::getenv("DISPLAY") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  return bench::startGuiApplication(benchName);
}();

}  // namespace
}  // namespace oblanto
