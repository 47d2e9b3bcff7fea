// The controller's remote views on a private X server against a hub that records what they ask:
// the drawing surface's gestures and the frame-coalesced updates, the tool palette's shapes, the
// save into the desktop folder, the pickers, the resize handles with at most one placement in
// flight, the close button, the settings panel's screen list with its wheel events, and the alert.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPalette>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStyleHints>
#include <QTest>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "base/settings/settings.h"
#include "components/icon_font.h"
#include "groups/flingo_hub.h"
#include "groups/remote/alert_controller.h"
#include "groups/remote/draw_view.h"
#include "groups/remote/drawing_remote.h"
#include "groups/remote/placement_sender.h"
#include "groups/remote/remote_actions.h"
#include "groups/remote/remote_hub.h"
#include "groups/remote/rounded_corners_shape.h"
#include "groups/remote/screen_list_model.h"
#include "groups/remote/scroll_injector.h"
#include "groups/remote/tile_contents.h"
#include "groups/remote/tile_stack.h"
#include "remote_test_item.h"
#include "support/component_fixture.h"
#include "support/content_elements.h"
#include "support/event_loop_wait.h"
#include "support/markup_text_probe.h"
#include "support/qml_view_shot.h"
#include "support/stepped_animation_driver.h"
#include "support/temp_dir.h"

namespace oblanto {
namespace {

// Keeps what the views hand to the hub; placements and screenshots answer when the test says.
class RecordingRemoteHub final : public RemoteHub {
 public:
  struct SentLine {
    Line line;
    double width, height;
    bool finished;
  };
  struct Control {
    std::string id, task;
    std::optional<nlohmann::json> param;
  };
  struct Placement {
    std::string id;
    TilePlacement placement;
    std::function<void()> done;
  };

  std::vector<std::string> handedOverLines() const override { return lines; }
  std::vector<std::string> handedOverComponents() const override { return components; }
  void setSelected(std::optional<std::string> id) override { selections.push_back(std::move(id)); }
  void setBackground(FlingoBackgrounds background) override { backgrounds.push_back(background); }
  void flingoLine(const Line& line, double width, double height, bool finished) override {
    sent.push_back({line, width, height, finished});
  }
  void sendControl(const std::string& id, const std::string& task, std::optional<nlohmann::json> param) override {
    controls.push_back({id, task, std::move(param)});
  }
  void sendPositionAndMirror(const std::string& id, const TilePlacement& placement,
                             std::function<void()> done) override {
    placements.push_back({id, placement, std::move(done)});
  }
  void getScreenShot(std::function<void(std::optional<QByteArray>)> done) override {
    ++screenshots;
    if (holdScreenshots) {
      heldScreenshots.push_back(std::move(done));
      return;
    }
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [done, answer = screenshot] { done(answer); }, Qt::QueuedConnection);
  }
  void bringToFront(const std::string& id) override {
    fronts.push_back(id);
    if (onFront) onFront(id);
  }
  void removeFlingoedComponent(const std::string& id) override { removed.push_back(id); }
  void clearAll() override { ++clearAlls; }
  void stopFlingoedLines() override { ++lineStops; }
  void activateIdentification() override { ++identifications; }
  void clearFlingo() override { ++clears; }
  void setRemoteEnabled(bool on) override { remoteEnabled.push_back(on); }
  void setSettingsEnabled(bool on) override { settingsEnabled.push_back(on); }

  std::vector<std::string> lines, components;
  std::vector<std::optional<std::string>> selections;
  std::vector<FlingoBackgrounds> backgrounds;
  std::vector<SentLine> sent;
  std::vector<Control> controls;
  std::vector<Placement> placements;
  std::optional<QByteArray> screenshot;
  bool holdScreenshots = false;
  std::vector<std::function<void(std::optional<QByteArray>)>> heldScreenshots;
  int screenshots = 0, identifications = 0, clears = 0, clearAlls = 0, lineStops = 0;
  std::vector<std::string> fronts, removed;
  std::vector<bool> remoteEnabled, settingsEnabled;
  // What the hub's lists do when an item comes to the front.
  std::function<void(const std::string&)> onFront;
};

// An item below `root` by its object name, through the item tree (a repeater's items are not its
// QObject children).
QQuickItem* findItem(QQuickItem* root, const QString& name) {
  if (!root) return nullptr;
  if (root->objectName() == name) return root;
  for (QQuickItem* child : root->childItems())
    if (QQuickItem* found = findItem(child, name)) return found;
  return nullptr;
}

QByteArray jpegOf(QColor color, QSize size = {320, 180}) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(color);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG");
  return bytes;
}

class RemoteViews : public ::testing::Test {
 protected:
  RemoteViews() { loadIconFont(); }

  testing::TempDir home_;
  testing::ScopedEnv homeEnv_{"OBLANTO_HOME", home_.path().string()};
  testing::ScopedEnv userHome_{"HOME", home_.path().string()};
  testing::ScopedEnv xdgConfig_{"XDG_CONFIG_HOME", (home_.path() / "config").string()};
  RecordingRemoteHub hub_;
  DrawingVars vars_{hub_, false};
  DrawingRemote remote_{vars_, hub_};
};

// The drawing surface alone in a window of 800 × 450 points.
class DrawSurface : public RemoteViews {
 protected:
  DrawSurface() {
    window_.resize(800, 450);
    view_ = new DrawView(window_.contentItem());
    view_->setSize(QSizeF(800, 450));
    view_->setRemote(&remote_);
    window_.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window_));
    QObject::connect(&window_, &QQuickWindow::frameSwapped, [this] { ++frames_; });
  }
  // Waits until the window drew a frame after now.
  void nextFrame() {
    const int seen = frames_;
    window_.update();
    EXPECT_TRUE(testing::spinUntil([&] { return frames_ > seen; }, 20000));
  }
  void press(QPoint at) { QTest::mousePress(&window_, Qt::LeftButton, Qt::NoModifier, at); }
  void move(QPoint at) { QTest::mouseMove(&window_, at); }
  void release(QPoint at) { QTest::mouseRelease(&window_, Qt::LeftButton, Qt::NoModifier, at); }
  std::vector<RecordingRemoteHub::SentLine> unfinished() const {
    std::vector<RecordingRemoteHub::SentLine> out;
    for (const auto& s : hub_.sent)
      if (!s.finished) out.push_back(s);
    return out;
  }

  QQuickWindow window_;
  DrawView* view_ = nullptr;
  int frames_ = 0;
};

TEST_F(DrawSurface, GesturesByMode) {
  struct Case {
    const char* name;
    const char* mode;
    std::vector<QPoint> moves;  // after the press at (100, 100), one frame after each
    QPoint end;
    int unfinished;  // versions handed over while drawing
    bool finished;   // a finished line at the end
    const char* finishedMode;
    bool stop;  // "stop" for the line's id at the end
  };
  const std::vector<Case> cases{
      {"a short drag is a tap", "draw", {{110, 105}, {115, 110}}, {115, 110}, 0, false, "", false},
      {"three free-hand changes", "draw", {{130, 100}, {160, 110}, {200, 120}}, {200, 120}, 3, true, "draw", false},
      {"a hooked stroke is an arrow", "draw", {}, {}, -1, true, "arrow", false},
      {"the pointer keeps one point", "pointer", {{130, 100}, {160, 110}, {200, 120}}, {200, 120}, 3, false, "", true},
      {"a shape is re-sent unchanged", "circle", {{130, 100}, {160, 110}}, {160, 110}, 2, false, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    hub_ = RecordingRemoteHub{};
    remote_.setDrawingActivated(true);
    remote_.setMode(c.mode);
    const std::string idBefore = remote_.stroke().line().id;
    std::vector<QPoint> moves = c.moves;
    QPoint end = c.end;
    if (c.unfinished < 0) {
      // A shaft of 19 points to the right, then a hook of 12 sharply back up and to the left.
      for (int i = 0; i < 19; ++i) moves.push_back({130 + 10 * i, 100});
      for (int k = 1; k <= 12; ++k)
        moves.push_back({int(std::lround(310 - 4.33 * k)), int(std::lround(100 - 2.5 * k))});
      end = moves.back();
    }
    press({100, 100});
    for (const auto& m : moves) {
      move(m);
      nextFrame();
    }
    release(end);
    nextFrame();
    const auto versions = unfinished();
    if (c.unfinished >= 0) {
      EXPECT_EQ(static_cast<int>(versions.size()), c.unfinished);
    } else {
      EXPECT_EQ(versions.size(), moves.size());
    }
    const bool tap = std::string(c.name) == "a short drag is a tap";
    EXPECT_EQ(remote_.drawingActivated(), !tap);
    if (tap) {
      EXPECT_TRUE(hub_.sent.empty());
      // Drawing on cleared the selection, drawing off selects the newest layer (none here).
      EXPECT_EQ(hub_.selections, (std::vector<std::optional<std::string>>{std::nullopt, std::nullopt}));
    }
    for (std::size_t i = 0; i < versions.size(); ++i) {
      const Line& l = versions[i].line;
      EXPECT_EQ(l.id, idBefore);
      EXPECT_EQ(versions[i].width, 800);
      EXPECT_EQ(versions[i].height, 450);
      if (std::string(c.mode) == "draw") {
        EXPECT_EQ(l.points.size(), i + 1);
      }
      if (std::string(c.mode) == "pointer") {
        ASSERT_EQ(l.points.size(), 1u);
        EXPECT_EQ(l.points[0], (DrawingPoint{double(moves[i].x()), double(moves[i].y())}));
      }
      if (std::string(c.mode) == "circle") {
        EXPECT_TRUE(l.points.empty());
      }
    }
    const auto finished = std::count_if(hub_.sent.begin(), hub_.sent.end(), [](const auto& s) { return s.finished; });
    EXPECT_EQ(finished, c.finished ? 1 : 0);
    if (c.finished) {
      const Line& l = hub_.sent.back().line;
      EXPECT_TRUE(hub_.sent.back().finished);
      EXPECT_EQ(l.id, idBefore);
      EXPECT_EQ(l.mode, *lineModeFromRaw(c.finishedMode));
      // The end location once more after the last change's.
      ASSERT_GE(l.points.size(), 2u);
      EXPECT_EQ(l.points.back(), (DrawingPoint{double(end.x()), double(end.y())}));
      EXPECT_EQ(l.points[l.points.size() - 2], l.points.back());
      // The frame holds every point with the stroke width (0.005 × 800 = 4) on each side.
      ASSERT_TRUE(l.frame);
      for (const auto& p : l.points) {
        EXPECT_GE(p.x - 4, l.frame->x - 1e-9);
        EXPECT_LE(p.x + 4, l.frame->x + l.frame->width + 1e-9);
        EXPECT_GE(p.y - 4, l.frame->y - 1e-9);
      }
      // The arrow was drawn to the right and upwards.
      EXPECT_EQ(l.mirror, (l.mode == LineMode::arrow ? DrawingMirror{1, 0} : DrawingMirror{0, 0}));
      // The next stroke starts free-hand under a new id.
      EXPECT_EQ(remote_.stroke().line().mode, LineMode::draw);
      EXPECT_NE(remote_.stroke().line().id, idBefore);
      EXPECT_TRUE(remote_.stroke().line().points.empty());
    }
    if (c.stop) {
      ASSERT_EQ(hub_.controls.size(), 1u);
      EXPECT_EQ(hub_.controls[0].id, idBefore);
      EXPECT_EQ(hub_.controls[0].task, "stop");
      EXPECT_FALSE(hub_.controls[0].param);
      EXPECT_NE(remote_.stroke().line().id, idBefore);
      EXPECT_EQ(remote_.stroke().line().mode, LineMode::pointer);
    } else {
      EXPECT_TRUE(hub_.controls.empty());
    }
    if (std::string(c.mode) == "circle") {
      EXPECT_EQ(remote_.stroke().line().id, idBefore);
    }
  }
}

TEST_F(DrawSurface, UnfinishedVersionsGoOutAtMostOncePerFrameWithTheLatestPoints) {
  remote_.setDrawingActivated(true);
  remote_.setMode("draw");
  const int framesBefore = frames_;
  press({10, 10});
  // A stroke of 20,000 changes.
  QPoint last;
  for (int i = 0; i < 20000; ++i) move(last = QPoint(40 + (i % 700), 40 + (i / 700) % 400));
  nextFrame();
  const auto versions = unfinished();
  ASSERT_GE(versions.size(), 1u);
  EXPECT_LE(static_cast<int>(versions.size()), frames_ - framesBefore);
  EXPECT_LT(versions.size(), 2000u);
  EXPECT_EQ(versions.back().line.points.size(), 20000u);
  // Frames with nothing new send nothing more.
  nextFrame();
  nextFrame();
  EXPECT_EQ(unfinished().size(), versions.size());
  release(last);
  ASSERT_TRUE(hub_.sent.back().finished);
  EXPECT_EQ(hub_.sent.back().line.points.size(), 20001u);
  nextFrame();
  EXPECT_EQ(unfinished().size(), versions.size());
}

TEST_F(DrawSurface, APointerLiftedBeforeItsFrameSendsOnlyTheStop) {
  remote_.setDrawingActivated(true);
  remote_.setMode("pointer");
  const std::string id = remote_.stroke().line().id;
  press({100, 100});
  move({200, 200});
  release({210, 210});
  nextFrame();
  nextFrame();
  EXPECT_TRUE(unfinished().empty());
  ASSERT_EQ(hub_.controls.size(), 1u);
  EXPECT_EQ(hub_.controls[0].id, id);
}

TEST_F(RemoteViews, TheToolPaletteSwitchesDrawingAndHandsOverShapesAtOnce) {
  testing::QmlViewShot view;
  view.show("qml/groups/ToolSelectionView.qml", {{"remote", QVariant::fromValue<QObject*>(&remote_)}}, {490, 70},
            Qt::black);
  auto tool = [&](const char* name) { return findItem(view.item(), QString("tool_") + name); };
  auto tap = [&](const char* name) {
    QQuickItem* t = tool(name);
    ASSERT_NE(t, nullptr) << name;
    const QPointF at = t->mapToScene(QPointF(t->width() / 2, t->height() / 2));
    QTest::mouseClick(view.item()->window(), Qt::LeftButton, Qt::NoModifier, at.toPoint());
  };
  auto colorOf = [&](const char* name) { return tool(name)->childItems()[0]->property("color").value<QColor>(); };
  auto outlineOf = [&](const char* name) {
    return tool(name)->childItems()[1]->property("border").value<QObject*>()->property("color").value<QColor>();
  };
  for (const char* name : {"draw", "arrow", "line", "rectangle", "triangle", "circle", "pointer"})
    EXPECT_NE(tool(name), nullptr) << name;

  // Off at first: every tool gray.
  EXPECT_EQ(colorOf("draw"), QColor("gray"));
  tap("draw");
  EXPECT_TRUE(remote_.drawingActivated());
  EXPECT_EQ(remote_.mode(), "draw");
  EXPECT_EQ(colorOf("draw"), QColor("white"));
  EXPECT_EQ(outlineOf("draw"), QColor("white"));
  EXPECT_EQ(colorOf("circle"), QColor("gray"));
  EXPECT_EQ(outlineOf("circle").alpha(), 0);

  // A shape: drawing off, the tool unchanged, one finished shape at its frame at the size 1 × 1.
  struct Shape {
    const char* tool;
    DrawingRect frame;
  };
  const std::vector<Shape> shapes{{"circle", {0.5, 0.5, 0.196875, 0.35}},
                                  {"arrow", {0.5, 0.55, 0.35, 0.1}},
                                  {"line", {0.5, 0.55, 0.35, 0.005}},
                                  {"rectangle", {0.5, 0.5, 0.35, 0.35}},
                                  {"triangle", {0.5, 0.5, 0.35, 0.35}}};
  remote_.setColor(QColor("#eb5b49"));
  remote_.setLineWidth(0.01);
  for (const auto& s : shapes) {
    SCOPED_TRACE(s.tool);
    hub_.sent.clear();
    tap(s.tool);
    EXPECT_FALSE(remote_.drawingActivated());
    EXPECT_EQ(remote_.mode(), "draw");
    ASSERT_EQ(hub_.sent.size(), 1u);
    const auto& sent = hub_.sent[0];
    EXPECT_TRUE(sent.finished);
    EXPECT_EQ(sent.width, 1);
    EXPECT_EQ(sent.height, 1);
    EXPECT_EQ(sent.line.mode, *lineModeFromRaw(s.tool));
    EXPECT_EQ(sent.line.frame, s.frame);
    EXPECT_TRUE(sent.line.points.empty());
    EXPECT_EQ(sent.line.mirror, (DrawingMirror{0, 0}));
    EXPECT_EQ(sent.line.color, (HexColor{255, 0xeb, 0x5b, 0x49}));
    EXPECT_EQ(sent.line.lineWidth, 0.01);
    EXPECT_EQ(sent.line.id.rfind("DRAW-", 0), 0u);
  }
  // The pointer twice: on, then off, the pointer selected both times.
  tap("pointer");
  EXPECT_TRUE(remote_.drawingActivated());
  EXPECT_EQ(remote_.mode(), "pointer");
  tap("pointer");
  EXPECT_FALSE(remote_.drawingActivated());
  EXPECT_EQ(remote_.mode(), "pointer");
  // While drawing with one tool, the other switches drawing off and takes over.
  tap("draw");
  tap("pointer");
  EXPECT_FALSE(remote_.drawingActivated());
  EXPECT_EQ(remote_.mode(), "pointer");
  // The choices are the drawing state's: the next line starts with them.
  const Line next = remote_.makeLine();
  EXPECT_EQ(next.color, (HexColor{255, 0xeb, 0x5b, 0x49}));
  EXPECT_EQ(next.lineWidth, 0.01);
  EXPECT_EQ(next.mode, LineMode::pointer);
}

class DrawingSaves : public RemoteViews {
 protected:
  std::filesystem::path desktop() const { return home_.path() / "Desktop"; }
  std::vector<std::string> files() const {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(desktop(), ec)) out.push_back(e.path().filename());
    std::sort(out.begin(), out.end());
    return out;
  }
  // One save to its end; answers the path written.
  QString saveOnce() {
    DrawingSave* save = remote_.save();
    QSignalSpy done(save, &DrawingSave::saved);
    save->save();
    EXPECT_TRUE(save->loading());
    EXPECT_TRUE(done.wait(20000));
    EXPECT_FALSE(save->loading());
    return done.isEmpty() ? QString() : done.first().first().toString();
  }
};

TEST_F(DrawingSaves, ThePeersScreenGoesIntoTheDesktopFolderUnderItsOwnName) {
  hub_.screenshot = jpegOf(QColor(200, 30, 30));
  const QString first = saveOnce();
  ASSERT_FALSE(first.isEmpty());
  EXPECT_EQ(std::filesystem::path(first.toStdString()).parent_path(), desktop());
  const QImage written(first);
  EXPECT_EQ(written.size(), QSize(320, 180));
  EXPECT_NEAR(written.pixelColor(160, 90).red(), 200, 12);
  const QString stem = QFileInfo(first).completeBaseName();
  EXPECT_TRUE(QRegularExpression("^Drawing-\\d{4}-\\d\\d-\\d\\d \\d\\d\\.\\d\\d\\.\\d\\d$").match(stem).hasMatch())
      << stem.toStdString();
  // A save in a second that already has its drawing keeps it: the names of this second and the
  // next few are taken, so the save lands on " (2)" of one of them.
  std::vector<QString> taken;
  const QDateTime now = QDateTime::currentDateTime();
  for (int s = 0; s < 5; ++s) {
    const QString name = "Drawing-" + now.addSecs(s).toString("yyyy-MM-dd HH.mm.ss") + ".jpg";
    const QString path = QString::fromStdString((desktop() / name.toStdString()).string());
    if (!QFileInfo::exists(path)) {
      QFile f(path);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write("first");
      taken.push_back(path);
    }
  }
  const QString second = saveOnce();
  ASSERT_FALSE(second.isEmpty());
  EXPECT_TRUE(second.endsWith(" (2).jpg")) << second.toStdString();
  for (const QString& path : taken) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "first");
  }
}

TEST_F(DrawingSaves, NothingIsWrittenWithoutAPictureOrAWritableFolder) {
  struct Case {
    const char* name;
    std::optional<QByteArray> answer;
    bool readOnlyDesktop;
  };
  QByteArray big(50 * 1024 * 1024, '\x5a');
  QByteArray cut = jpegOf(Qt::blue);
  cut.truncate(20);
  const std::vector<Case> cases{
      {"no peer or no answer", std::nullopt, false},
      {"50 MB that are no picture", big, false},
      {"a cut JPEG", cut, false},
      {"a text", QByteArray("<html>not a picture</html>"), false},
      {"a desktop folder that cannot be written", jpegOf(Qt::green), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    hub_.screenshot = c.answer;
    std::filesystem::create_directories(desktop());
    // Read-only for a user; root writes anyway, so there the folder's place holds a file.
    const bool asRoot = geteuid() == 0;
    if (c.readOnlyDesktop && !asRoot) {
      std::filesystem::permissions(desktop(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    } else if (c.readOnlyDesktop) {
      std::filesystem::remove(desktop());
      std::ofstream(desktop()) << "a file";
    }
    EXPECT_TRUE(saveOnce().isEmpty());
    if (c.readOnlyDesktop && asRoot) {
      EXPECT_EQ(std::filesystem::file_size(desktop()), 6u);
      std::filesystem::remove(desktop());
    } else {
      EXPECT_TRUE(files().empty());
      std::filesystem::permissions(desktop(), std::filesystem::perms::owner_all);
    }
  }
}

TEST_F(DrawingSaves, TheIconTurnsWhileASaveRunsAndTakesNoSecondTap) {
  hub_.holdScreenshots = true;
  testing::QmlViewShot view;
  view.show("qml/groups/SaveSelectionView.qml", {{"save", QVariant::fromValue<QObject*>(remote_.save())}}, {60, 60},
            Qt::black);
  QQuickItem* icon = findItem(view.item(), "saveIcon");
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->property("text").toString(), QString(QChar(0xF508)));
  QTest::mouseClick(view.item()->window(), Qt::LeftButton, Qt::NoModifier, QPoint(30, 30));
  QTest::mouseClick(view.item()->window(), Qt::LeftButton, Qt::NoModifier, QPoint(30, 30));
  EXPECT_EQ(hub_.screenshots, 1);
  EXPECT_TRUE(remote_.save()->loading());
  EXPECT_EQ(icon->property("text").toString(), QString(QChar(0xF516)));
  // Half a turn at once, another every 0.5 s.
  EXPECT_TRUE(testing::spinUntil([&] { return icon->rotation() >= 360; }, 10000));
  ASSERT_EQ(hub_.heldScreenshots.size(), 1u);
  hub_.heldScreenshots[0](std::nullopt);
  EXPECT_FALSE(remote_.save()->loading());
  EXPECT_EQ(icon->property("text").toString(), QString(QChar(0xF508)));
  EXPECT_TRUE(files().empty());
  // It keeps its angle and takes taps again.
  const double angle = icon->rotation();
  QTest::qWait(600);
  EXPECT_LE(icon->rotation() - angle, 180);
  QTest::mouseClick(view.item()->window(), Qt::LeftButton, Qt::NoModifier, QPoint(30, 30));
  EXPECT_EQ(hub_.screenshots, 2);
}

TEST_F(RemoteViews, PickersOutlineTheCurrentValueAndPickOnTap) {
  struct Case {
    const char* file;
    QVariantMap properties;
    const char* cell;
    const char* selectedCell;
    QVariant picked;
    const char* signal;
  };
  const std::vector<Case> cases{
      {"qml/groups/ColorPickerView.qml",
       {{"colors", remote_.colors()}, {"selectedColor", QColor("#ffffff")}},
       "colorCell2",
       "colorCell0",
       QColor("#4ca26d"),
       SIGNAL(picked(QColor))},
      {"qml/groups/StrokeSelectionView.qml",
       {{"thicknesses", remote_.strokes()}, {"selectedThickness", 0.005}},
       "strokeCell2",
       "strokeCell0",
       0.01,
       SIGNAL(picked(double))},
      {"qml/groups/BackgroundSelectionView.qml",
       {{"selectedBackground", "blur"}},
       "backgroundCell_black",
       "backgroundCell_blur",
       QString("black"),
       SIGNAL(picked(QString))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    testing::QmlViewShot view;
    view.show(c.file, c.properties, {350, 70}, Qt::black);
    QSignalSpy picked(view.item(), c.signal);
    QQuickItem* selected = findItem(view.item(), c.selectedCell);
    QQuickItem* other = findItem(view.item(), c.cell);
    ASSERT_TRUE(selected && other);
    EXPECT_EQ(selected->width(), 70);
    EXPECT_TRUE(selected->property("selected").toBool());
    EXPECT_FALSE(other->property("selected").toBool());
    const QPointF at = other->mapToScene(QPointF(35, 35));
    QTest::mouseClick(view.item()->window(), Qt::LeftButton, Qt::NoModifier, at.toPoint());
    ASSERT_EQ(picked.size(), 1);
    EXPECT_EQ(picked.first().first(), c.picked);
  }
  // A stroke width t shows as a dot t × 1000 points across.
  testing::QmlViewShot strokes;
  strokes.show("qml/groups/StrokeSelectionView.qml", {{"thicknesses", remote_.strokes()}, {"selectedThickness", 0.005}},
               {210, 70}, Qt::black);
  QList<QQuickItem*> dots;
  for (QQuickItem* cell : strokes.item()->childItems())
    for (QQuickItem* part : cell->childItems())
      if (part->objectName() == "strokeDot") dots.append(part);
  ASSERT_EQ(dots.size(), 3);
  EXPECT_DOUBLE_EQ(dots[0]->width(), 5);
  EXPECT_DOUBLE_EQ(dots[1]->width(), 7.5);
  EXPECT_DOUBLE_EQ(dots[2]->width(), 10);
}

// A handed-over item as the views see it.
std::unique_ptr<QObject> item(const char* id, TilePlacement p) {
  auto o = std::make_unique<QObject>();
  o->setProperty("id", id);
  setPlacement(*o, p);
  o->setProperty("x", p.x);
  o->setProperty("y", p.y);
  o->setProperty("width", p.width);
  o->setProperty("height", p.height);
  o->setProperty("mirrorX", p.mirror.width);
  o->setProperty("mirrorY", p.mirror.height);
  return o;
}

TEST_F(RemoteViews, AtMostOnePlacementPairIsInFlightPerItemAndTheLastOneCarriesTheFinalValues) {
  PlacementSender sender(hub_);
  auto a = item("A", {0, 0, 1, 1, {}});
  auto b = item("B", {0, 0, 1, 1, {}});
  sender.send(a.get());
  sender.send(b.get());
  ASSERT_EQ(hub_.placements.size(), 2u);
  // 200 changes while A's pair is under way: none goes out yet.
  for (int i = 1; i <= 200; ++i) {
    a->setProperty("x", i / 1000.0);
    sender.send(a.get());
  }
  EXPECT_EQ(hub_.placements.size(), 2u);
  EXPECT_TRUE(sender.inFlight("A"));
  hub_.placements[0].done();
  ASSERT_EQ(hub_.placements.size(), 3u);
  EXPECT_EQ(hub_.placements[2].id, "A");
  EXPECT_DOUBLE_EQ(hub_.placements[2].placement.x, 0.2);
  hub_.placements[2].done();
  EXPECT_FALSE(sender.inFlight("A"));
  EXPECT_EQ(hub_.placements.size(), 3u);
  // An item gone before its answer is not sent again.
  sender.send(b.get());
  b.reset();
  hub_.placements[1].done();
  EXPECT_EQ(hub_.placements.size(), 3u);
  EXPECT_FALSE(sender.inFlight("B"));
}

TEST_F(RemoteViews, ADragPointResizesItsItemAndSendsTheLatestPlacement) {
  PlacementSender sender(hub_);
  auto line = item("DRAW-1", {0.1, 0.1, 1920, 1080, {}});
  testing::QmlViewShot view;
  view.show("qml/groups/DragPoint.qml",
            {{"mode", "bottomRight"},
             {"geometryWidth", 400},
             {"geometryHeight", 300},
             {"object", QVariant::fromValue<QObject*>(line.get())},
             {"placements", QVariant::fromValue<QObject*>(&sender)}},
            {45, 45}, Qt::black);
  QQuickWindow* window = view.item()->window();
  window->resize(600, 600);
  EXPECT_DOUBLE_EQ(view.item()->width(), 45);  // 3 × the point size of 15
  // A touch without movement sends the placement once.
  QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, QPoint(22, 22));
  ASSERT_EQ(hub_.placements.size(), 1u);
  EXPECT_EQ(hub_.placements[0].placement, (TilePlacement{0.1, 0.1, 1920, 1080, {}}));
  // 10 right and 10 down: 48 wider, 36 higher; sent once the first pair answered.
  QTest::mouseMove(window, QPoint(32, 32));
  EXPECT_DOUBLE_EQ(line->property("width").toDouble(), 1968);
  EXPECT_DOUBLE_EQ(line->property("height").toDouble(), 1116);
  QTest::mouseMove(window, QPoint(42, 42));
  EXPECT_EQ(hub_.placements.size(), 1u);
  QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, QPoint(42, 42));
  hub_.placements[0].done();
  ASSERT_EQ(hub_.placements.size(), 2u);
  // The second step is converted at the size the first one left: 10 points are now 49.2 by 37.2.
  EXPECT_NEAR(hub_.placements[1].placement.width, 2017.2, 1e-9);
  EXPECT_NEAR(hub_.placements[1].placement.height, 1153.2, 1e-9);
  EXPECT_EQ(hub_.placements[1].placement.x, 0.1);
  hub_.placements[1].done();
  // Across the opposite edge at once: the handle flips, the mirror toggles, nothing is sent.
  QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, QPoint(22, 22));
  hub_.placements.back().done();
  const std::size_t before = hub_.placements.size();
  QTest::mouseMove(window, QPoint(22, 22 - 400));
  EXPECT_EQ(view.item()->property("currentMode").toString(), "topRight");
  EXPECT_DOUBLE_EQ(line->property("mirrorX").toDouble(), 1);
  EXPECT_NEAR(line->property("height").toDouble(), 1153.2, 1e-9);
  EXPECT_EQ(hub_.placements.size(), before);
  QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, QPoint(22, 22 - 400));
}

TEST_F(RemoteViews, TheScrollInjectorSendsTheIncrementsAsWheelEventsInsideTheWindow) {
  // A list of 300 screens and a drag on it, as the settings panel's list gets it.
  testing::QmlViewShot view;
  view.show("qml/groups/FlingoRemoteSettings.qml", {}, {1920, 1080}, Qt::black);
  ScrollInjector injector;
  struct Wheel : QObject {
    std::vector<QPoint> deltas;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Wheel) deltas.push_back(static_cast<QWheelEvent*>(e)->pixelDelta());
      return false;
    }
  } wheels;
  view.item()->window()->installEventFilter(&wheels);
  struct Step {
    double tx, ty;
    QPointF delta;
  };
  // Truncated, the increment since the previous step; the end starts the next drag afresh.
  const std::vector<Step> steps{{0, 25, {0, 25}}, {0, 35.9, {0, 10}}, {-4.5, 35, {-4, 0}}, {-4.5, 35, {0, 0}}};
  for (int drag = 0; drag < 2; ++drag) {
    for (const Step& s : steps) EXPECT_EQ(injector.change(view.item(), 500, 500, s.tx, s.ty), s.delta);
    injector.end();
  }
  EXPECT_EQ(wheels.deltas, (std::vector<QPoint>{{0, 25}, {0, 10}, {-4, 0}, {0, 25}, {0, 10}, {-4, 0}}));
}

TEST_F(RemoteViews, AnAlertShowsUntilAButtonEmptiesItAndTheDefaultOneRunsItsAction) {
  AlertController alert;
  int runs = 0;
  for (bool defaultButton : {true, false}) {
    alert.present(QString("Withdraw"), QString("Withdraw everything?"), QString("OK"), [&] { ++runs; });
    EXPECT_TRUE(alert.flingoAlert());
    EXPECT_EQ(alert.title(), "Withdraw");
    alert.pressed(defaultButton);
    EXPECT_FALSE(alert.flingoAlert());
    EXPECT_EQ(alert.title(), "");
    EXPECT_EQ(alert.buttonText(), "");
  }
  EXPECT_EQ(runs, 1);
  // The root view's alert shows it and its default button runs the action.
  testing::QmlViewShot view;
  view.show("qml/groups/AlertView.qml", {{"controller", QVariant::fromValue<QObject*>(&alert)}}, {800, 600}, Qt::black);
  EXPECT_FALSE(view.item()->isVisible());
  alert.present(QString("Clear"), QString("Clear the screen?"), std::nullopt, [&] { ++runs; });
  EXPECT_TRUE(view.item()->isVisible());
  EXPECT_EQ(findItem(view.item(), "alertTitle")->property("text").toString(), "Clear");
  EXPECT_EQ(findItem(view.item(), "alertMessage")->property("text").toString(), "Clear the screen?");
  QQuickItem* button = findItem(view.item(), "alertDefaultButton");
  const QPointF at = button->mapToScene(QPointF(button->width() / 2, button->height() / 2));
  QTest::mouseClick(view.item()->window(), Qt::LeftButton, Qt::NoModifier, at.toPoint());
  EXPECT_EQ(runs, 2);
  EXPECT_FALSE(view.item()->isVisible());
  alert.present(std::nullopt, std::nullopt, std::nullopt, nullptr);
  alert.dismiss();
  EXPECT_FALSE(alert.flingoAlert());
  alert.pressed(true);  // no callback: nothing runs
  EXPECT_EQ(runs, 2);
}

// The settings panel over a hub that lists the screens discovery reported.
class SettingsPanel : public RemoteViews {
 protected:
  SettingsPanel() {
    QObject::connect(&screens_, &FlingoHub::screensChanged, [] {});
  }
  void addScreen(const std::string& serial, const std::string& name, const std::string& ip, const char* type) {
    const std::map<std::string, std::string> txt{
        {"serial", serial}, {"name", name}, {"type", type}, {"host", serial + ".local"}, {"ip", ip}};
    screens_.setScreen(txt, ServiceEndpoint{name, ip, 8005, 1});
  }
  void show(QSize size = {1920, 1080}) {
    view_.show("qml/groups/FlingoRemoteSettings.qml", {{"screens", QVariant::fromValue<QObject*>(&list_)}}, size,
               Qt::black);
  }
  QQuickItem* find(const QString& name) { return findItem(view_.item(), name); }
  QQuickItem* row(int i) {
    QQuickItem* found = nullptr;
    testing::spinUntil([&] { return (found = find(QString("screenRow%1").arg(i))) != nullptr; }, 5000);
    return found;
  }
  void click(QQuickItem* item, QPointF local) {
    const QPointF at = item->mapToScene(local);
    QTest::mouseClick(view_.item()->window(), Qt::LeftButton, Qt::NoModifier, at.toPoint());
  }
  QString textIn(QQuickItem* row, const char* name) {
    auto* t = findItem(row, name);
    return t ? t->property("text").toString() : QString("<none>");
  }
  std::optional<std::string> selectedIp() const {
    return screens_.selectedFlingoScreen() ? std::optional(screens_.selectedFlingoScreen()->ip) : std::nullopt;
  }

  FlingoHub screens_{FlingoHub::Options{"OWN-SERIAL", std::nullopt}};
  ScreenListModel list_{screens_, hub_, remote_};
  testing::QmlViewShot view_;
};

TEST_F(SettingsPanel, ListsTheScreensByNameWithTheirNumbersAndAsksThemToIdentify) {
  addScreen("S3", "Lobby", "127.0.0.13", "tvos_player");
  addScreen("S1", "Atrium", "127.0.0.11", "macos_player");
  addScreen("S2", "Foyer", "127.0.0.12", "ios_player");
  show();
  EXPECT_EQ(hub_.identifications, 1);
  EXPECT_DOUBLE_EQ(find("screenView")->width(), 310);  // min(1824, 513), at most 310
  const std::vector<std::tuple<QString, QString, QChar, bool>> rows{
      {"Atrium", "1", QChar(0xE318), true}, {"Foyer", "2", QChar(0xE360), true}, {"Lobby", "3", QChar(0xE314), false}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    QQuickItem* r = row(i);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(textIn(r, "screenName"), std::get<0>(rows[i]));
    EXPECT_EQ(textIn(r, "screenNumber"), std::get<1>(rows[i]));
    EXPECT_EQ(textIn(r, "screenGlyph"), QString(std::get<2>(rows[i])));
    EXPECT_EQ(r->property("separator").toBool(), std::get<3>(rows[i]));
    EXPECT_FALSE(findItem(r, "screenSelectedMark")->isVisible());
  }
}

// Screen names found on the network that look like markup are drawn as written, and one that is a
// picture as rich text asks nothing of the picture's address.
TEST_F(SettingsPanel, ScreenNamesThatLookLikeMarkupAreDrawnAsWritten) {
  testing::PictureListener listener;
  const QString names[] = {testing::kBoldMarkup, listener.pictureMarkup()};
  addScreen("S1", names[0].toStdString(), "127.0.0.11", "macos_player");
  addScreen("S2", names[1].toStdString(), "127.0.0.12", "macos_player");
  show();
  for (const QString& name : names) {
    SCOPED_TRACE(name.toStdString());
    std::vector<QQuickItem*> shown;
    ASSERT_TRUE(
        testing::spinUntil([&] { return !(shown = testing::textsShowing(view_.item(), name)).empty(); }, 10000));
    for (QQuickItem* item : shown) EXPECT_TRUE(testing::drawnAsWritten(item));
  }
  EXPECT_FALSE(listener.asked()) << "the panel asked for the picture";
}

TEST_F(SettingsPanel, RowsSelectDeselectAndCloseAsPressed) {
  addScreen("S1", "Atrium", "127.0.0.11", "macos_player");
  addScreen("S2", "Foyer", "127.0.0.12", "macos_player");
  show();
  QQuickItem* atrium = row(0);
  ASSERT_NE(atrium, nullptr);
  auto onName = [&](int i) { return findItem(row(i), "screenName"); };
  auto onGlyph = [&](int i) { return findItem(row(i), "screenGlyph"); };
  // A first selection clears nothing and closes the panel.
  click(onName(0), {5, 5});
  EXPECT_EQ(selectedIp(), "127.0.0.11");
  EXPECT_EQ(hub_.clears, 0);
  EXPECT_EQ(hub_.settingsEnabled, std::vector<bool>{false});
  EXPECT_TRUE(testing::spinUntil([&] { return findItem(row(0), "screenSelectedMark")->isVisible(); }, 5000));
  EXPECT_EQ(settings::selectedFlingoScreen.get(), "127.0.0.11");
  // The selected row again: deselected, the panel stays.
  click(onName(0), {5, 5});
  EXPECT_EQ(selectedIp(), std::nullopt);
  EXPECT_EQ(hub_.settingsEnabled.size(), 1u);
  // The glyph of an unselected row selects it and keeps the panel open.
  click(onGlyph(1), {3, 3});
  EXPECT_EQ(selectedIp(), "127.0.0.12");
  EXPECT_EQ(hub_.settingsEnabled.size(), 1u);
  // Another row clears the old screen, selects and closes.
  click(onName(0), {5, 5});
  EXPECT_EQ(selectedIp(), "127.0.0.11");
  EXPECT_EQ(hub_.clears, 1);
  EXPECT_EQ(hub_.settingsEnabled, (std::vector<bool>{false, false}));
  // The whiteboard: the white backdrop, the draw layout, the remote on, the panel shut.
  click(find("whiteBoardTile"), {10, 10});
  EXPECT_EQ(hub_.backgrounds.back(), FlingoBackgrounds::white);
  EXPECT_EQ(remote_.touchpadState(), "draw");
  EXPECT_EQ(hub_.remoteEnabled, std::vector<bool>{true});
  EXPECT_EQ(hub_.settingsEnabled.size(), 3u);
  // The remote tile does nothing; the backdrop closes the panel.
  click(find("remoteTile"), {10, 10});
  EXPECT_EQ(hub_.settingsEnabled.size(), 3u);
  EXPECT_DOUBLE_EQ(find("remoteTile")->opacity(), 0.3);
  click(view_.item(), {20, 20});
  EXPECT_EQ(hub_.settingsEnabled.size(), 4u);
}

TEST_F(SettingsPanel, ManyLongAndVanishingScreensAndADragThatScrolls) {
  for (int i = 0; i < 300; ++i) {
    char serial[16];
    std::snprintf(serial, sizeof serial, "S%03d", i);
    const std::string name = i == 0   ? std::string(200, 'N')
                             : i == 1 ? "\u05de\u05e1\u05da \u05e8\u05d0\u05e9\u05d9"
                                      : std::string("Screen ") + serial;
    addScreen(serial, name, "127.0." + std::to_string(2 + i / 200) + "." + std::to_string(i % 200 + 1), "macos_player");
  }
  ASSERT_EQ(list_.count(), 300);
  show();
  QQuickItem* list = find("screenList");
  ASSERT_NE(list, nullptr);
  // A name of 200 characters stays on its line inside the panel.
  QQuickItem* first = row(0);
  ASSERT_NE(first, nullptr);
  QQuickItem* nameText = findItem(first, "screenName");
  const QRectF name = nameText->mapRectToScene(QRectF(0, 0, nameText->width(), 1));
  EXPECT_LE(name.right(), find("screenView")->mapRectToScene(QRectF(0, 0, 310, 1)).right());
  // A drag of 120 points upwards scrolls the list by 120 through wheel events.
  const double before = list->property("contentY").toDouble();
  QQuickWindow* window = view_.item()->window();
  const QPointF start = list->mapToScene(QPointF(100, 200));
  QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, start.toPoint());
  for (int dy = 5; dy <= 120; dy += 5) QTest::mouseMove(window, (start - QPointF(0, dy)).toPoint());
  QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, (start - QPointF(0, 120)).toPoint());
  EXPECT_NEAR(list->property("contentY").toDouble() - before, 120, 0.5);
  EXPECT_EQ(selectedIp(), std::nullopt);  // a drag is no press
  // Screens vanishing while the panel is open.
  for (int i = 0; i < 300; i += 2) {
    char serial[16];
    std::snprintf(serial, sizeof serial, "S%03d", i);
    screens_.removeScreens(serial);
  }
  EXPECT_EQ(list_.count(), 150);
  screens_.clearScreens();
  EXPECT_EQ(list_.count(), 0);
  EXPECT_TRUE(testing::spinUntil([&] { return find("screenRow0") == nullptr; }, 5000));
}

// The whole remote over a hub that records, with items the test hands it.
class Remote : public RemoteViews {
 protected:
  Remote() {
    loadIconFont();
    video_ = std::make_unique<testing::RemoteTestItem>("FLINGO-video", "video", 0, 0, 1, 1);
    document_ = std::make_unique<testing::RemoteTestItem>("FLINGO-doc", "document", 0.1, 0.1, 0.3, 0.3);
    line_ = std::make_unique<testing::RemoteTestItem>("DRAW-1", "line", 0.75, 0.05, 0.2, 0.2);
    line_->dictionary = QVariantMap{{"mode", "rectangle"}};
  }
  void show(QSize size = {1600, 900}, QObject* selected = nullptr) {
    view_.show("qml/groups/FlingoRemote.qml",
               {{"remote", QVariant::fromValue<QObject*>(&remote_)},
                {"actions", QVariant::fromValue<QObject*>(&actions_)},
                {"components", QVariantList{QVariant::fromValue<QObject*>(video_.get()),
                                            QVariant::fromValue<QObject*>(document_.get())}},
                {"lineComponents", QVariantList{QVariant::fromValue<QObject*>(line_.get())}},
                {"selected", QVariant::fromValue<QObject*>(selected)}},
               size, Qt::black);
  }
  void select(QObject* item) { view_.item()->setProperty("selected", QVariant::fromValue<QObject*>(item)); }
  QQuickItem* find(const QString& name) {
    QQuickItem* found = nullptr;
    testing::spinUntil([&] { return (found = findItem(view_.item(), name)) != nullptr; }, 5000);
    return found;
  }
  QQuickWindow* window() { return view_.item()->window(); }
  QPoint centreOf(QQuickItem* item) {
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
  }
  void clickOn(const QString& name) {
    QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, centreOf(find(name)));
  }
  void waitPlacements(std::size_t n) {
    EXPECT_TRUE(testing::spinUntil([&] { return hub_.placements.size() >= n; }, 5000));
  }
  // Answers every pair in flight, as the peer would.
  void answerPlacements() {
    for (std::size_t i = 0; i < hub_.placements.size(); ++i)
      if (auto done = std::exchange(hub_.placements[i].done, nullptr)) done();
  }

  RemoteActions actions_{hub_, remote_};
  std::unique_ptr<testing::RemoteTestItem> video_, document_, line_;
  testing::QmlViewShot view_;
};

TEST_F(Remote, LayoutsFollowTheTouchpadState) {
  struct Case {
    const char* state;
    QSize size;
    bool placeholder, bottomRow, drawLayout;
  };
  const std::vector<Case> cases{{"default", {1600, 900}, false, true, false},
                                {"default", {900, 900}, true, false, false},
                                {"default", {600, 1000}, true, false, false},
                                {"minimized", {600, 1000}, false, true, false},
                                {"draw", {900, 1200}, false, false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.state) + " " + std::to_string(c.size.width()) + "x" + std::to_string(c.size.height()));
    remote_.setTouchpadState(c.state);
    show(c.size);
    EXPECT_EQ(find("remotePlaceholder")->isVisible(), c.placeholder);
    EXPECT_EQ(find("remoteBottomRow")->isVisible(), c.bottomRow);
    EXPECT_EQ(find("remoteDrawLayout")->isVisible(), c.drawLayout);
    if (c.bottomRow) {
      // The bars B = 0.07275 w high, the touchpad 0.45 w by 0.253125 w; minimized it is pushed down
      // by the difference, under an almost clear white cover.
      const double w = c.size.width();
      QQuickItem* pad = find("touchpad");
      EXPECT_NEAR(pad->width(), 0.45 * w, 0.01);
      EXPECT_NEAR(pad->height(), 0.253125 * w, 0.01);
      const double bottom = c.size.height() - 0.253125 * w;
      EXPECT_NEAR(pad->y(), std::string(c.state) == "minimized" ? bottom + (0.253125 - 0.07275) * w : bottom, 0.01);
      EXPECT_NEAR(find("leftButtons")->height(), 0.07275 * w, 0.01);
    }
    if (c.drawLayout) {
      EXPECT_NEAR(find("toolRow")->width(), c.size.width(), 0.01);
      EXPECT_NE(find("tool_circle"), nullptr);
      EXPECT_NE(find("saveIcon"), nullptr);
    }
  }
}

// The default layout slides in from and out to the bottom edge when a toggle of the bars changes
// the state: linearly after the draw toggle, easing in and out after the minimise arrow. On
// stepped animation time: 5 frames are 80 of the 350 ms.
TEST_F(Remote, TheDefaultLayoutMovesFromAndToTheBottomEdge) {
  show();
  view_.grab();
  auto& driver = testing::SteppedAnimationDriver::shared();
  driver.installOnce();
  // The value after each frame drawn, as the window's own frames would be, until it stops moving.
  auto run = [&](const char* which) {
    std::vector<double> values;
    for (int i = 0; i < 60; ++i) {
      driver.step();
      view_.grab();
      values.push_back(view_.item()->property(which).toDouble());
    }
    return values;
  };
  // How it moved: the steps of the frames in the first and the middle fifth of the move.
  struct Move {
    double early, middle, last;
  };
  auto moveOf = [](const std::vector<double>& v) {
    const auto moving = [&](std::size_t i) { return i > 0 && v[i] != v[i - 1]; };
    std::size_t first = 1, end = v.size();
    while (first < v.size() && !moving(first)) ++first;
    while (end > first && !moving(end - 1)) --end;
    const std::size_t n = end - first;
    auto step = [&](std::size_t at) { return std::abs(v[first + at] - v[first + at - 1]); };
    return Move{step(std::max<std::size_t>(1, n / 5)), step(n / 2), v.back()};
  };
  QQuickItem* row = find("remoteBottomRow");
  const double rowTop = row->mapToScene(QPointF(0, 0)).y();

  // The draw toggle: out to the bottom and back in, linearly.
  actions_.toggleDrawMode();
  ASSERT_EQ(remote_.touchpadState(), "draw");
  driver.step();
  view_.grab();
  EXPECT_TRUE(row->isVisible());
  const Move leaving = moveOf(run("rowOut"));
  EXPECT_EQ(leaving.last, 1.0);
  EXPECT_NEAR(leaving.early, leaving.middle, 0.2 * leaving.middle);
  EXPECT_FALSE(row->isVisible());
  actions_.toggleDrawMode();
  const Move entering = moveOf(run("rowOut"));
  EXPECT_EQ(entering.last, 0.0);
  EXPECT_NEAR(entering.early, entering.middle, 0.2 * entering.middle);
  EXPECT_NEAR(row->mapToScene(QPointF(0, 0)).y(), rowTop, 0.5);

  // The minimise arrow on an area wider than tall: the touchpad goes down to the bottom edge, all
  // but the bars' height, slowly at first, over frames in between; and comes back the same way.
  QQuickItem* pad = find("touchpad");
  const double w = 1600;
  const double padTop = 900 - 0.253125 * w;
  const double lowered = padTop + (0.253125 - 0.07275) * w;
  ASSERT_NEAR(pad->mapToScene(QPointF(0, 0)).y(), padTop, 0.5);
  struct Toggle {
    const char* state;
    double to;
  };
  for (const Toggle& toggle : {Toggle{"minimized", lowered}, Toggle{"default", padTop}}) {
    SCOPED_TRACE(toggle.state);
    const double to = toggle.to;
    actions_.toggleMinimized();
    ASSERT_EQ(remote_.touchpadState(), toggle.state);
    const double from = pad->mapToScene(QPointF(0, 0)).y();
    std::vector<double> tops;
    for (int i = 0; i < 60; ++i) {
      driver.step();
      view_.grab();
      tops.push_back(pad->mapToScene(QPointF(0, 0)).y());
    }
    const auto between = std::count_if(
        tops.begin(), tops.end(), [&](double y) { return std::min(from, to) + 1 < y && y < std::max(from, to) - 1; });
    EXPECT_GE(between, 10) << "frames between its places";
    const Move move = moveOf(tops);
    EXPECT_LT(move.early, 0.6 * move.middle);
    EXPECT_NEAR(move.last, to, 0.5);
    EXPECT_TRUE(row->isVisible());
  }

  // On an area taller than wide: the bordered square, in the default foreground colour, leaves
  // downwards as the touchpad is minimized, slowly at first.
  show({900, 1200});
  QQuickItem* square = find("remotePlaceholder");
  ASSERT_TRUE(square->isVisible());
  const QColor foreground = QGuiApplication::palette().color(QPalette::WindowText);
  EXPECT_EQ(view_.grab().pixelColor(450, 600).rgb(), foreground.rgb());
  actions_.toggleMinimized();
  const Move minimized = moveOf(run("placeholderOut"));
  EXPECT_EQ(minimized.last, 1.0);
  EXPECT_LT(minimized.early, 0.6 * minimized.middle);
  EXPECT_FALSE(square->isVisible());
}

TEST_F(Remote, TilesSelectToggleMoveAndSendEveryChange) {
  show();
  QQuickItem* doc = find("tile_FLINGO-doc");
  ASSERT_NE(doc, nullptr);
  QQuickItem* area = find("touchpadArea");
  // Placed by its fractions of the area.
  EXPECT_NEAR(doc->width(), area->width() * 0.3, 0.01);
  EXPECT_NEAR(doc->x(), area->width() * 0.1, 0.01);
  EXPECT_EQ(findItem(doc, "tileGlyph")->property("text").toString(), QString(QChar(0xE640)));
  // A tap selects and sends.
  QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, centreOf(doc));
  EXPECT_TRUE(testing::spinUntil([&] { return !hub_.fronts.empty(); }, 5000));
  EXPECT_EQ(hub_.fronts.back(), "FLINGO-doc");
  waitPlacements(1);
  answerPlacements();
  // A double tap: the full area; again: the centred window.
  for (TilePlacement expected : {TilePlacement{0, 0, 1, 1, {}}, TilePlacement{0.35, 0.35, 0.3, 0.3, {}}}) {
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
    QTest::mouseDClick(window(), Qt::LeftButton, Qt::NoModifier, centreOf(doc));
    EXPECT_TRUE(testing::spinUntil([&] { return placementOf(*document_) == expected; }, 5000));
    answerPlacements();
  }
  // A drag moves it by the pointer's share of the area; steps outside are ignored and the next one
  // inside resumes from the last accepted location. Its first step brings the tile to the front,
  // which reorders the hub's list under the running drag: the tiles stay and only restack.
  auto listed = [](std::initializer_list<QObject*> items) {
    QVariantList list;
    for (QObject* item : items) list.push_back(QVariant::fromValue(item));
    return list;
  };
  video_->x = video_->y = 0.85;
  video_->width = video_->height = 0.1;
  emit video_->changed();
  view_.item()->setProperty("components", listed({document_.get(), video_.get()}));
  QQuickItem* video = find("tile_FLINGO-video");
  ASSERT_NE(video, nullptr);
  EXPECT_GT(video->z(), doc->z());
  hub_.onFront = [&](const std::string& id) {
    if (id == "FLINGO-doc") view_.item()->setProperty("components", listed({video_.get(), document_.get()}));
  };
  const TilePlacement before = placementOf(*document_);
  const QPoint start = centreOf(doc);
  QTest::mousePress(window(), Qt::LeftButton, Qt::NoModifier, start);
  for (int dx = 4; dx <= 80; dx += 4) QTest::mouseMove(window(), start + QPoint(dx, 0));
  const double movedTo = document_->x;
  EXPECT_GT(movedTo, before.x + 60 / area->width());
  const QPointF outside = area->mapToScene(QPointF(area->width() + 40, area->height() / 2));
  QTest::mouseMove(window(), outside.toPoint());
  EXPECT_DOUBLE_EQ(document_->x, movedTo);
  QTest::mouseMove(window(), start + QPoint(100, 0));
  QTest::mouseRelease(window(), Qt::LeftButton, Qt::NoModifier, start + QPoint(100, 0));
  EXPECT_NEAR(document_->x, before.x + 100 / area->width(), 1.5 / area->width());
  hub_.onFront = nullptr;
  EXPECT_EQ(find("tile_FLINGO-doc"), doc);
  EXPECT_EQ(find("tile_FLINGO-video"), video);
  EXPECT_GT(doc->z(), video->z());
  // 200 changes reached the peer as a handful of pairs, the last one once answered carrying the end.
  answerPlacements();
  answerPlacements();
  EXPECT_LT(hub_.placements.size(), 20u);
  EXPECT_EQ(hub_.placements.back().placement, placementOf(*document_));
}

TEST_F(Remote, APinchScalesTheTileWithinTheLimits) {
  show();
  QQuickItem* doc = find("tile_FLINGO-doc");
  ASSERT_NE(doc, nullptr);
  QPointingDevice* screen = QTest::createTouchDevice();
  // Two fingers on the 0.3 window, spread apart: the first step takes its smaller side to 0.35.
  document_->x = 0.35;
  document_->y = 0.35;
  document_->width = 0.3;
  document_->height = 0.3;
  emit document_->changed();
  const QPoint c = centreOf(doc);
  QTest::touchEvent(window(), screen).press(0, c - QPoint(20, 0)).press(1, c + QPoint(20, 0));
  for (int d = 22; d <= 120; d += 2)
    QTest::touchEvent(window(), screen).move(0, c - QPoint(d, 0)).move(1, c + QPoint(d, 0));
  const double grown = document_->width;
  EXPECT_GE(grown, 0.35 - 1e-9);
  // Towards 100 times: the width stops at 3.
  for (int d = 120; d <= 700; d += 20)
    QTest::touchEvent(window(), screen).move(0, c - QPoint(d, 0)).move(1, c + QPoint(d, 0));
  EXPECT_LE(document_->width, 3.0 + 1e-9);
  EXPECT_NEAR(document_->width, 3.0, 1e-9);
  // Towards 0: the smaller side keeps 0.35.
  for (int d = 700; d >= 1; d -= 20)
    QTest::touchEvent(window(), screen).move(0, c - QPoint(d, 0)).move(1, c + QPoint(d, 0));
  QTest::touchEvent(window(), screen).release(0, c).release(1, c);
  EXPECT_NEAR(std::min(document_->width, document_->height), 0.35, 1e-9);
  // About its centre, and every step was for the peer.
  EXPECT_NEAR(document_->x + document_->width / 2, 0.5, 1e-9);
  EXPECT_FALSE(hub_.fronts.empty());
  answerPlacements();
  answerPlacements();
  EXPECT_EQ(hub_.placements.back().placement, placementOf(*document_));
}

TEST_F(Remote, TheBarsByKindAndState) {
  struct Case {
    const char* name;
    QObject* selected;
    const char* backward;
    double playOpacity, skipOpacity;
  };
  // Tall enough for the drawing layout as well.
  show({1200, 1000});
  for (const auto& c : std::vector<Case>{{"video", video_.get(), "\ue712", 1.0, 1.0},
                                         {"document", document_.get(), "\ue702", 0.3, 1.0},
                                         {"line", line_.get(), "\ue712", 0.3, 0.3},
                                         {"nothing", nullptr, "\ue712", 0.3, 0.3}}) {
    SCOPED_TRACE(c.name);
    hub_.controls.clear();
    select(c.selected);
    QQuickItem* bar = find("rightButtons");
    EXPECT_DOUBLE_EQ(findItem(bar, "playPauseButton")->opacity(), c.playOpacity);
    EXPECT_DOUBLE_EQ(findItem(bar, "backwardButton")->opacity(), c.skipOpacity);
    EXPECT_EQ(findItem(findItem(bar, "backwardButton"), "barGlyph")->property("text").toString(),
              QString::fromUtf8(c.backward));
    QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, centreOf(findItem(bar, "playPauseButton")));
    QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, centreOf(findItem(bar, "forwardButton")));
    std::vector<std::string> tasks;
    for (const auto& k : hub_.controls) tasks.push_back(k.task);
    if (std::string(c.name) == "video") {
      EXPECT_EQ(tasks, (std::vector<std::string>{"pause", "forward"}));
      EXPECT_TRUE(video_->isPaused);
      EXPECT_EQ(findItem(findItem(bar, "playPauseButton"), "barGlyph")->property("text").toString(),
                QString(QChar(0xE732)));
      EXPECT_EQ(hub_.controls[1].param, nlohmann::json(10.0));
    } else if (std::string(c.name) == "document") {
      EXPECT_EQ(tasks, std::vector<std::string>{"forward"});
    } else {
      EXPECT_TRUE(tasks.empty());
    }
  }
  // The draw toggle opens the drawing layout and, pressed there, leaves it, switches drawing off and
  // withdraws the drawings.
  clickOn("drawToggle");
  EXPECT_EQ(remote_.touchpadState(), "draw");
  remote_.setDrawingActivated(true);
  QQuickItem* drawBar = nullptr;
  for (QQuickItem* b : {find("remoteDrawLayout")}) drawBar = findItem(b, "drawToggle");
  ASSERT_NE(drawBar, nullptr);
  QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, centreOf(drawBar));
  EXPECT_EQ(remote_.touchpadState(), "default");
  EXPECT_FALSE(remote_.drawingActivated());
  EXPECT_EQ(hub_.lineStops, 1);
  clickOn("minimiseArrow");
  EXPECT_EQ(remote_.touchpadState(), "minimized");
  EXPECT_EQ(hub_.lineStops, 2);
}

TEST_F(Remote, WithdrawTapsAndHolds) {
  struct Case {
    const char* name;
    const char* state;
    bool selection;
    int holdMs;
    std::vector<std::string> removed;
    int clearAlls;
    std::vector<bool> remoteEnabled;
  };
  const std::vector<Case> cases{
      {"a tap withdraws the selection", "default", true, 0, {"FLINGO-video"}, 0, {}},
      {"a tap with nothing selected clears and closes", "default", false, 0, {}, 1, {false}},
      {"minimized a tap clears and closes", "minimized", true, 0, {}, 1, {false}},
      {"held 1 s everything is cleared", "default", true, 1300, {}, 1, {}},
      {"held 2 s the remote closes as well", "default", true, 2300, {}, 1, {false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    hub_ = RecordingRemoteHub{};
    remote_.setTouchpadState(c.state);
    show({1600, 900}, c.selection ? video_.get() : nullptr);
    QQuickItem* button = findItem(find("remoteBottomRow"), "withdrawButton");
    ASSERT_NE(button, nullptr);
    const QPoint at = centreOf(button);
    QTest::mousePress(window(), Qt::LeftButton, Qt::NoModifier, at);
    if (c.holdMs > 0) QTest::qWait(c.holdMs);
    QTest::mouseRelease(window(), Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_EQ(hub_.removed, c.removed);
    EXPECT_EQ(hub_.clearAlls, c.clearAlls);
    EXPECT_EQ(hub_.remoteEnabled, c.remoteEnabled);
    if (!c.removed.empty()) {
      ASSERT_EQ(hub_.controls.size(), 1u);
      EXPECT_EQ(hub_.controls[0].task, "stop");
      EXPECT_EQ(hub_.controls[0].id, "FLINGO-video");
    }
  }
}

TEST_F(Remote, TheVolumeSliderAndTheLineHandles) {
  show({1600, 900}, document_.get());
  QQuickItem* slider = findItem(find("leftButtons"), "volumeSlider");
  ASSERT_NE(slider, nullptr);
  // A document has no volume: 30 %, the crossed speaker and no fill.
  EXPECT_DOUBLE_EQ(slider->opacity(), 0.3);
  EXPECT_EQ(findItem(slider, "volumeGlyph")->property("text").toString(), QString(QChar(0xE410)));
  EXPECT_DOUBLE_EQ(findItem(slider, "volumeFill")->width(), 0);
  // A drag on it gives it a volume from 0, each change sent.
  const QPointF left = slider->mapToScene(QPointF(2, slider->height() / 2));
  QTest::mousePress(window(), Qt::LeftButton, Qt::NoModifier, left.toPoint());
  QTest::mouseMove(window(), (left + QPointF(slider->width() * 0.5, 0)).toPoint());
  QTest::mouseMove(window(), (left + QPointF(slider->width() * 1.5, 0)).toPoint());
  QTest::mouseRelease(window(), Qt::LeftButton, Qt::NoModifier, (left + QPointF(slider->width() * 1.5, 0)).toPoint());
  ASSERT_EQ(hub_.controls.size(), 2u);
  EXPECT_EQ(hub_.controls[0].task, "setvolume");
  EXPECT_EQ(hub_.controls[0].param, nlohmann::json(0.0));
  EXPECT_NEAR(hub_.controls[1].param->get<double>(), 0.5, 0.02);
  EXPECT_DOUBLE_EQ(slider->opacity(), 1.0);
  // A line tile draws its handles only while selected: four for a rectangle.
  QQuickItem* lineTile = find("tile_DRAW-1");
  EXPECT_FALSE(findItem(lineTile, "lineTileContent")->isVisible());
  select(line_.get());
  EXPECT_TRUE(findItem(lineTile, "lineTileContent")->isVisible());
  EXPECT_TRUE(testing::spinUntil([&] { return findItem(lineTile, "dragPoint_topRight") != nullptr; }, 5000));
  EXPECT_NE(findItem(lineTile, "dragPoint_bottomLeft"), nullptr);
  ASSERT_NE(findItem(lineTile, "dragPoint_bottomRight"), nullptr);
  EXPECT_NEAR(findItem(lineTile, "dragPoint_bottomRight")->x() + 22.5, lineTile->width(), 0.01);
  EXPECT_DOUBLE_EQ(findItem(lineTile, "dragPoint_topLeft")->width(), 45);
  // Other tiles have none.
  EXPECT_EQ(findItem(find("tile_FLINGO-video"), "dragPoint_topLeft"), nullptr);
}

TEST(TileStackModel, TilesStayWhileTheirItemsStayAndRestackWithTheList) {
  testing::RemoteTestItem a("A", "image", 0, 0, 1, 1), b("B", "image", 0, 0, 1, 1), c("C", "image", 0, 0, 1, 1);
  TileStack stack;
  int removed = 0, inserted = 0, resets = 0;
  QObject::connect(&stack, &QAbstractItemModel::rowsRemoved, [&] { ++removed; });
  QObject::connect(&stack, &QAbstractItemModel::rowsInserted, [&] { ++inserted; });
  QObject::connect(&stack, &QAbstractItemModel::modelReset, [&] { ++resets; });
  auto itemAt = [&](int row) { return stack.data(stack.index(row), TileStack::itemRole).value<QObject*>(); };
  auto stackOf = [&](int row) { return stack.data(stack.index(row), TileStack::stackRole).toInt(); };
  stack.setItems({&a, &b, &c});
  EXPECT_EQ(inserted, 3);
  // B to the front: the same rows, B now drawn on top.
  stack.setItems({&a, &c, &b});
  EXPECT_EQ(removed, 0);
  EXPECT_EQ(inserted, 3);
  ASSERT_EQ(stack.rowCount(), 3);
  EXPECT_EQ(itemAt(1), &b);
  EXPECT_EQ(stackOf(1), 2);
  EXPECT_EQ(stackOf(2), 1);
  // One goes, one comes: only those rows change.
  stack.setItems({&c, &b, &a});
  stack.setItems({&c, &a});
  EXPECT_EQ(removed, 1);
  EXPECT_EQ(stack.rowCount(), 2);
  EXPECT_EQ(resets, 0);
  stack.setItems({});
  EXPECT_EQ(stack.rowCount(), 0);
}

TEST(RoundedCorners, EveryRadiusIsLimitedToHalfTheShorterSide) {
  struct Case {
    double w, h, tl, tr, bl, br;
    // Points just inside each corner (1, 1 from it): inside the shape?
    bool topLeft, topRight, bottomLeft, bottomRight;
  };
  const Case cases[] = {
      {100, 40, 0, 0, 0, 0, true, true, true, true},
      {100, 40, 10, 10, 0, 0, false, false, true, true},
      {100, 40, 500, 500, 500, 500, false, false, false, false},
  };
  for (const Case& c : cases) {
    const QPainterPath path = RoundedCornersShape::path(c.w, c.h, c.tl, c.tr, c.bl, c.br);
    EXPECT_EQ(path.contains(QPointF(1, 1)), c.topLeft);
    EXPECT_EQ(path.contains(QPointF(c.w - 1, 1)), c.topRight);
    EXPECT_EQ(path.contains(QPointF(1, c.h - 1)), c.bottomLeft);
    EXPECT_EQ(path.contains(QPointF(c.w - 1, c.h - 1)), c.bottomRight);
    EXPECT_TRUE(path.contains(QPointF(c.w / 2, c.h / 2)));
  }
  // Radii past half the shorter side draw as that half: a stadium, its sides' middles touched.
  const QPainterPath stadium = RoundedCornersShape::path(100, 40, 500, 500, 500, 500);
  EXPECT_EQ(stadium.boundingRect(), QRectF(0, 0, 100, 40));
  EXPECT_EQ(stadium, RoundedCornersShape::path(100, 40, 20, 20, 20, 20));
}

// What a tile draws with the player's controller: the drawing of a selected line tile through a
// line component, and the thumbnail of an item from its picture.
class TileContentsView : public testing::ComponentFixture {
 protected:
  TileContentsView() { loadIconFont(); }
  QImage show(testing::RemoteTestItem& item, bool selected) {
    return view_.show("qml/groups/FlingoImage.qml",
                      {{"object", QVariant::fromValue<QObject*>(&item)},
                       {"isSelected", selected},
                       {"contents", QVariant::fromValue<QObject*>(&contents_)}},
                      {400, 200}, Qt::black);
  }
  QQuickItem* find(const QString& name) { return findItem(view_.item(), name); }

  TileContents contents_{*control_};
  testing::QmlViewShot view_;
};

TEST_F(TileContentsView, ASelectedLineTileDrawsItsLineAndAnUnselectedOneNothing) {
  testing::RemoteTestItem line("DRAW-2", "line", 0.1, 0.1, 0.5, 0.5);
  line.dictionary =
      QVariantMap{{"mode", "rectangle"}, {"color", "#FF0000"}, {"width", 0.02}, {"points", QVariantList{}}};
  QImage shot = show(line, false);
  EXPECT_EQ(find("lineTileDrawing")->property("model").value<QObject*>(), nullptr);
  EXPECT_FALSE(find("lineTileContent")->isVisible());
  view_.item()->setProperty("isSelected", true);
  ASSERT_TRUE(testing::spinUntil(
      [&] { return find("lineTileDrawing")->property("model").value<QObject*>() != nullptr; }, 5000));
  // The rectangle's left edge, inside the stroke: red; the middle stays dark.
  ASSERT_TRUE(testing::spinUntil(
      [&] {
        shot = view_.grab();
        return qRed(shot.pixel(3, 100)) > 180;
      },
      5000));
  EXPECT_LT(qRed(shot.pixel(200, 100)), 60);
  // Its width changes with a resize: the drawing is made again for it.
  QObject* before = find("lineTileDrawing")->property("model").value<QObject*>();
  line.width = 0.7;
  emit line.changed();
  EXPECT_NE(find("lineTileDrawing")->property("model").value<QObject*>(), before);
  // Without line data nothing is made.
  testing::RemoteTestItem bare("DRAW-3", "line", 0, 0, 1, 1);
  show(bare, true);
  EXPECT_EQ(find("lineTileDrawing")->property("model").value<QObject*>(), nullptr);
}

TEST_F(TileContentsView, APictureHandedOverIsTheThumbnailAndBrokenBytesLeaveTheGlyph) {
  struct Case {
    const char* name;
    QByteArray data;
    bool image;
  };
  const Case cases[] = {
      {"a JPEG", jpegOf(QColor(0, 200, 0), {320, 320}), true},
      {"no picture", QByteArray(), false},
      {"broken bytes", QByteArray("not a picture at all"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::RemoteTestItem picture("FLINGO-pic", "image", 0, 0, 1, 1);
    picture.data = c.data;
    picture.content = "group";
    picture.media = "absent";
    QImage shot = show(picture, true);
    EXPECT_EQ(find("tileThumbnail")->property("hasImage").toBool(), c.image);
    EXPECT_EQ(find("tileGround")->isVisible(), !c.image);
    if (c.image) {
      // Square in a 400 × 200 tile: fitted to 200 × 200 in the middle, the sides left clear.
      ASSERT_TRUE(testing::spinUntil(
          [&] {
            shot = view_.grab();
            return qGreen(shot.pixel(200, 100)) > 150;
          },
          5000));
      EXPECT_LT(qGreen(shot.pixel(50, 100)), 40);
    }
  }
}

class CloseButtonView : public testing::ComponentFixture {};

TEST_F(CloseButtonView, ATapStopsTheComponentAndItsFrameReachesTheModelsTouches) {
  loadIconFont();
  auto model = make(testing::element("i", ComponentType::image));
  model->play();
  ASSERT_TRUE(model->isVisible());
  testing::QmlViewShot view;
  view.show("qml/groups/CloseButton.qml",
            {{"model", QVariant::fromValue<QObject*>(model.get())}, {"closeButtonSize", 40}}, {40, 40}, Qt::black);
  // Its frame in the touches' coordinates (here the window's): a touch inside stops it too.
  const auto& shape = model->handOver().closeShape();
  ASSERT_TRUE(shape);
  EXPECT_EQ(shape->width, 40);
  EXPECT_EQ(shape->height, 40);
  EXPECT_FALSE(model->handOver().tapClosed(shape->x + 50, shape->y + 20));
  EXPECT_TRUE(model->isVisible());
  QTest::mouseClick(view.item()->window(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
  EXPECT_FALSE(model->isVisible());
  auto other = make(testing::element("j", ComponentType::image));
  other->play();
  testing::QmlViewShot second;
  second.show("qml/groups/CloseButton.qml",
              {{"model", QVariant::fromValue<QObject*>(other.get())}, {"closeButtonSize", 40}}, {40, 40}, Qt::black);
  EXPECT_TRUE(other->handOver().tapClosed(20, 20));
  EXPECT_FALSE(other->isVisible());
}

}  // namespace
}  // namespace oblanto
