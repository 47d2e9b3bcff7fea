// Component kinds, effects, metadata, menus, settings, fonts and columns, data sources.
#include <gtest/gtest.h>

#include "decode_support.h"
#include "playlist/model/column.h"
#include "playlist/model/content/align_type.h"
#include "playlist/model/content/component_enumerations.h"
#include "playlist/model/content/component_type.h"
#include "playlist/model/content/data_source_type.h"
#include "playlist/model/content/effect_type.h"
#include "playlist/model/content/font_type.h"
#include "playlist/model/content/icon_type.h"
#include "playlist/model/menu_type.h"
#include "playlist/model/meta_type.h"
#include "playlist/model/modified_type.h"
#include "playlist/model/reading/keyed_writer.h"
#include "playlist/model/setting_type.h"

namespace oblanto {
namespace {

using testing::decodeOk;
using testing::outcome;

// The place in the list is what counts: the keyword at index i must decode to the case whose value
// is i, and that case must give the same keyword back. So "image" is 0, "video" 5 and "line" 27. A
// kind put in the middle of the enumeration moves the value of each kind after it and fails here.
TEST(ComponentKinds, KeywordsAndOrdinals) {
  const char* keywords[] = {"image",    "iconview", "listview",    "menubar",   "shape",   "video",   "htmltext",
                            "ticker",   "document", "stream",      "audio",     "audiostream", "admanager", "vast",
                            "viooh",    "dynamic",  "playlist",    "text",      "qrcode",  "screenscanner", "clock",
                            "weather",  "keyboard", "application", "camera",    "slider",  "website", "line"};
  for (int i = 0; i < 28; ++i) {
    const auto kind = keywordCase<ComponentType>(keywords[i]);
    // Stops at a keyword without a case, since the next lines dereference the optional.
    ASSERT_TRUE(kind) << keywords[i];
    EXPECT_EQ(static_cast<int>(*kind), i);
    EXPECT_EQ(keywordOf(*kind), keywords[i]);
  }
  // A keyword is matched whole and exactly: other capitals, a space at either end, the empty text
  // or one letter too many give no case.
  for (const char* text : {"Video", "VIDEO", "iconView", " video", "video ", "", "screenscanners"})
    EXPECT_EQ(keywordCase<ComponentType>(text), std::nullopt) << text;
  // "none" is a keyword of its own in these enumerations, so it gives a case and not the empty
  // optional of an unknown text.
  EXPECT_EQ(keywordCase<SliderIcon>("none"), SliderIcon::none);
  EXPECT_EQ(keywordCase<SliderDisplayType>("none"), SliderDisplayType::none);
  // The keyword is plain "float"; the case needs its underscore because float is a reserved word
  // in C++.
  EXPECT_EQ(keywordCase<SliderDisplayType>("float"), SliderDisplayType::float_);
  EXPECT_EQ(keywordCase<PageControllerMode>("none"), PageControllerMode::none);
  EXPECT_EQ(keywordCase<DynamicMediaSource>("noSource"), DynamicMediaSource::noSource);
  EXPECT_EQ(keywordCase<CameraAction>("takepicture"), CameraAction::takepicture);
  EXPECT_EQ(keywordCase<SliderDirection>("Horizontal"), std::nullopt);
}

// A value that cannot be read leaves its own field empty and the decode goes on: opacity "half"
// and style "fill" cost the other fields nothing.
TEST(EffectType, EachFieldIsReadOnItsOwn) {
  // Two fields are offered two keys each, and one key wins: "offest" over "offset" (10, not 11)
  // and "hue-rotate" over "huerotate" (90, not 5).
  const auto e = decodeOk<EffectType>(
      R"(<effect type="color" color="ff0000" opacity="half" offest="10" offset="11" hue-rotate="90" huerotate="5"
                 style="fill" x="1" y="0" z="TRUE" radius="4" enable="yes" media_file="a.png"/>)");
  EXPECT_EQ(e.type(), "color");
  EXPECT_EQ(e.color, "ff0000");
  EXPECT_EQ(e.opacity, std::nullopt);
  EXPECT_EQ(e.offset, "10");
  EXPECT_EQ(e.huerotate, 90.0f);
  EXPECT_EQ(e.style, std::nullopt);
  // The text of x, y and z is read twice, as a number and as a flag: "1" is 1.0 and true, "0" is
  // 0.0 and false, while "TRUE" is a flag but no number.
  EXPECT_EQ(e.x, 1.0f);
  EXPECT_EQ(e.x_bool, true);
  EXPECT_EQ(e.y, 0.0f);
  EXPECT_EQ(e.y_bool, false);
  EXPECT_EQ(e.z, std::nullopt);
  EXPECT_EQ(e.z_bool, true);
  EXPECT_EQ(e.radius, 4.0f);
  EXPECT_EQ(e.enable, true);
  EXPECT_EQ(e.media_file, "a.png");

  const auto decimal = decodeOk<EffectType>(R"(<effect type="rotate" x="1.5" style="cover"/>)");
  EXPECT_EQ(decimal.x, 1.5f);
  // Being other than zero does not make a number a flag: 1.5 sets x and leaves x_bool empty.
  EXPECT_EQ(decimal.x_bool, std::nullopt);
  EXPECT_EQ(decimal.style, EffectType::ImageStyle::cover);

  // Without a type nothing else is kept: the color and opacity are readable here, yet the result
  // equals an effect made from "unknown" alone.
  const auto untyped = decodeOk<EffectType>(R"(<effect color="ff0000" opacity="1"/>)");
  EXPECT_EQ(untyped, EffectType("unknown"));
  EXPECT_EQ(untyped.color, std::nullopt);
  // A type that holds an element in place of text counts as missing too, and does not fail the
  // decode.
  EXPECT_EQ(decodeOk<EffectType>(R"(<effect><type><a/></type><color>1</color></effect>)"), EffectType("unknown"));
  EXPECT_EQ(outcome(decodeXml<EffectType>("<effect/>")), "valueNotFound");
}

// Equality takes in the flags but writing leaves them out, so an effect with x="true" would not
// come back equal. The round trip at the end therefore uses one without x, y or z.
TEST(EffectType, EqualityAndWriting) {
  auto a = decodeOk<EffectType>(R"(<effect type="mirror" x="true" y="no"/>)");
  auto b = a;
  EXPECT_EQ(a, b);
  // z was not given, so this turns an empty flag into false; the two must compare as different.
  b.z_bool = false;
  EXPECT_NE(a, b);
  const auto xml = encodeXml(a, "effect");
  EXPECT_EQ(xml.find("<x>"), std::string::npos) << xml;  // the flags are never written
  const auto full = decodeOk<EffectType>(R"(<effect type="border" color="00ff00" size="2" offest="3" hue-rotate="4" style="herodark"/>)");
  // The writer has to use the spellings that the reader prefers, "offest" and "hue-rotate".
  const auto written = encodeXml(full, "effect");
  EXPECT_NE(written.find("<offest>3</offest>"), std::string::npos);
  EXPECT_NE(written.find("<hue-rotate>4</hue-rotate>"), std::string::npos);
  EXPECT_EQ(decodeOk<EffectType>(written), full);
}

// The value is the element's own text with the spaces around it trimmed. Missing text leaves the
// value empty, while a missing name or type reads as "".
TEST(MetaType, NameTypeAndOwnText) {
  const auto withText = decodeOk<MetaType>(R"(<meta name="city">  Berlin </meta>)");
  EXPECT_EQ(withText.value, "Berlin");
  EXPECT_EQ(withText.name, "city");
  EXPECT_EQ(withText.type, "");
  const auto noText = decodeOk<MetaType>(R"(<meta name="epgid" type="string"/>)");
  EXPECT_EQ(noText.value, std::nullopt);
  EXPECT_EQ(noText.type, "string");
  const auto noName = decodeOk<MetaType>(R"(<meta>x</meta>)");
  EXPECT_EQ(noName.name, "");
  // A missing name is accepted, but a name that holds an element is no text and fails the record.
  EXPECT_EQ(outcome(decodeXml<MetaType>(R"(<meta><name><b/></name></meta>)")), "typeMismatch");
  EXPECT_NE(encodeXml(withText, "meta").find("<type></type>"), std::string::npos);

  // Entries are given as value, name, type. Two are named "a", and the earlier one in the list is
  // found, with value "1" and not "3".
  const std::vector<MetaType> list{{"1", "a", ""}, {"2", "b", ""}, {"3", "a", ""}};
  ASSERT_NE(MetaType::first("a", list), nullptr);
  EXPECT_EQ(MetaType::first("a", list)->value, "1");
  // Names are compared with their capitals, and a name not found gives a null pointer, which
  // callers have to check for.
  EXPECT_EQ(MetaType::first("A", list), nullptr);
  EXPECT_EQ(MetaType::first("c", list), nullptr);
}

// A failure inside the nested user fails the whole record, with the same outcome as a missing key
// of its own.
TEST(ModifiedType, BothKeysRequired) {
  const auto m = decodeOk<ModifiedType>(R"(<modified utc="2024-05-01 10:00"><user id="42" name="ann"/></modified>)");
  EXPECT_EQ(m.utc, "2024-05-01 10:00");
  EXPECT_EQ(m.user, (UserType{42, "ann"}));
  EXPECT_EQ(decodeOk<ModifiedType>(encodeXml(m, "modified")), m);
  // The whole id must be a number: "4x2" is a mismatch, not 4.
  EXPECT_EQ(outcome(decodeXml<ModifiedType>(R"(<modified utc="x"><user id="4x2" name="a"/></modified>)")), "typeMismatch");
  EXPECT_EQ(outcome(decodeXml<ModifiedType>(R"(<modified utc="x"><user id="1"/></modified>)")), "keyNotFound");
  EXPECT_EQ(outcome(decodeXml<ModifiedType>(R"(<modified><user id="1" name="a"/></modified>)")), "keyNotFound");
}

// The item is required. The two flags read false when missing, and the headline stays empty when
// it is not given.
TEST(MenuType, PartsAndFailures) {
  const auto only = decodeOk<MenuType>(R"(<menu><item active="false"/></menu>)");
  EXPECT_FALSE(only.isVisible);
  EXPECT_FALSE(only.show_menu);
  EXPECT_EQ(only.item, ItemType{false});
  EXPECT_EQ(only.headline, std::nullopt);
  const auto full = decodeOk<MenuType>(
      R"(<menu isVisible="1" show_menu="yes"><item active="true"/><headline visible="0"/><iconlabel visible="true"/>
         <remote><menubutton action="back"/></remote><background type="Hero"/></menu>)");
  EXPECT_TRUE(full.show_menu);
  EXPECT_EQ(full.headline, HeadlineType{false});
  EXPECT_EQ(full.iconlabel, IconlabelType{true});
  EXPECT_EQ(full.remote->menubutton.action, "back");
  EXPECT_EQ(full.background->type, "Hero");
  EXPECT_EQ(decodeOk<MenuType>(encodeXml(full, "menu")), full);
  // A menu button without an action works the menu levels.
  EXPECT_EQ(decodeOk<MenuType>(R"(<menu><item active="true"/><remote><menubutton kind="x"/></remote></menu>)")
                .remote->menubutton.action,
            "default");

  // Each row breaks one thing: no item, an unreadable flag, an item without its key, a headline
  // without its key, an empty menu button. The last differs from kind="x" above, where an
  // attribute that is not read is enough for the default action.
  const char* failing[] = {
      R"(<menu show_menu="yes"/>)",
      R"(<menu show_menu="sometimes"><item active="true"/></menu>)",
      R"(<menu><item/></menu>)",
      R"(<menu><item active="true"/><headline shown="1"/></menu>)",
      R"(<menu><item active="true"/><remote><menubutton/></remote></menu>)",
  };
  for (const char* xml : failing) EXPECT_NE(outcome(decodeXml<MenuType>(xml)), "ok") << xml;
  // An element that holds nothing is no value: the part is absent.
  EXPECT_EQ(decodeOk<MenuType>(R"(<menu><item active="1"/><headline/></menu>)").headline, std::nullopt);
}

// Missing keys read as empty texts and false, but a key that is there must be readable: "shown" is
// no flag and fails.
TEST(IconType, DefaultsForMissingKeys) {
  const auto icon = decodeOk<IconType>(R"(<icon media_id="7"/>)");
  EXPECT_EQ(icon, (IconType{"7", "", "", false}));
  EXPECT_EQ(outcome(decodeXml<IconType>(R"(<icon visible="shown"/>)")), "typeMismatch");
  const IconType full{"1", "f.png", "orig.png", true};
  EXPECT_EQ(decodeOk<IconType>(encodeXml(full, "icon")), full);
}

TEST(SettingType, EveryKeyRequired) {
  const auto s = decodeOk<SettingType>(R"(<setting type="display"><resolution width="1080" height="1920" mediatype="video"/></setting>)");
  EXPECT_EQ(s.resolution.width, 1080.0f);
  EXPECT_EQ(s.resolution.height, 1920.0f);
  EXPECT_EQ(decodeOk<SettingType>(encodeXml(s, "setting")), s);
  // In turn: no type, no resolution, no mediatype, and a width that is no number.
  for (const char* xml : {R"(<setting><resolution width="1" height="1" mediatype="m"/></setting>)",
                          R"(<setting type="t"/>)", R"(<setting type="t"><resolution width="1" height="1"/></setting>)",
                          R"(<setting type="t"><resolution width="wide" height="1" mediatype="m"/></setting>)"})
    EXPECT_NE(outcome(decodeXml<SettingType>(xml)), "ok") << xml;
}

// Stands in for a playlist node with the members the walk up the tree needs. The parent is held
// weakly, so whoever builds a tree must keep the ancestors alive while it is walked.
struct FakeNode {
  std::weak_ptr<FakeNode> parent;
  std::optional<PlaylistLevel> type;
  std::optional<std::vector<SettingType>> settings;
};

// The tree is root, channel, program, slide, each level but the slide with a resolution of its
// own, so the result tells which node it came from. The program has two settings, and the first
// one counts.
TEST(SettingType, ReferenceResolutionWalk) {
  auto setting = [](float w, float h) { return SettingType{"t", {w, h, "m"}}; };
  auto root = std::make_shared<FakeNode>(FakeNode{{}, PlaylistLevel::root, std::vector{setting(640, 480)}});
  auto channel = std::make_shared<FakeNode>(FakeNode{root, PlaylistLevel::channel, std::vector{setting(800, 600)}});
  auto program = std::make_shared<FakeNode>(
      FakeNode{channel, PlaylistLevel::program, std::vector{setting(1080, 1920), setting(1920, 1080)}});
  auto slide = std::make_shared<FakeNode>(FakeNode{program, PlaylistLevel::slide, std::nullopt});
  EXPECT_EQ(referenceResolution(slide.get()), (ReferenceResolution{1080, 1920}));
  // A program without settings ends the search with 1920 by 1080; the channel's 800 by 600 must
  // not leak in.
  program->settings.reset();
  EXPECT_EQ(referenceResolution(slide.get()), (ReferenceResolution{1920, 1080}));  // channel and root not consulted
  // Without a program the walk ends at the top: text takes the root's entry, VAST none.
  auto orphan = std::make_shared<FakeNode>(FakeNode{channel, PlaylistLevel::slide, std::nullopt});
  EXPECT_EQ(referenceResolution(orphan.get()), (ReferenceResolution{640, 480}));
  // The flag turns off the root's entry, so the same walk now finds nothing.
  EXPECT_EQ(referenceResolutionEntry(orphan.get(), true), std::nullopt);
  // The ratio does not take the root's entry either: that would be 640 / 480, about 1.33, and not
  // 16 / 9.
  EXPECT_DOUBLE_EQ(referenceAspectRatio(orphan.get()), 16.0 / 9.0);
  // The nodes are read anew at each call, so the changed program counts at once: 1000 / 500 is 2.
  program->settings = std::vector{setting(1000, 500)};
  EXPECT_DOUBLE_EQ(referenceAspectRatio(slide.get()), 2.0);
}

// Fonts leave missing keys empty, an alignment needs both of its keys, and a program without an id
// gets an empty one.
TEST(FontAlignColumnsProgram, Decoding) {
  const auto font = decodeOk<FontType>(R"(<font size="24.5"/>)");
  EXPECT_EQ(font.size, 24.5);
  EXPECT_EQ(font.name, std::nullopt);
  EXPECT_EQ(font.weight, std::nullopt);
  EXPECT_EQ(outcome(decodeXml<FontType>(R"(<font weight="bold"/>)")), "typeMismatch");
  const auto rich = decodeOk<FontType>(R"(<font name="Inter" bold="1" weight="700" minlines="2" wordspacing="0.5"/>)");
  EXPECT_EQ(decodeOk<FontType>(encodeXml(rich, "font")), rich);

  EXPECT_EQ(decodeOk<AlignType>(R"(<align horizontal="left" vertical="top"/>)"), (AlignType{"left", "top"}));
  EXPECT_EQ(outcome(decodeXml<AlignType>(R"(<align horizontal="left"/>)")), "keyNotFound");

  EXPECT_EQ(decodeOk<Column>(R"(<column title="Name">name</column>)"), (Column{"Name", ColumnValue::name}));
  // The title may be an attribute or a child element; the column's own text beside it is still
  // read as the value.
  EXPECT_EQ(decodeOk<Column>(R"(<column><title>T</title>duration</column>)"), (Column{"T", ColumnValue::duration}));
  // The three failures differ: an unknown keyword (capitals count), no text at all, and no title.
  EXPECT_EQ(outcome(decodeXml<Column>(R"(<column title="Name">Name</column>)")), "typeMismatch");
  EXPECT_EQ(outcome(decodeXml<Column>(R"(<column title="Name"/>)")), "valueNotFound");
  EXPECT_EQ(outcome(decodeXml<Column>(R"(<column>name</column>)")), "keyNotFound");
  const Column column{"Preview", ColumnValue::preview};
  EXPECT_EQ(decodeOk<Column>(encodeXml(column, "column")), column);

  EXPECT_EQ(decodeOk<ProgramType>(R"(<program other="1"/>)").id, "");
  EXPECT_EQ(decodeOk<ProgramType>(R"(<program><id>p1</id></program>)").id, "p1");
}

// The parts differ in how they fail: a remote lacking a key is dropped and the rest kept, while a
// program with an unreadable id fails the whole source.
TEST(DataSourceType, KindsAndParts) {
  // The attribute that is not read gives the element something to hold; type then falls back to
  // playlist.
  const auto empty = decodeOk<DataSourceType>(R"(<datasource unused="1"/>)");
  EXPECT_EQ(empty.type, DataSourceType::SourceType::playlist);
  EXPECT_EQ(empty.datatype, "");
  EXPECT_EQ(empty.channel, std::nullopt);
  EXPECT_EQ(empty.program, std::nullopt);
  EXPECT_EQ(empty.remote, std::nullopt);

  const auto full = decodeOk<DataSourceType>(
      R"(<datasource type="remote" datatype="programs"><channel id="c1"/><program id=""/><remote host="{{ip}}" playlist="main"/></datasource>)");
  EXPECT_EQ(full.type, DataSourceType::SourceType::remote);
  EXPECT_EQ(full.datatype, "programs");
  EXPECT_EQ(full.channel->id, "c1");
  EXPECT_EQ(full.program->id, "");
  EXPECT_EQ(full.remote->host, "{{ip}}");
  EXPECT_EQ(decodeOk<DataSourceType>(encodeXml(full, "datasource")), full);

  const auto halfRemote = decodeOk<DataSourceType>(R"(<datasource type="remote"><remote host="h"/></datasource>)");
  EXPECT_EQ(halfRemote.remote, std::nullopt);
  EXPECT_EQ(halfRemote.type, DataSourceType::SourceType::remote);
  EXPECT_EQ(outcome(decodeXml<DataSourceType>(R"(<datasource type="Remote"/>)")), "typeMismatch");
  // An empty program element is an absent program, unlike the one with id="" above, which is
  // present with an empty id.
  EXPECT_EQ(decodeOk<DataSourceType>(R"(<datasource><program/></datasource>)").program, std::nullopt);
  EXPECT_EQ(outcome(decodeXml<DataSourceType>(R"(<datasource><program><id><x/></id></program></datasource>)")), "typeMismatch");
}

}  // namespace
}  // namespace oblanto
