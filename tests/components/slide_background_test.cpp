/*
 * Checks how chooseSlideBackground() reduces a slide's list of effects to one background. A table
 * pairs effect lists with the kind expected, and a second test reads the colour, file name and
 * style that come along with the choice. The inputs are built in memory.
 */
#include <gtest/gtest.h>

#include "components/model/slide_background.h"

namespace oblanto {
namespace {

using Kind = SlideBackgroundChoice::Kind;

EffectType effect(const std::string& type, std::optional<std::string> color = std::nullopt,
                  std::optional<std::string> file = std::nullopt) {
  EffectType e(type);
  e.color = std::move(color);
  e.media_file = std::move(file);
  return e;
}

TEST(SlideBackground, TheFirstChoosingEffectDecides) {
  struct Case {
    const char* name;
    std::vector<EffectType> effects;
    Kind kind;
  };
  // List order matters: border and rotate are passed over, and the first none, color, image or
  // herocomponent settles it. A color effect without a colour still settles it, as none, so the
  // image after it is not used.
  const Case cases[] = {
      {"no effects: the hero picture", {}, Kind::hero},
      {"only other kinds: the hero picture", {effect("border"), effect("rotate")}, Kind::hero},
      {"none wins over a later colour", {effect("none"), effect("color", "FF0000")}, Kind::none},
      {"colour after other kinds", {effect("border"), effect("color", "#00FF00")}, Kind::color},
      {"colour without a colour: nothing", {effect("color"), effect("image", std::nullopt, "a.png")}, Kind::none},
      {"picture", {effect("image", std::nullopt, "a.png"), effect("color", "FF0000")}, Kind::picture},
      {"hero component", {effect("herocomponent")}, Kind::picture},
      {"type compared exactly", {effect("Color", "FF0000")}, Kind::hero},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(chooseSlideBackground(c.effects).kind, c.kind);
  }
}

TEST(SlideBackground, ColourAndPictureFields) {
  // Eight digits put alpha first: 80 FF 00 00 reads as alpha 0x80, red 0xFF, green 0.
  const auto colour = chooseSlideBackground({effect("color", "80FF0000")});
  EXPECT_EQ(colour.color.red, 0xFF);
  EXPECT_EQ(colour.color.green, 0U);
  EXPECT_EQ(colour.color.alpha, 0x80);
  EffectType picture = effect("image", std::nullopt, "sky.png");
  picture.style = EffectType::ImageStyle::cover;
  const auto chosen = chooseSlideBackground({picture});
  EXPECT_EQ(chosen.mediaFile, "sky.png");
  EXPECT_EQ(chosen.style, EffectType::ImageStyle::cover);
}

}  // namespace
}  // namespace oblanto
