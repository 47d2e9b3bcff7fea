// A content reload decodes the new content off the main thread: the film playing on screen keeps
// getting its frames while a large content group is decoded, until the new content is swapped in.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QVideoFrame>
#include <QVideoSink>
#include <QtQml/qqmlextensionplugin.h>

#include <filesystem>

#include "media/video/media_video_player.h"
#include "media/video/video_view_model.h"
#include "playback/main_play_control.h"
#include "playback/slide_view_model.h"
#include "support/event_loop_wait.h"
#include "support/generated_content_group.h"
#include "support/reloading_player.h"
#include "support/temp_dir.h"

Q_IMPORT_QML_PLUGIN(Oblanto_ComponentsPlugin)

namespace oblanto {
namespace {

using ::oblanto::testing::spinUntil;

TEST(ReloadDuringVideo, TheFilmKeepsItsFramesWhileALargeGroupDecodes) {
  ::oblanto::testing::TempDir home;
  ::oblanto::testing::ScopedEnv homeEnv("OBLANTO_HOME", home.path().string());
  const auto content = home.path() / "content";
  std::filesystem::create_directories(content);
  std::filesystem::copy(std::filesystem::path(OBLANTO_DEFAULT_CONTENT_DIR), content, std::filesystem::copy_options::recursive);
  ASSERT_TRUE(std::filesystem::exists(content / "welcome" / "media" / "film.mp4")) << "the film is made by the build";

  ::oblanto::testing::ReloadingPlayer player(content, true);
  MainPlayControl& control = player.control;
  ASSERT_TRUE(spinUntil([&] { return player.mainSlide() != "-"; }, 60000));
  const std::size_t groupsBefore = control.playlists().size();
  ASSERT_TRUE(control.play(control.findGroup("film"), std::nullopt, true));
  ASSERT_TRUE(spinUntil([&] { return player.mainSlide() == "film"; }, 30000));
  auto* video = dynamic_cast<VideoViewModel*>(control.current().layer(Timeline::main).model()->componentModels().at(0));
  ASSERT_NE(video, nullptr);

  // Frames counted as they reach the view, apart those that come while the reload is under way.
  QVideoSink sink;
  int frames = 0;
  int framesDuringReload = 0;
  QObject::connect(&sink, &QVideoSink::videoFrameChanged, &sink, [&](const QVideoFrame&) {
    ++frames;
    if (control.loading()) ++framesDuringReload;
  });
  video->attachView(&sink);
  ASSERT_TRUE(spinUntil([&] { return frames >= 3; }, 30000)) << "the film shows no frames";

  // A group large enough that decoding it takes many frame times.
  ::oblanto::testing::writeGeneratedGroup(content / "zz-large", 30'000, "large-");
  bool reloaded = false;
  control.reload([&] { reloaded = true; });
  ASSERT_TRUE(spinUntil([&] { return reloaded; }, 240000)) << "the reload did not finish";

  EXPECT_GT(framesDuringReload, 0) << "the film stopped while the new content decoded";
  EXPECT_EQ(control.playlists().size(), groupsBefore + 1);
  EXPECT_TRUE(control.findGroup("large-s0"));
}

}  // namespace
}  // namespace oblanto

int main(int argc, char** argv) {
  // Video needs OpenGL: the X server when there is one.
  qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsSet("DISPLAY") ? "xcb" : "offscreen");
  QGuiApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
