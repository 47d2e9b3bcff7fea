// The "Now Playing" panels drawn on a private X server.
#include <gtest/gtest.h>

#include <QImage>
#include <QQuickItem>

#include "components/icon_font.h"
#include "media/audio/audio_stream_view_model.h"
#include "media/audio/audio_test_files.h"
#include "media/audio/audio_view_model.h"
#include "media/shared/fake_stream_player.h"
#include "support/component_fixture.h"
#include "support/qml_view_shot.h"

namespace oblanto {
namespace {

using testing::makeTone;

class AudioPanelView : public testing::ComponentFixture {
 protected:
  // The glyphs are private-use characters, which get their shapes from the icon font, so it is
  // loaded before a panel is drawn.
  AudioPanelView() { loadIconFont(); }
  std::shared_ptr<AudioViewModel> sound(const std::string& file) {
    auto c = testing::element("sound", ComponentType::audio);
    c->data->setMediaFile(file);
    ContentRef ref = testing::refOf(*c);
    return std::make_shared<AudioViewModel>(std::move(c), ref, *control_, std::nullopt, dir_.path(), nullptr);
  }
  // The view gets a bare pointer to the model, so the caller has to keep its shared_ptr while the
  // panel is in use.
  QImage draw(QObject* model, const char* file, QSize size) {
    return view_.show(file, {{"model", QVariant::fromValue<QObject*>(model)}}, size, Qt::white);
  }
  // Searches by object name in the panel shown last, so it is of use only after draw(). Gives null
  // when there is no such item.
  QQuickItem* find(const char* name) { return view_.item()->findChild<QQuickItem*>(name); }
  // The part of the shot that the named item covers.
  QImage part(const QImage& shot, const char* name) {
    QQuickItem* item = find(name);
    if (item == nullptr) return {};
    // Scene coordinates are used as pixel positions in the shot. toAlignedRect rounds outwards, so
    // pixels that the item covers only in part are kept.
    const QRectF r = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    return shot.copy(r.toAlignedRect());
  }
  // A null image has no rows and gives 0, so a missing item fails the "more than" checks but would
  // pass a check for none.
  static int count(const QImage& image, const std::function<bool(QColor)>& test) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) n += test(QColor(image.pixel(x, y)));
    return n;
  }

  testing::QmlViewShot view_;
};

// Dark and nearly neutral. (100, 105, 98) passes; a shadow on the red cover such as (100, 0, 0)
// does not, as its red and green lie 100 apart.
bool textGrey(QColor c) { return c.red() < 140 && std::abs(c.red() - c.green()) < 12 && std::abs(c.red() - c.blue()) < 12; }

TEST_F(AudioPanelView, TheGlyphFollowsThePlayState) {
  makeTone(dir_.path(), "song.mp3", 5, "Evening Song");
  auto m = sound("song.mp3");
  const QImage paused = draw(m.get(), "qml/media/audio/AudioComponentView.qml", QSize(600, 150));
  ASSERT_FALSE(paused.isNull());
  // The same item is read again after play(): its text has to change in place.
  QQuickItem* glyph = find("audioGlyph");
  ASSERT_NE(glyph, nullptr);
  EXPECT_EQ(glyph->property("text").toString(), QString(QChar(0xE718)));
  EXPECT_EQ(find("audioTitle")->property("text").toString(), "Evening Song");
  const QImage pausedGlyph = part(paused, "audioPicture");
  EXPECT_GT(count(pausedGlyph, textGrey), 50);  // the bars, in the text colour

  m->play();
  // Grabs the panel already on show instead of drawing it anew, so the change has to come from the
  // model's play state.
  const QImage playing = view_.grab();
  EXPECT_EQ(glyph->property("text").toString(), QString("\n") + QChar(0xE734) + "\n");
  const QImage playingGlyph = part(playing, "audioPicture");
  EXPECT_GT(count(playingGlyph, textGrey), 50);
  EXPECT_NE(pausedGlyph, playingGlyph);  // another symbol is drawn

  // Pausing has to bring back the first picture pixel for pixel.
  m->pause(true);
  EXPECT_EQ(part(view_.grab(), "audioPicture"), pausedGlyph);
  m->stop();
}

TEST_F(AudioPanelView, ArtworkCarriesTheWhiteGlyph) {
  makeTone(dir_.path(), "cover.mp3", 5, "With Cover", /*cover=*/true);
  auto m = sound("cover.mp3");
  ASSERT_TRUE(m->hasImage());
  m->play();
  const QImage shot = draw(m.get(), "qml/media/audio/AudioComponentView.qml", QSize(600, 150));
  ASSERT_FALSE(shot.isNull());
  const QImage picture = part(shot, "audioPicture");
  // Stops here when the item is missing, before box is dereferenced below.
  ASSERT_FALSE(picture.isNull());
  // The red cover keeps its square shape in the row, the glyph is white on it with a dark shadow.
  QQuickItem* box = find("audioPicture");
  EXPECT_NEAR(box->width(), box->height(), 1.0);
  // The three tests leave gaps between them, so blended edge pixels such as (255, 128, 128) count
  // for none.
  auto red = [](QColor c) { return c.red() > 200 && c.green() < 60 && c.blue() < 60; };
  auto white = [](QColor c) { return c.red() > 235 && c.green() > 235 && c.blue() > 235; };
  auto dark = [](QColor c) { return c.red() < 120 && c.green() < 40 && c.blue() < 40; };
  // A third is enough, since the glyph and its shadow hide part of the cover.
  EXPECT_GT(count(picture, red), picture.width() * picture.height() / 3);
  EXPECT_GT(count(picture, white), 30);
  EXPECT_GT(count(picture, dark), 10);
  EXPECT_EQ(count(picture, textGrey), 0);  // no grey glyph on the artwork
  m->stop();
}

TEST_F(AudioPanelView, TheStreamPanelIsLaidOutByFractionsOfItsFrame) {
  auto c = testing::element("radio", ComponentType::audiostream);
  c->data->setUrl("http://127.0.0.1:9/radio.mp3");
  ContentRef ref = testing::refOf(*c);
  std::shared_ptr<testing::FakeStreamPlayer> player;
  // The model calls this function for its player, and the test keeps a share of the result to
  // speak as the stream later on.
  auto m = std::make_shared<AudioStreamViewModel>(std::move(c), ref, *control_, [&] {
    player = std::make_shared<testing::FakeStreamPlayer>();
    return player;
  });
  const QImage shot = draw(m.get(), "qml/media/audio/AudioStreamComponentView.qml", QSize(800, 100));
  ASSERT_FALSE(shot.isNull());
  QQuickItem* box = find("streamRowBox");
  QQuickItem* square = find("streamPicture");
  QQuickItem* text = find("streamTextBox");
  ASSERT_TRUE(box && square && text);
  // In a frame of 800 x 100 the row takes 0.9 of the width and 0.8 of the height, the square 0.7
  // of the height, the text 0.7 of the width and the gap 0.02 of it, which is 16.
  EXPECT_DOUBLE_EQ(box->width(), 720);
  EXPECT_DOUBLE_EQ(box->height(), 80);
  EXPECT_DOUBLE_EQ(square->width(), 70);
  EXPECT_DOUBLE_EQ(square->height(), 70);
  EXPECT_DOUBLE_EQ(text->width(), 560);
  EXPECT_DOUBLE_EQ(text->x() - (square->x() + square->width()), 16);
  // The glyph shows whether or not it plays; the title comes from the stream.
  EXPECT_EQ(find("streamGlyph")->property("text").toString(), QString("\n") + QChar(0xE734) + "\n");
  // Sent after the panel is drawn, so the title has to follow the stream while on show.
  player->tell({"On Air", {}});
  EXPECT_EQ(find("streamTitle")->property("text").toString(), "On Air");
}

}  // namespace
}  // namespace oblanto
