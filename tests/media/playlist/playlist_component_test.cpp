/*
 * Plays playlist components inside a running player and reads back what their nested controllers
 * show. A case builds an element whose "id" metadata names groups, gives it to a PlaylistViewModel
 * together with a parent controller, then runs the harness's due timers, since the group is played
 * from there and not from the constructor. The last case sends an image through the nested
 * controller to see that it uses the same services as its parent.
 */
#include <gtest/gtest.h>

#include "components/component_services.h"
#include "media/image/image_view_model.h"
#include "media/playlist/playlist_view_model.h"
#include "playback/fixture_trees.h"
#include "playback/playback_harness.h"
#include "support/content_elements.h"

namespace oblanto {
namespace {

using testing::PlaybackHarness;

// An empty list gives an element without "id" metadata, while a nullopt entry adds metadata whose
// value is unset.
std::shared_ptr<ContentType> playlistElement(const std::vector<std::optional<std::string>>& ids) {
  auto c = testing::element("nested", ComponentType::playlist);
  for (const auto& id : ids) {
    MetaType meta;
    meta.name = "id";
    meta.value = id;
    c->editMetadata().push_back(meta);
  }
  return c;
}

// A missing model and a model without a slide both give "-", so a case compares one string.
std::string mainSlideOf(PlayControl& control) {
  const SlideViewModel* model = control.current().observableMainSlide().model();
  return model != nullptr && model->slide() != nullptr ? model->slide()->id() : "-";
}

TEST(PlaylistComponent, PlaysItsConfiguredGroupsNestedTheLastDeciding) {
  PlaybackHarness h;
  h.addGroup("g", testing::sampleGroup);
  MainPlayControl& main = h.start();
  struct Case {
    std::vector<std::optional<std::string>> ids;
    bool played;
    std::string slide;
  };
  const Case cases[] = {
      {{"p2"}, true, "p2-main-s1"},
      {{"p2", "p3"}, true, "p3-main-s1"},
      {{"p2", "nothing"}, false, "p2-main-s1"},  // the nested controller still shows p2
      {{}, false, "-"},
      {{std::nullopt}, false, "-"},  // an entry without a value is the empty id
  };
  for (const Case& c : cases) {
    auto content = playlistElement(c.ids);
    PlaylistViewModel model(content, testing::refOf(*content), main);
    ASSERT_NE(model.internalControl(), nullptr);
    EXPECT_FALSE(model.succesfullPlay());  // played after its creator returned
    h.timers.runDue();
    // The flag follows the last id, the slide the last id that could be played: p2 then "nothing"
    // gives false with p2-main-s1 still up.
    EXPECT_EQ(model.succesfullPlay(), c.played);
    EXPECT_EQ(mainSlideOf(*model.internalControl()), c.slide);
    // The player's own controller plays on unchanged.
    EXPECT_EQ(h.mainSlide(), "p1-main-s1");
  }
}

TEST(PlaylistComponent, InsideANestedControllerItStaysEmpty) {
  PlaybackHarness h;
  h.addGroup("g", testing::sampleGroup);
  MainPlayControl& main = h.start();
  auto outer = playlistElement({"p2"});
  PlaylistViewModel model(outer, testing::refOf(*outer), main);
  h.timers.runDue();
  auto inner = playlistElement({"p3"});
  PlaylistViewModel nested(inner, testing::refOf(*inner), *model.internalControl());
  // A second run, so that the null controller below is not just a play still waiting for its
  // timer.
  h.timers.runDue();
  EXPECT_EQ(nested.internalControl(), nullptr);
  EXPECT_EQ(nested.internalState(), nullptr);
  EXPECT_FALSE(nested.succesfullPlay());
}

// The components of a playlist component's controller hand over through the seams the player
// plugged into its own: the services are the player's from either controller.
TEST(PlaylistComponent, ItsComponentsReachThePlayersServices) {
  PlaybackHarness h;
  h.addGroup("g", testing::sampleGroup);
  MainPlayControl& main = h.start();
  std::vector<std::string> sent;
  // Set on the parent's services alone, so bytes that arrive here from a component of the nested
  // controller show that both share one object.
  ComponentServices::of(main).flingoImage = [&sent](const std::string& bytes) { sent.push_back(bytes); };
  auto outer = playlistElement({"p2"});
  PlaylistViewModel model(outer, testing::refOf(*outer), main);
  h.timers.runDue();
  PlayControl& nested = *model.internalControl();
  EXPECT_EQ(&ComponentServices::of(nested), &ComponentServices::of(main));
  EXPECT_EQ(&ComponentServices::of(nested).flingos(), &ComponentServices::of(main).flingos());
  auto picture = testing::element("pic", ComponentType::image);
  ImageViewModel image(picture, testing::refOf(*picture), nested, std::nullopt, QByteArray("\x89PNG"), ContentMode::fit,
                       std::nullopt);
  image.sendFlingoContent(ScreenRegion::Top);
  EXPECT_EQ(sent, std::vector<std::string>{"\x89PNG"});
}

}  // namespace
}  // namespace oblanto
