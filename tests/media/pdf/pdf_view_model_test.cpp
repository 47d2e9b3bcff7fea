/*
 * Checks the PDF view model without drawing: where its document comes from, which pages it shows,
 * how it turns them and how double taps place it. The fixture builds a content element, wraps it
 * in a model and reads back pages, signals and log lines. Local documents are open once the model
 * is constructed, while those from a web address arrive later through the event loop. Auto play is
 * driven by advancing the fixture's time. The last test checks the pixel size a page is rendered
 * at for each content mode.
 */
#include "media/pdf/pdf_view_model.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QPdfDocument>

#include <filesystem>
#include <fstream>

#include "media/pdf/pdf_file.h"
#include "media/pdf/pdf_page_image.h"
#include "support/component_fixture.h"
#include "support/element_slide.h"
#include "support/event_loop_wait.h"
#include "support/folder_http_server.h"
#include "support/log_lines.h"

namespace oblanto {
namespace {

namespace fs = std::filesystem;
const std::string kPdfs = OBLANTO_TEST_PDFS;

// A file that does not open fails the test but still returns, with empty bytes.
QByteArray bytesOf(const std::string& file) {
  QFile f(QString::fromStdString(file));
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << file;
  return f.readAll();
}

// Documents made by the build: "ten.pdf" has ten numbered pages.
class PdfModel : public testing::ComponentFixture {
 protected:
  // By default the content selects no pages, which means all of them, and names "ten.pdf". Passing
  // nullopt as the file gives content without a file name.
  std::shared_ptr<ContentType> document(std::optional<std::string> pages = std::nullopt,
                                        std::optional<std::string> file = "ten.pdf", bool loop = false) {
    auto c = testing::element("doc", ComponentType::document);
    c->data->setPages(std::move(pages));
    c->data->setMediaFile(std::move(file));
    c->params->time.loop = loop;
    return c;
  }
  // Passing nullopt as the folder stands for a missing media folder; the default is the folder of
  // test documents.
  std::shared_ptr<PDFViewModel> model(std::shared_ptr<ContentType> c, std::optional<QUrl> url = std::nullopt,
                                      std::optional<QByteArray> data = std::nullopt,
                                      std::optional<std::vector<PageSpan>> pages = std::nullopt,
                                      std::optional<fs::path> folder = fs::path(kPdfs)) {
    // The reference is taken in a statement of its own because c is moved from in the next one,
    // and the order in which arguments are evaluated is not fixed.
    ContentRef ref = testing::refOf(*c);
    return std::make_shared<PDFViewModel>(std::move(c), ref, *control_, std::move(url), std::move(data),
                                          ContentMode::stretch, true, std::move(pages), folder);
  }
  static std::vector<int> oneBased(const PDFViewModel& m) {
    std::vector<int> pages;
    for (int p : m.pagesToBeShown()) pages.push_back(p + 1);
    return pages;
  }
  testing::LogLines log_;
};

TEST_F(PdfModel, ShowsTheSelectedPagesOfTheMediaFileInOrder) {
  auto m = model(document("1,3,5-7"));
  EXPECT_EQ(oneBased(*m), (std::vector<int>{1, 3, 5, 6, 7}));
  EXPECT_EQ(m->pageIndex(), 0);
  EXPECT_EQ(m->getCurrentPage(), 0);
  EXPECT_EQ(oneBased(*model(document())).size(), 10u);
  // Past the end of the document: one warning for the range, nothing built beyond it.
  EXPECT_EQ(oneBased(*model(document("9-9223372036854775807"))), (std::vector<int>{9, 10}));
  EXPECT_EQ(log_.count("couldn\u00B4t get PDF Page:11-9223372036854775807"), 1);
  EXPECT_EQ(oneBased(*model(document("12"))), std::vector<int>{});
  EXPECT_EQ(log_.count("warning couldn\u00B4t get PDF Page:12"), 1);
}

// The documents differ in length, so the page count tells which source was opened: ten pages from
// the bytes, three from the URL.
TEST_F(PdfModel, BytesComeBeforeTheURLAndTheURLBeforeTheMediaFile) {
  const QUrl three = QUrl::fromLocalFile(QString::fromStdString(kPdfs + "/three.pdf"));
  auto fromBytes = model(document(), three, bytesOf(kPdfs + "/ten.pdf"));
  EXPECT_EQ(fromBytes->pagesToBeShown().size(), 10u);
  auto fromUrl = model(document(), three);
  EXPECT_EQ(fromUrl->pagesToBeShown().size(), 3u);
  // The dynamic component shows only the first page of its file.
  auto first = model(document("2-5"), three, std::nullopt, std::vector<PageSpan>{{1, 1}});
  // The spans handed to the constructor replace the content's own "2-5". They count from 1, so {1,
  // 1} is the first page.
  EXPECT_EQ(oneBased(*first), std::vector<int>{1});
}

TEST_F(PdfModel, WhatDoesNotOpenLeavesTheComponentWithoutPagesAndSaysWhy) {
  auto notPdf = model(document(), std::nullopt, QByteArray("hello"));
  // Bytes have no address to name, so the log gives their length, 5 for "hello".
  EXPECT_EQ(log_.count("error couldn\u00B4t get PDF Document from Data: 5 bytes"), 1);
  EXPECT_TRUE(notPdf->pagesToBeShown().empty());

  auto missing = model(document(std::nullopt, "missing.pdf"));
  EXPECT_EQ(log_.count("error couldn\u00B4t get PDF Document from file://" + kPdfs + "/missing.pdf"), 1);
  EXPECT_EQ(missing->file(), nullptr);

  // No media folder, no file name, or a name that leaves the folder: nothing is opened.
  model(document(), std::nullopt, std::nullopt, std::nullopt, std::nullopt);
  model(document(std::nullopt, std::nullopt));
  auto outside = model(document(std::nullopt, "../pdfs/ten.pdf"), std::nullopt, std::nullopt, std::nullopt,
                       fs::path(kPdfs) / "sub");
  // One error for each of the three models above: no folder, no file name, and a name that climbs
  // out of "sub".
  EXPECT_EQ(log_.count("error couldn\u00B4t get MediaFileUrl"), 3);
  EXPECT_EQ(outside->file(), nullptr);

  // An address of another scheme is not fetched.
  model(document(), QUrl("ftp://127.0.0.1/doc.pdf"));
  EXPECT_EQ(log_.count("error couldn\u00B4t get PDF Document from ftp://127.0.0.1/doc.pdf"), 1);

  // Each request for the page of an empty list says so.
  EXPECT_FALSE(notPdf->getCurrentPage());
  EXPECT_EQ(notPdf->currentPage(), -1);
  // getCurrentPage and currentPage were each asked once, which makes two lines. The first answers
  // with an empty optional, the second with -1.
  EXPECT_EQ(log_.count("error pageIndex:0 is out of bounds"), 2);
}

// A document handed over by a web address is fetched into the temporary folder and opened from
// there; its name goes once the document is open, which reads on through its own descriptor.
TEST_F(PdfModel, ADocumentByWebAddressIsFetchedAndItsPagesComeWhenItHasArrived) {
  testing::FolderHttpServer server(QString::fromStdString(kPdfs));
  ASSERT_NE(server.port(), 0);
  auto m = model(document("2-3"), QUrl(QString::fromStdString(server.url("three.pdf"))));
  EXPECT_TRUE(m->pagesToBeShown().empty()) << "nothing before the document has arrived";
  int changes = 0;
  // Connecting after construction misses nothing, since the arrival is handled in the event loop,
  // which first runs in the wait below.
  QObject::connect(m.get(), &PDFViewModel::documentChanged, [&] { ++changes; });
  ASSERT_TRUE(testing::spinUntil([&] { return m->file() != nullptr; }, 30000));
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(oneBased(*m), (std::vector<int>{2, 3}));
  // currentPage is the page's 0-based number in the document and not its place in the selection:
  // the first page of "2-3" is 1.
  EXPECT_EQ(m->currentPage(), 1);
  const auto tmp = dir_.path() / "data" / "tmpFiles";
  // The folder may never have been made or may be left empty; either way no fetched file remains.
  EXPECT_TRUE(!fs::exists(tmp) || fs::is_empty(tmp)) << "the fetched file's name is gone";
  EXPECT_FALSE(m->file()->document()->render(2, QSize(40, 60)).isNull()) << "the open document still reads";
}

TEST_F(PdfModel, AFetchThatFailsLeavesTheComponentWithoutPagesAndSaysWhy) {
  const fs::path folder = dir_.path() / "served";
  // The served folder holds just "notes.pdf", so one case fetches a file that is no PDF and
  // another asks for a name that is not there.
  fs::create_directories(folder);
  { std::ofstream(folder / "notes.pdf") << "no PDF"; }
  testing::FolderHttpServer server(QString::fromStdString(folder.string()));
  ASSERT_NE(server.port(), 0);
  const std::string base = "127.0.0.1:" + std::to_string(server.port());
  struct Case {
    std::string url;
    std::string logged;  // the address as the log names it
  };
  const Case cases[] = {
      {"http://" + base + "/notes.pdf", "http://" + base + "/notes.pdf"},
      {"http://user:secret@" + base + "/missing.pdf?token=abc", "http://" + base + "/missing.pdf"},
      {"http://127.0.0.1:9/doc.pdf", "http://127.0.0.1:9/doc.pdf"},
  };
  for (const Case& c : cases) {
    // The model stays alive through the wait, as the fetch belongs to it and the failure is logged
    // only once the event loop runs.
    auto m = model(document(), QUrl(QString::fromStdString(c.url)));
    const std::string line = "error couldn\u00B4t get PDF Document from " + c.logged;
    ASSERT_TRUE(testing::spinUntil([&] { return log_.count(line) == 1; }, 30000)) << c.url << "\n" << log_.text();
    EXPECT_TRUE(m->pagesToBeShown().empty()) << c.url;
    EXPECT_EQ(m->file(), nullptr) << c.url;
  }
  // One address carried "user:secret@" and "?token=abc". The log names it without either, and this
  // is checked over all the log's text, not just the error lines.
  EXPECT_EQ(log_.count("secret"), 0);
  EXPECT_EQ(log_.count("token"), 0);
  // This also covers "notes.pdf", which arrived in full before it failed to open.
  const auto tmp = dir_.path() / "data" / "tmpFiles";
  EXPECT_TRUE(!fs::exists(tmp) || fs::is_empty(tmp));
}

// One step from page index `from` to `to` in a selection of three pages, so the ends are 0 and 2.
struct Step {
  bool loop;
  int from;
  bool forward;
  int to;
};

// The parameter is mixed in through WithParamInterface because the base is already a test fixture.
class PdfStep : public PdfModel, public ::testing::WithParamInterface<Step> {};

TEST_P(PdfStep, NextAndPreviousWrapOnlyWhenTheContentLoops) {
  const Step s = GetParam();
  auto m = model(document("1-3", "ten.pdf", s.loop));
  int announced = 0;
  // Connected before the start page is set, so that this first change is counted as well.
  QObject::connect(m.get(), &PDFViewModel::pageIndexChanged, [&] { ++announced; });
  m->animatePageChange(s.from);
  if (s.forward) {
    m->forward(15);
  } else {
    m->backward(15);
  }
  // Without loop a step past either end stays, 2 to 2 or 0 to 0; with loop it goes from 2 to 0 and
  // from 0 to 2.
  EXPECT_EQ(m->pageIndex(), s.to);
  // The step is announced even when the page stays.
  EXPECT_EQ(announced, 2);
}

INSTANTIATE_TEST_SUITE_P(Ends, PdfStep,
                         ::testing::Values(Step{false, 0, true, 1}, Step{false, 2, true, 2}, Step{true, 2, true, 0},
                                           Step{false, 1, false, 0}, Step{false, 0, false, 0},
                                           Step{true, 0, false, 2}));

TEST_F(PdfModel, AutoPlayTurnsEveryIntervalWhileShownAndNotPaused) {
  auto m = model(document("1-3", "ten.pdf", true));
  m->play();
  // The default interval ends between 10.3 and 10.35 seconds, so the two steps catch a turn that
  // comes too early or too late.
  seconds(10.3);
  EXPECT_EQ(m->pageIndex(), 0);
  seconds(0.05);
  EXPECT_EQ(m->pageIndex(), 1);
  // A page turned by command shows a whole interval.
  seconds(5);
  // The turn by command comes 5 seconds into the interval. Were the timer not started again, the
  // next turn would come 5.35 seconds later, inside the 10.3 seconds that follow.
  m->forward(15);
  EXPECT_EQ(m->pageIndex(), 2);
  seconds(10.3);
  EXPECT_EQ(m->pageIndex(), 2);
  seconds(0.05);
  // The content loops, so auto play goes from the last index, 2, back to 0.
  EXPECT_EQ(m->pageIndex(), 0);
  m->pause(false);
  seconds(30);
  EXPECT_EQ(m->pageIndex(), 0);
  m->resume();
  // The pause came right at a turn, so a whole interval is still to run after resuming.
  seconds(10.35);
  EXPECT_EQ(m->pageIndex(), 1);
  m->stop();
  seconds(30);
  EXPECT_EQ(m->pageIndex(), 1);
}

TEST_F(PdfModel, TheContentsSpeedSetsTheIntervalAndTheLastPageStaysWithoutLoop) {
  auto c = document("1-2");
  c->data->setSpeed(5);
  auto m = model(c);
  // A speed of 5 seconds gives an interval of 5350 milliseconds; the wait is 350 longer than the
  // speed itself.
  EXPECT_EQ(m->autoPlayInterval(), std::chrono::milliseconds(5350));
  int announced = 0;
  QObject::connect(m.get(), &PDFViewModel::pageIndexChanged, [&] { ++announced; });
  m->play();
  seconds(5.35);
  EXPECT_EQ(m->pageIndex(), 1);
  seconds(5.35 * 2);
  EXPECT_EQ(m->pageIndex(), 1);
  // One announcement for the turn to the last page and one for each of the two intervals after it,
  // though the page stayed.
  EXPECT_EQ(announced, 3);
  // Nothing to turn, nothing runs.
  m->stop();
  // Counted after the first model has stopped, so only a timer started by the empty one could
  // change the number.
  const std::size_t before = timers_.pendingCount();
  auto empty = model(document("x"));
  empty->play();
  EXPECT_EQ(timers_.pendingCount(), before) << "a timer for a document without pages";
}

// A drag by dx and dy; negative dx is to the left.
struct Drag {
  double dx, dy;
  int to;  // from page index 1 of three
};

class PdfDrag : public PdfModel, public ::testing::WithParamInterface<Drag> {};

TEST_P(PdfDrag, AHorizontalSwipeTurnsThePage) {
  auto m = model(document("1-3"));
  // Starting from the middle page leaves room both ways, so a drag that does nothing differs from
  // one stopped at an end.
  m->animatePageChange(1);
  m->dragEnded(GetParam().dx, GetParam().dy, 400);
  EXPECT_EQ(m->pageIndex(), GetParam().to) << GetParam().dx << "," << GetParam().dy;
}

// A drag counts as a swipe only when it goes further sideways than up or down: (30, 40) and the
// even (-50, -50) leave the page. To the right, 41 turns back, while 39 and 40 still turn forward
// like a swipe to the left.
INSTANTIATE_TEST_SUITE_P(Swipes, PdfDrag,
                         ::testing::Values(Drag{-10, 0, 2}, Drag{-300, 20, 2}, Drag{41, 0, 0}, Drag{40, 0, 2},
                                           Drag{39, 0, 2}, Drag{30, 40, 1}, Drag{-50, -50, 1}, Drag{5, 5, 1},
                                           Drag{0, 300, 1}));

// Each tap does the first thing that applies: straighten a turned component, enlarge an upright
// one, or restore one that already fills a direction.
TEST_F(PdfModel, DoubleTapsStraightenThenMaximiseThenRestore) {
  auto m = model(document());
  PositionState p = m->positionState();
  p.rotation = 370;
  p.zoom = 1.5;
  p.z = 3;
  m->setPositionState(p);
  m->doubleTapped();
  // Straightening goes to the nearest full turn, so 370 becomes 360 and not 0. The next tap takes
  // 360 as upright.
  EXPECT_DOUBLE_EQ(m->rotation(), 360);
  // Maximised keeping its shape: 0.3 x 0.4 (taller than wide) fills the height.
  m->doubleTapped();
  EXPECT_DOUBLE_EQ(m->zoom(), 1);
  EXPECT_DOUBLE_EQ(m->height(), 1);
  // The shape 0.3 / 0.4 at height 1 gives a width of 0.75, and centring leaves (1 - 0.75) / 2 =
  // 0.125 on the left.
  EXPECT_NEAR(m->width(), 0.75, 1e-6);
  EXPECT_NEAR(m->x(), 0.125, 1e-6);
  EXPECT_DOUBLE_EQ(m->y(), 0);
  // Filling one direction: back to the content's placement.
  m->doubleTapped();
  EXPECT_NEAR(m->x(), 0.1, 1e-6);
  EXPECT_NEAR(m->y(), 0.2, 1e-6);
  EXPECT_NEAR(m->width(), 0.3, 1e-6);
  EXPECT_NEAR(m->height(), 0.4, 1e-6);
  EXPECT_DOUBLE_EQ(m->rotation(), 0);
  EXPECT_DOUBLE_EQ(m->zoom(), 1);

  // Turned the short way back: 200 degrees is -160.
  p = m->positionState();
  p.rotation = -200;
  m->setPositionState(p);
  m->doubleTapped();
  // From -200 it is 160 degrees to -360 but 200 to 0, so the nearer one is taken.
  EXPECT_DOUBLE_EQ(m->rotation(), -360);
  p.rotation = 90;
  p.width = 0.8;
  p.height = 0.4;
  m->setPositionState(p);
  // A quarter turn does not count as upright: this tap straightens and the next one enlarges.
  // Twice as wide as high, 0.8 x 0.4 fills the width at 1 x 0.5, with 0.25 above.
  m->doubleTapped();
  m->doubleTapped();
  EXPECT_DOUBLE_EQ(m->width(), 1);
  EXPECT_DOUBLE_EQ(m->height(), 0.5);
  EXPECT_DOUBLE_EQ(m->y(), 0.25);
}

// The same factory call gives two behaviours: plain content plays by itself and is stretched,
// while content carrying handed-over data waits and is fitted.
TEST_F(PdfModel, TheFactoryMakesDocumentsThatPlayByThemselvesAndHandedOverOnesThatWait) {
  testing::ElementSlide slide("main", kPdfs);
  auto own = document("2");
  slide.add(own);
  auto made = factory_.make(own, testing::refOf(*own), *control_, &slide);
  auto* pdf = dynamic_cast<PDFViewModel*>(made.get());
  ASSERT_NE(pdf, nullptr);
  EXPECT_TRUE(pdf->autoPlay());
  EXPECT_EQ(pdf->mode(), ContentMode::stretch);
  EXPECT_EQ(pdf->getCurrentPage(), 1);

  auto handed = document();
  handed->setFlingoData(FlingoData{});
  handed->editFlingoData()->type = ComponentType::document;
  const QByteArray three = bytesOf(kPdfs + "/three.pdf");
  // The bytes are copied into a shared vector. They hold three pages while the content's own file
  // has ten, so the count at the end shows which was opened.
  handed->editFlingoData()->data = std::make_shared<const std::vector<std::uint8_t>>(three.begin(), three.end());
  made = factory_.make(handed, testing::refOf(*handed), *control_, &slide);
  // The earlier pointer borrowed from the model that `made` held before, so it is taken anew after
  // the assignment.
  pdf = dynamic_cast<PDFViewModel*>(made.get());
  ASSERT_NE(pdf, nullptr);
  EXPECT_FALSE(pdf->autoPlay());
  EXPECT_EQ(pdf->mode(), ContentMode::fit);
  EXPECT_EQ(pdf->pagesToBeShown().size(), 3u);
}

}  // namespace
}  // namespace oblanto

namespace oblanto {
namespace {

TEST(PdfRenderSize, ThePictureHasThePixelsTheFrameShowsByMode) {
  const QSizeF a4(595, 842);
  EXPECT_EQ(PdfPageImage::renderSize(a4, QSize(1920, 1080), ContentMode::stretch), QSize(1920, 1080));
  // Fit is bound by the height here: 1080 * 595 / 842 = 763.2, rounded to 763.
  EXPECT_EQ(PdfPageImage::renderSize(a4, QSize(1920, 1080), ContentMode::fit), QSize(763, 1080));
  // Fill covers the width and lets the height run over: 1920 * 842 / 595 = 2717.04, rounded to
  // 2717.
  EXPECT_EQ(PdfPageImage::renderSize(a4, QSize(1920, 1080), ContentMode::fill), QSize(1920, 2717));
  // A page without width, a frame without pixels, or a picture past what an image holds: none.
  EXPECT_TRUE(PdfPageImage::renderSize(QSizeF(0, 842), QSize(1920, 1080), ContentMode::fit).isEmpty());
  EXPECT_TRUE(PdfPageImage::renderSize(a4, QSize(0, 1080), ContentMode::stretch).isEmpty());
  // Covering 1920 pixels with a page one point wide would need 1920 * 842 = 1616640 rows.
  EXPECT_TRUE(PdfPageImage::renderSize(QSizeF(1, 842), QSize(1920, 1080), ContentMode::fill).isEmpty());
  // Fitted, the same page is 1080 / 842 = 1.28 pixels wide, which rounds to 1 and can still be
  // drawn.
  EXPECT_EQ(PdfPageImage::renderSize(QSizeF(1, 842), QSize(1920, 1080), ContentMode::fit), QSize(1, 1080));
}

}  // namespace
}  // namespace oblanto
