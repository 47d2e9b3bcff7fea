/*
 * Checks that an alignment reported in QML holds just while a picture is drawn one texel to a
 * pixel, on whole pixels of the window. The fixture writes a plain picture and a small scene to a
 * temporary folder, loads the scene in a window and keeps pointers to the picture and its holder.
 * The test changes these two items from C++ and polls the QML property until it has the expected
 * value. The value follows the drawn frames, so the event loop must run between a change and its
 * check.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>

#include <functional>

#include "support/event_loop_wait.h"

// The plugin is linked statically, so it has to be named here for the scene's import to find its
// types.
Q_IMPORT_QML_PLUGIN(Oblanto_MediaModelsPlugin)

namespace oblanto {
namespace {

// A picture of 100 x 50 pixels in a holder at (10, 20) of a window, drawn at its own size, and
// whether it is found aligned to the window's pixels.
const char* kFixture = R"(import QtQuick
import Oblanto.MediaModels
Item {
    width: 400; height: 300
    Item {
        objectName: "holder"
        x: 10; y: 20
        Image {
            id: picture
            objectName: "picture"
            source: "picture.png"
            width: 100; height: 50
            property bool aligned: alignment.aligned
            PixelAlignment { id: alignment; target: picture }
        }
    }
}
)";

class PixelAlignmentTest : public ::testing::Test {
 protected:
  PixelAlignmentTest() {
    QImage picture(100, 50, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    // The scene names its source relative to itself, so the picture goes into the same folder as
    // the QML file.
    picture.save(dir_.filePath("picture.png"));
    QFile fixture(dir_.filePath("fixture.qml"));
    if (fixture.open(QIODevice::WriteOnly)) fixture.write(kFixture);
    // Closing flushes the buffered text, so the engine below reads the whole file.
    fixture.close();
    view_.engine()->addImportPath(QStringLiteral("qrc:/"));
    view_.setSource(QUrl::fromLocalFile(dir_.filePath("fixture.qml")));
    for (const auto& e : view_.errors()) ADD_FAILURE() << e.toString().toStdString();
    view_.show();
    // Without a root object both pointers stay null, and the test's first assertion stops it
    // before they are used.
    holder_ = view_.rootObject() ? view_.rootObject()->findChild<QQuickItem*>("holder") : nullptr;
    picture_ = view_.rootObject() ? view_.rootObject()->findChild<QQuickItem*>("picture") : nullptr;
  }

  bool aligned() const { return picture_->property("aligned").toBool(); }

  // Declared before the view, so the folder is removed only after the view that loaded from it is
  // gone.
  QTemporaryDir dir_;
  QQuickView view_;
  QQuickItem* holder_ = nullptr;
  QQuickItem* picture_ = nullptr;
};

TEST_F(PixelAlignmentTest, APictureIsAlignedOnlyWhileDrawnOneTexelAPixelOnWholePixels) {
  ASSERT_NE(picture_, nullptr);
  struct Case {
    const char* name;
    std::function<void(QQuickItem& holder, QQuickItem& picture)> set;
    bool aligned;
  };
  const Case cases[] = {
      {"moved by whole pixels",
       [](QQuickItem& h, QQuickItem&) {
         h.setPosition({37, 3});
       },
       true},
      {"moved by part of a pixel", [](QQuickItem& h, QQuickItem&) { h.setX(10.5); }, false},
      {"scaled", [](QQuickItem& h, QQuickItem&) { h.setScale(1.5); }, false},
      {"turned by a quarter", [](QQuickItem& h, QQuickItem&) { h.setRotation(90); }, false},
      {"stretched", [](QQuickItem&, QQuickItem& p) { p.setWidth(200); }, false},
      {"fitted into a wider frame, centred on a whole pixel",
       [](QQuickItem&, QQuickItem& p) {
         // Mode 1 is Image.PreserveAspectFit: in 300 x 50 the picture keeps its 100 x 50 and
         // starts (300 - 100) / 2 = 100 pixels in.
         p.setProperty("fillMode", 1);
         p.setWidth(300);
       },
       true},
      {"fitted into a wider frame, centred on half a pixel",
       [](QQuickItem&, QQuickItem& p) {
         p.setProperty("fillMode", 1);
         // One pixel more of width puts the left edge at (301 - 100) / 2 = 100.5, between two
         // pixels.
         p.setWidth(301);
       },
       false},
      {"cropped to a square frame",
       [](QQuickItem&, QQuickItem& p) {
         // Mode 2 is Image.PreserveAspectCrop: the 50 x 50 frame still draws the picture at scale
         // 1 and cuts a whole 25 pixels from either side.
         p.setProperty("fillMode", 2);
         p.setWidth(50);
       },
       true},
      {"tiled", [](QQuickItem&, QQuickItem& p) { p.setProperty("fillMode", 3); }, false},
      {"hidden", [](QQuickItem& h, QQuickItem&) { h.setVisible(false); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The items live through the whole loop, so whatever an earlier case changed is put back
    // first.
    holder_->setPosition({10, 20});
    holder_->setScale(1);
    holder_->setRotation(0);
    holder_->setVisible(true);
    picture_->setProperty("fillMode", 0);
    picture_->setSize({100, 50});
    // Seeing true first shows that a false found afterwards comes from this case's change and was
    // not left over from the case before.
    ASSERT_TRUE(testing::spinUntil([this] { return aligned(); }, 20000)) << "at its own size at (10, 20)";
    c.set(*holder_, *picture_);
    // Found on the frame the change brings.
    EXPECT_TRUE(testing::spinUntil([&] { return aligned() == c.aligned; }, 20000));
  }
}

}  // namespace
}  // namespace oblanto

int main(int argc, char** argv) {
  // Qt reads both variables while it starts up, so they are set before the application object
  // exists. The basic render loop draws on the GUI thread, so spinning the event loop also draws
  // the frames.
  qputenv("QT_QPA_PLATFORM", "xcb");
  qputenv("QSG_RENDER_LOOP", "basic");
  QGuiApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
