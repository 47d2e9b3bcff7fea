#include <gtest/gtest.h>

#include <QImage>
#include <QQmlEngine>
#include <QQuickView>
#include <QtQml/qqmlextensionplugin.h>

#include "media/playlist/playlist_view_model.h"
#include "playback/schedule_test_support.h"
#include "support/content_elements.h"
#include "support/default_content_stage.h"
#include "support/event_loop_wait.h"
#include "support/folder_http_server.h"

Q_IMPORT_QML_PLUGIN(Oblanto_ComponentsPlugin)

namespace oblanto {
namespace {

using testing::blackShare;
using testing::DefaultContentStage;
using testing::spinUntil;

std::shared_ptr<ContentType> playlistElement(const std::string& id) {
  auto c = testing::element("nested", ComponentType::playlist);
  MetaType meta;
  meta.name = "id";
  meta.value = id;
  c->editMetadata().push_back(meta);
  return c;
}

// A playlist component of the default content's program, drawn by its view in a window of its
// own on the private X server, beside the player's own program view.
TEST(PlaylistView, APlaylistComponentShowsItsGroup) {
  DefaultContentStage stage(QSize(400, 300), testing::localTime("2026-12-16 10:00"), false);
  ASSERT_TRUE(stage.ok());
  auto content = playlistElement("default-program");
  PlaylistViewModel model(content, testing::refOf(*content), stage.control());
  stage.timers().runDue();
  ASSERT_TRUE(model.succesfullPlay());

  QQuickView view;
  view.engine()->addImportPath(QStringLiteral("qrc:/"));
  view.setResizeMode(QQuickView::SizeRootObjectToView);
  view.setColor(Qt::black);
  view.setInitialProperties({{"model", QVariant::fromValue<QObject*>(&model)}});
  view.setSource(QUrl(QStringLiteral("qrc:/Oblanto/Media/playlist/PlaylistComponentView.qml")));
  ASSERT_EQ(view.status(), QQuickView::Ready);
  for (const auto& e : view.errors()) ADD_FAILURE() << e.toString().toStdString();
  view.resize(400, 300);
  view.show();
  // The program's first slide has a colour background: the frame is no longer black.
  double black = 1;
  EXPECT_TRUE(spinUntil(
      [&] {
        black = blackShare(view.grabWindow());
        return black < 0.5;
      },
      20000))
      << "black share " << black;

  // An id that names nothing: the nested player goes, the frame is empty again.
  model.play("nothing");
  EXPECT_FALSE(model.succesfullPlay());
  EXPECT_TRUE(spinUntil(
      [&] {
        black = blackShare(view.grabWindow());
        return black > 0.95;
      },
      20000))
      << "black share " << black;
}

}  // namespace
}  // namespace oblanto
