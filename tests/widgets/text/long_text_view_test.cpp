#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <memory>
#include <string>

#include "support/component_fixture.h"
#include "support/log_lines.h"
#include "widgets/text/html_text_view_model.h"
#include "widgets/text/model/text_cut.h"
#include "widgets/text/text_view_model.h"

namespace oblanto {
namespace {

constexpr int kLongWidth = 480, kLongHeight = 270;

std::string longWord(std::size_t bytes) {
  std::string s(bytes, 'a');
  for (std::size_t i = 0; i < bytes; ++i) s[i] = static_cast<char>('a' + i % 26);
  return s;
}

// A text element far too long to lay out in a frame, on screen beside something that moves: the
// frames keep coming, the text is cut, and one line names the element.
class LongTextView : public testing::ComponentFixture {
 protected:
  std::shared_ptr<ContentType> element(ComponentType kind, const std::string& text) {
    auto c = testing::element("long", kind);
    c->params->position = {"relative", 0, 0, 0, 1, 1};
    c->data->setText(text);
    return c;
  }
  // Shows the view over the model beside a spinning square; the frames swapped while the view
  // is made and for two seconds after.
  int framesShowing(QObject* model, const char* view) {
    window_ = std::make_unique<QQuickWindow>();
    window_->setColor(Qt::black);
    window_->resize(kLongWidth, kLongHeight);
    QQmlComponent spinner(&engine_);
    spinner.setData("import QtQuick\nRectangle { width: 40; height: 40; color: 'red'; "
                    "RotationAnimation on rotation { from: 0; to: 360; duration: 1000; loops: Animation.Infinite } }",
                    QUrl());
    spin_.reset(qobject_cast<QQuickItem*>(spinner.create()));
    spin_->setParentItem(window_->contentItem());
    int frames = 0;
    QObject::connect(window_.get(), &QQuickWindow::frameSwapped, [&] { ++frames; });
    window_->show();
    QElapsedTimer clock;
    clock.start();
    while (frames < 3 && clock.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // The views import the framework's module from the program's resources.
    engine_.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(
        &engine_, QUrl::fromLocalFile(QStringLiteral(OBLANTO_SOURCE_DIR "/qml/widgets/text/") + QLatin1String(view)));
    EXPECT_TRUE(component.isReady()) << component.errorString().toStdString();
    const int before = frames;
    clock.restart();
    item_.reset(
        qobject_cast<QQuickItem*>(component.createWithInitialProperties({{"model", QVariant::fromValue(model)}})));
    EXPECT_NE(item_, nullptr);
    if (item_) {
      item_->setParentItem(window_->contentItem());
      item_->setSize(QSizeF(kLongWidth, kLongHeight));
    }
    while (clock.elapsed() < 2000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return frames - before;
  }

  QQmlEngine engine_;
  std::unique_ptr<QQuickWindow> window_;
  std::unique_ptr<QQuickItem> spin_;
  std::unique_ptr<QQuickItem> item_;
};

// Texts of 0.1, 1 and 4 MB without a break: each is cut to what a frame can lay out.
TEST_F(LongTextView, AWordOfMegabytesIsCutAndTheFramesGoOn) {
  for (const std::size_t bytes : {std::size_t(100'000), std::size_t(1 << 20), std::size_t(4 << 20)}) {
    SCOPED_TRACE(bytes);
    testing::LogLines log;
    auto c = element(ComponentType::text, longWord(bytes));
    auto m = std::make_shared<TextViewModel>(c, testing::refOf(*c), *control_, 1920, 1080);
    m->updateText();  // the template again: still one line
    EXPECT_EQ(m->text().size(), static_cast<qsizetype>(kLongestLaidOutText));
    // Fifty frames a second for two seconds; a loaded machine shows fewer, a stalled one none.
    EXPECT_GE(framesShowing(m.get(), "TextComponentView.qml"), 20);
    EXPECT_EQ(log.count("text of long-name has " + std::to_string(bytes) + " characters and is shown cut after 4000"),
              1);
    item_.reset();
  }
}

// An HTML text with a 30 MB attribute and a long text: its markup and what it shows are cut.
TEST_F(LongTextView, AnHtmlTextOfThirtyMegabytesIsCutAndTheFramesGoOn) {
  testing::LogLines log;
  auto c = element(ComponentType::htmltext, "<p title=\"" + longWord(30 << 20) + "\">x</p>" + longWord(100'000));
  auto m = std::make_shared<HTMLTextViewModel>(c, testing::refOf(*c), *control_, 1920, 1080);
  ASSERT_NE(m->textDocument(), nullptr);
  EXPECT_LE(m->textDocument()->characterCount() - 1, static_cast<int>(kLongestLaidOutText));
  EXPECT_GE(framesShowing(m.get(), "HtmlTextComponentView.qml"), 20);
  EXPECT_EQ(log.count("HTML text of long-name is too long to lay out in time"), 1);
  // Nothing is cut from a text of ordinary length.
  auto shortText = element(ComponentType::htmltext, "<p>" + longWord(3000) + "</p>");
  HTMLTextViewModel whole(shortText, testing::refOf(*shortText), *control_, 1920, 1080);
  EXPECT_EQ(whole.textDocument()->toPlainText().size(), 3000);
  EXPECT_EQ(log.count("too long to lay out"), 1);
}

}  // namespace
}  // namespace oblanto
