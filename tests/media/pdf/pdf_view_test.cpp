#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QQuickWindow>

#include <filesystem>

#include "media/pdf/pdf_page_image.h"
#include "media/pdf/pdf_view_model.h"
#include "support/component_fixture.h"
#include "support/event_loop_wait.h"
#include "support/folder_http_server.h"
#include "support/qml_view_shot.h"

namespace oblanto {
namespace {

namespace fs = std::filesystem;
const std::string kPdfs = OBLANTO_TEST_PDFS;

// The page view drawn on a private X server, against pdftoppm rendering the same page at the same
// size. Pages of the test documents carry their number as eight blocks (red: bit set, green:
// not), a blue square at their top left and a black frame.
class PdfView : public testing::ComponentFixture {
 protected:
  std::shared_ptr<PDFViewModel> model(const std::string& file, ContentMode mode, std::optional<std::string> pages,
                                      bool loop = false, std::optional<QUrl> url = std::nullopt) {
    auto c = testing::element("doc", ComponentType::document);
    c->data->setMediaFile(file);
    c->data->setPages(std::move(pages));
    c->params->time.loop = loop;
    ContentRef ref = testing::refOf(*c);
    models_.push_back(std::make_shared<PDFViewModel>(c, ref, *control_, std::move(url), std::nullopt, mode, true,
                                                     std::nullopt, fs::path(kPdfs)));
    return models_.back();
  }
  // Shows the view and waits for its first page.
  QImage show(PDFViewModel& m, QSize size) {
    view_.show("qml/media/pdf/PDFComponentView.qml", {{"model", QVariant::fromValue<QObject*>(&m)}}, size, Qt::gray);
    EXPECT_TRUE(testing::spinUntil([&] { return shownPage() != nullptr; }, 20000)) << "no page rendered";
    return view_.grab();
  }
  // The picture that shows the current page, once it is drawn and no fade runs.
  PdfPageImage* shownPage() {
    for (const char* name : {"pdfPageA", "pdfPageB"}) {
      auto* page = view_.item()->findChild<PdfPageImage*>(name);
      if (page && page->ready() && page->opacity() == 1.0) return page;
    }
    return nullptr;
  }
  // Waits until the view shows document page `page` (0-based) alone.
  bool waitForPage(int page) {
    return testing::spinUntil(
        [&] {
          auto* shown = shownPage();
          return shown && shown->page() == page;
        },
        20000);
  }
  // pdftoppm's picture of a 1-based page at exactly the given size. Its -scale-to-x and -y count
  // the page before its rotation, and squeeze a page turned by a quarter; such a page is asked for
  // by its longer side in a frame of its own shape.
  QImage oracle(const std::string& file, int page, QSize size) {
    QImage picture = render(
        file, page, {"-scale-to-x", QString::number(size.width()), "-scale-to-y", QString::number(size.height())});
    if (picture.size() == size.transposed() && size.width() != size.height())
      picture = render(file, page, {"-scale-to", QString::number(std::max(size.width(), size.height()))});
    EXPECT_EQ(picture.size(), size);
    return picture;
  }
  QImage render(const std::string& file, int page, const QStringList& scale) {
    const fs::path out = dir_.path() / "oracle";
    QProcess p;
    p.start("pdftoppm",
            QStringList{"-png", "-singlefile", "-f", QString::number(page), "-l", QString::number(page)} + scale +
                QStringList{QString::fromStdString(kPdfs + "/" + file), QString::fromStdString(out.string())});
    EXPECT_TRUE(p.waitForFinished(60000));
    return QImage(QString::fromStdString(out.string() + ".png")).convertToFormat(QImage::Format_RGB32);
  }
  // The page number the blocks of a page drawn in `area` of the shot spell.
  static int numberIn(const QImage& shot, QRect area) {
    int n = 0;
    for (int k = 0; k < 8; ++k) {
      const QPoint at(area.x() + static_cast<int>(area.width() * (0.1 + k * 0.1125)),
                      area.y() + static_cast<int>(area.height() * 0.5));
      if (qRed(shot.pixel(at)) > 150 && qGreen(shot.pixel(at)) < 100) n |= 1 << k;
    }
    return n;
  }
  // Colour of the shot against the oracle at the marks of an upright page drawn in `area`: the
  // blue square, each block, white paper and the frame's colour inside a margin.
  static void expectMarksMatch(const QImage& shot, QRect area, const QImage& reference, QPoint origin) {
    std::vector<QPointF> marks{{0.15, 0.15 * 595 / 842}, {0.5, 0.3}, {0.5, 0.7}};
    for (int k = 0; k < 8; ++k) marks.emplace_back(0.1 + k * 0.1125, 0.5);
    for (const QPointF& f : marks) {
      const QPoint at(area.x() + static_cast<int>(area.width() * f.x()),
                      area.y() + static_cast<int>(area.height() * f.y()));
      const QRgb ours = shot.pixel(at), theirs = reference.pixel(at - origin);
      EXPECT_NEAR(qRed(ours), qRed(theirs), 40) << "at " << f.x() << "," << f.y();
      EXPECT_NEAR(qGreen(ours), qGreen(theirs), 40) << "at " << f.x() << "," << f.y();
      EXPECT_NEAR(qBlue(ours), qBlue(theirs), 40) << "at " << f.x() << "," << f.y();
    }
  }
  static bool isBlue(QRgb c) { return qBlue(c) > 180 && qRed(c) < 80 && qGreen(c) < 80; }

  std::vector<std::shared_ptr<PDFViewModel>> models_;  // outlive the views
  testing::QmlViewShot view_;
};

TEST_F(PdfView, APageStretchedToItsFrameMatchesPdftoppmAtTheSameSize) {
  auto m = model("ten.pdf", ContentMode::stretch, "3");
  const QSize size(360, 500);
  const QImage shot = show(*m, size);
  ASSERT_FALSE(shot.isNull());
  EXPECT_EQ(numberIn(shot, QRect(QPoint(), size)), 3);
  expectMarksMatch(shot, QRect(QPoint(), size), oracle("ten.pdf", 3, size), QPoint());
  // Rendered at the frame's pixels, not scaled from another size.
  EXPECT_EQ(shownPage()->image().size(), size * view_.item()->window()->effectiveDevicePixelRatio());
}

// A document fetched by its web address is drawn once it has arrived, by the view made before.
TEST_F(PdfView, AFetchedDocumentIsDrawnWhenItArrives) {
  testing::FolderHttpServer server(QString::fromStdString(kPdfs));
  ASSERT_NE(server.port(), 0);
  auto m = model("ten.pdf", ContentMode::stretch, "4", false, QUrl(QString::fromStdString(server.url("ten.pdf"))));
  ASSERT_EQ(m->file(), nullptr) << "the document is on its way when the view is made";
  const QSize size(360, 500);
  const QImage shot = show(*m, size);
  ASSERT_FALSE(shot.isNull());
  EXPECT_EQ(numberIn(shot, QRect(QPoint(), size)), 4);
}

TEST_F(PdfView, FitKeepsThePageShapeInAWideFrame) {
  auto m = model("ten.pdf", ContentMode::fit, "5");
  const QImage shot = show(*m, QSize(640, 360));
  // An A4 page 360 high is 254.6 wide, centred: grey on both sides.
  const int w = static_cast<int>(360 * 595.0 / 842.0 + 0.5), left = (640 - w) / 2;
  EXPECT_EQ(shot.pixel(left / 2, 180), QColor(Qt::gray).rgb());
  EXPECT_EQ(shot.pixel(640 - left / 2, 180), QColor(Qt::gray).rgb());
  EXPECT_EQ(numberIn(shot, QRect(left, 0, w, 360)), 5);
  expectMarksMatch(shot, QRect(left, 0, w, 360), oracle("ten.pdf", 5, QSize(w, 360)), QPoint(left, 0));
}

struct Turn {
  int page;        // of "turned.pdf": 2 carries /Rotate 90, 3 /Rotate 180, 4 /Rotate 270
  QSize size;      // the frame, of the turned page's shape (595 x 842 points upright)
  QPointF square;  // where its top-left blue square goes, as fractions of the frame
};

class PdfTurn : public PdfView, public ::testing::WithParamInterface<Turn> {};

TEST_P(PdfTurn, ARotatedPageIsTurnedOnceAsItsRotateEntrySays) {
  const Turn t = GetParam();
  auto m = model("turned.pdf", ContentMode::stretch, std::to_string(t.page));
  const QImage shot = show(*m, t.size);
  const QImage reference = oracle("turned.pdf", t.page, t.size);
  int agreeing = 0, total = 0;
  for (int y = 10; y < t.size.height() - 10; y += 7)
    for (int x = 10; x < t.size.width() - 10; x += 7) {
      ++total;
      const QRgb a = shot.pixel(x, y), b = reference.pixel(x, y);
      if (std::abs(qRed(a) - qRed(b)) < 60 && std::abs(qGreen(a) - qGreen(b)) < 60 &&
          std::abs(qBlue(a) - qBlue(b)) < 60)
        ++agreeing;
    }
  EXPECT_GT(agreeing, total * 97 / 100);
  auto at = [&](QPointF f) {
    return QPoint(static_cast<int>(t.size.width() * f.x()), static_cast<int>(t.size.height() * f.y()));
  };
  EXPECT_TRUE(isBlue(shot.pixel(at(t.square))));
  // Turned twice, the square would sit in the opposite corner.
  EXPECT_FALSE(isBlue(shot.pixel(at(QPointF(1 - t.square.x(), 1 - t.square.y())))));
}

INSTANTIATE_TEST_SUITE_P(Angles, PdfTurn,
                         ::testing::Values(Turn{2, QSize(500, 354), QPointF(0.85, 0.15)},
                                           Turn{3, QSize(354, 500), QPointF(0.8, 0.9)},
                                           Turn{4, QSize(500, 354), QPointF(0.1, 0.8)}));

TEST_F(PdfView, AMediaBoxAwayFromTheOriginIsDrawnWhole) {
  auto m = model("offset.pdf", ContentMode::stretch, "1");
  const QSize size(400, 300);
  const QImage shot = show(*m, size);
  const QImage reference = oracle("offset.pdf", 1, size);
  // The frame along every edge and the square at the top left, as pdftoppm draws them.
  for (QPoint at : {QPoint(2, 150), QPoint(397, 150), QPoint(200, 2), QPoint(200, 297), QPoint(40, 40)}) {
    EXPECT_NEAR(qGray(shot.pixel(at)), qGray(reference.pixel(at)), 60) << at.x() << "," << at.y();
  }
  EXPECT_TRUE(isBlue(shot.pixel(40, 40)));
  EXPECT_EQ(numberIn(shot, QRect(QPoint(), size)), 1);
}

TEST_F(PdfView, AutoPlayCrossFadesToTheNextPageOnTheInjectedClock) {
  auto m = model("ten.pdf", ContentMode::stretch, "1,3,5-7");
  m->play();
  const QSize size(300, 420);
  show(*m, size);
  ASSERT_TRUE(waitForPage(0));
  seconds(10.3);
  testing::spinUntil([] { return false; }, 200);
  EXPECT_EQ(shownPage()->page(), 0);
  seconds(0.05);
  // While the pages dissolve, the paper stays paper: the slide never shows through.
  int palest = 255;
  testing::spinUntil(
      [&] {
        palest = std::min(palest, qGray(view_.grab().pixel(size.width() / 2, size.height() * 3 / 10)));
        auto* shown = shownPage();
        return shown && shown->page() == 2;
      },
      20000);
  EXPECT_GT(palest, 240);
  ASSERT_TRUE(waitForPage(2)) << "the second page did not come";
  EXPECT_EQ(numberIn(view_.grab(), QRect(QPoint(), size)), 3);
  m->forward(15);
  ASSERT_TRUE(waitForPage(4));
  EXPECT_EQ(numberIn(view_.grab(), QRect(QPoint(), size)), 5);
}

// xdotool drives the pointer of the private X server over the view's window.
class PdfViewPointer : public PdfView {
 protected:
  void xdotool(const QStringList& args) {
    QProcess p;
    p.start("xdotool", args);
    ASSERT_TRUE(p.waitForFinished(30000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  }
  QString window() { return QString::number(view_.item()->window()->winId()); }
  void swipe(int fromX, int toX, int y) {
    xdotool({"mousemove", "--window", window(), QString::number(fromX), QString::number(y)});
    xdotool({"mousedown", "1"});
    for (int step = 1; step <= 5; ++step) {
      const int x = fromX + (toX - fromX) * step / 5;
      xdotool({"mousemove", "--window", window(), QString::number(x), QString::number(y)});
      testing::spinUntil([] { return false; }, 30);
    }
    xdotool({"mouseup", "1"});
  }
};

TEST_F(PdfViewPointer, SwipesTurnForwardAndBackAndADoubleClickStraightens) {
  auto m = model("ten.pdf", ContentMode::stretch, "1-3");
  const QSize size(400, 400);
  show(*m, size);
  ASSERT_TRUE(waitForPage(0));
  swipe(300, 100, 200);
  ASSERT_TRUE(testing::spinUntil([&] { return m->pageIndex() == 1; }, 10000)) << "a swipe left did not turn";
  ASSERT_TRUE(waitForPage(1));
  EXPECT_EQ(numberIn(view_.grab(), QRect(QPoint(), size)), 2);
  swipe(100, 300, 200);
  ASSERT_TRUE(testing::spinUntil([&] { return m->pageIndex() == 0; }, 10000)) << "a swipe right did not turn back";
  ASSERT_TRUE(waitForPage(0));

  PositionState p = m->positionState();
  p.rotation = 30;
  m->setPositionState(p);
  xdotool({"mousemove", "--window", window(), "200", "200"});
  xdotool({"click", "--repeat", "2", "--delay", "80", "1"});
  EXPECT_TRUE(testing::spinUntil([&] { return m->rotation() == 0; }, 10000));
  EXPECT_EQ(m->pageIndex(), 0);
}

}  // namespace
}  // namespace oblanto
