// One hand-written content element per component kind decodes with the values it was written with.
#include <gtest/gtest.h>

#include <functional>

#include "decode_support.h"
#include "playlist/model/content/content_type.h"
#include "playlist/model/reading/keyed_writer.h"

namespace oblanto {
namespace {

// The kind also selects the fixture, whose file is named after the kind's keyword. The check runs
// on the element read from that file and, for most kinds, again on the element after it was
// written and reread, so it may only expect values that survive both.
struct Row {
  ComponentType kind;
  std::function<void(const DataType&)> check;
};

// Run for every kind, also for those that have no page controller or media source of their own.
// The mode follows from the presence of a page controller, dots with one and none without, and the
// media source always has a value.
void expectDefaultsOfOtherKinds(const DataType& d) {
  EXPECT_EQ(d.pagecontrollermode, d.pagecontroller ? PageControllerMode::dots : PageControllerMode::none);
  EXPECT_TRUE(d.dynamicmediasource.has_value());
}

TEST(ComponentKindFixtures, EveryKindDecodes) {
  using K = ComponentType;
  const Row rows[] = {
      {K::image, [](const DataType& d) { EXPECT_EQ(d.mediaFile(), "photo.jpg"); }},
      {K::iconview,
       [](const DataType& d) {
         EXPECT_EQ(d.scrolling(), "horizontal");
         EXPECT_EQ(d.displaytype(), "grid");
         EXPECT_EQ(d.rowheight(), 120.5);
         // ASSERT leaves only this lambda, not the test: the steps after the call still run for
         // the same row. It is needed here because the next lines read through the data source.
         ASSERT_TRUE(d.datasource());
         EXPECT_EQ(d.datasource()->type, DataSourceType::SourceType::playlist);
         EXPECT_EQ(d.datasource()->datatype, "programs");
         EXPECT_EQ(d.datasource()->channel->id, "ch1");
         // The icon is read as a record with its own fields, and sliderIcon below stays empty. The
         // slider row shows the reverse, where the same key is an attribute.
         EXPECT_EQ(d.icon(), (IconType{"m1", "icon.png", "Icon.png", true}));
         EXPECT_EQ(d.iconlabel, IconlabelType{false});
         EXPECT_EQ(d.headline, HeadlineType{true});
         EXPECT_EQ(d.sliderIcon, std::nullopt);
       }},
      {K::listview,
       [](const DataType& d) {
         ASSERT_TRUE(d.columns());
         // The columns are compared as a whole vector, so their order in the fixture counts as
         // well as their titles and values.
         EXPECT_EQ(*d.columns(), (std::vector<Column>{{"Preview", ColumnValue::preview},
                                                      {"Title", ColumnValue::name},
                                                      {"Length", ColumnValue::duration}}));
         EXPECT_EQ(d.rowheight(), 48.0);
         ASSERT_TRUE(d.datasource() && d.datasource()->remote);
         EXPECT_EQ(d.datasource()->type, DataSourceType::SourceType::remote);
         // The placeholder in double braces is kept as text; decoding does not fill it in.
         EXPECT_EQ(d.datasource()->remote->host, "{{peer}}");
         EXPECT_EQ(d.datasource()->remote->playlist, "main");
       }},
      {K::menubar,
       [](const DataType& d) {
         EXPECT_EQ(d.scrolling(), "vertical");
         EXPECT_EQ(d.headline, HeadlineType{false});
         EXPECT_EQ(d.columns(), std::nullopt);
       }},
      {K::shape, [](const DataType& d) { EXPECT_EQ(d.color(), "ff0000"); }},
      {K::video,
       [](const DataType& d) {
         EXPECT_EQ(d.mediaFile(), "clip.mp4");
         // Volume and speed are compared as float literals because 0.8 has no exact binary form:
         // the float 0.8f and the double 0.8 are different numbers. The row height of the views
         // above is a double and is compared with one.
         EXPECT_EQ(d.volume(), 0.8f);
         EXPECT_EQ(d.speed(), 1.5f);
         EXPECT_EQ(d.subtitle, true);
         EXPECT_EQ(d.cutbeginning(), 2.5f);
         EXPECT_EQ(d.startpaused, false);
         EXPECT_FALSE(d.controls);
       }},
      {K::htmltext,
       [](const DataType& d) {
         EXPECT_EQ(d.text(), "<b>Hello</b> world");
         EXPECT_EQ(d.valign(), "middle");
         EXPECT_EQ(d.padding(), 0.05);
       }},
      {K::ticker,
       [](const DataType& d) {
         EXPECT_EQ(d.url(), "https://feeds.example.invalid/news.rss");
         EXPECT_EQ(d.separator(), "+++");
         EXPECT_EQ(d.feedimagesvisible, true);
         ASSERT_TRUE(d.animation());
         EXPECT_EQ(d.animation()->type, animationType::scroll);
         EXPECT_EQ(d.animation()->speed, 12.0f);
       }},
      {K::document,
       [](const DataType& d) {
         EXPECT_EQ(d.mediaFile(), "brochure.pdf");
         EXPECT_EQ(d.pages(), "1-3");
         EXPECT_EQ(d.speed(), 8.0f);
         EXPECT_EQ(d.mediaPages(), 12);
       }},
      {K::stream,
       [](const DataType& d) {
         EXPECT_EQ(d.url(), "udp://@239.0.0.1:1234");
         EXPECT_EQ(d.subtitle, false);
       }},
      {K::audio,
       [](const DataType& d) {
         EXPECT_EQ(d.mediaFile(), "song.mp3");
         EXPECT_EQ(d.volume(), 0.5f);
         EXPECT_EQ(d.mediaFolder(), "music");
         EXPECT_EQ(d.dynamicmediasource, DynamicMediaSource::folder);
         ASSERT_TRUE(d.audiochannel());
         ASSERT_EQ(d.audiochannel()->channel.size(), 2u);
         // The entries are sorted by output, so input 1 on output 2 stands before input 0 on
         // output 3 whatever their order in the fixture.
         EXPECT_EQ(d.audiochannel()->channel[0], (AudioChannelType{1, 2}));
         EXPECT_EQ(d.audiochannel()->channel[1], (AudioChannelType{0, 3}));
       }},
      {K::audiostream,
       [](const DataType& d) {
         EXPECT_EQ(d.audiosource(), "folder");
         EXPECT_EQ(d.startpaused, true);
       }},
      {K::admanager,
       [](const DataType& d) {
         EXPECT_EQ(d.contentfit(), "cover");
         EXPECT_EQ(d.cacheActive, true);
       }},
      {K::vast,
       [](const DataType& d) {
         EXPECT_EQ(d.url(), "https://ads.example.invalid/vast.xml");
         EXPECT_EQ(d.continuous, true);
         EXPECT_EQ(d.cacheActive, false);
       }},
      {K::viooh, [](const DataType& d) { EXPECT_EQ(d.continuous, false); }},
      {K::dynamic,
       [](const DataType& d) {
         EXPECT_TRUE(d.controls);
         EXPECT_EQ(d.dynamicmediasource, DynamicMediaSource::url);
         EXPECT_EQ(d.itemduration(), 7.5f);
         EXPECT_EQ(d.playorder(), "random");
         EXPECT_TRUE(d.pagecontroller);
         // This is the row that takes the dots branch of the shared defaults check, through the
         // page controller expected just above.
         EXPECT_EQ(d.pagecontrollermode, PageControllerMode::dots);
         ASSERT_TRUE(d.transition());
         EXPECT_EQ(d.transition()->type, animationType::fade);
         EXPECT_EQ(d.transition()->easing, TimingType::easeInOut);
         EXPECT_EQ(d.transition()->duration, 0.5f);
       }},
      {K::playlist, [](const DataType& d) { EXPECT_EQ(d.dynamicmediasource, DynamicMediaSource::folder); }},
      {K::text,
       [](const DataType& d) {
         EXPECT_EQ(d.text(), "Welcome");
         ASSERT_TRUE(d.font());
         EXPECT_EQ(d.font()->name, "Inter");
         EXPECT_EQ(d.font()->bold, true);
         EXPECT_EQ(d.font()->size, 48.0);
         EXPECT_EQ(d.font()->weight, 600);
         EXPECT_EQ(d.font()->maxlines, 2);
         EXPECT_EQ(d.align(), (AlignType{"left", "top"}));
       }},
      {K::qrcode,
       [](const DataType& d) {
         EXPECT_EQ(d.text(), "https://example.invalid/");
         EXPECT_EQ(d.correctLevel(), "H");
       }},
      {K::screenscanner, [](const DataType& d) { EXPECT_EQ(d.scaninterval(), 0.25f); }},
      {K::clock, [](const DataType& d) { EXPECT_EQ(d.language(), "de"); }},
      {K::weather, [](const DataType& d) { EXPECT_EQ(d.language(), "en"); }},
      {K::keyboard, [](const DataType& d) { EXPECT_EQ(d.keyboardActive, true); }},
      {K::application,
       [](const DataType& d) {
         EXPECT_EQ(d.launchPath(), "/usr/bin/app");
         EXPECT_EQ(d.launchArgs(), "--kiosk");
         EXPECT_EQ(d.hide_mediabrowser, true);
       }},
      {K::camera,
       [](const DataType& d) {
         EXPECT_EQ(d.action, CameraAction::scancode);
         EXPECT_EQ(d.contentfillmode(), "fit");
       }},
      {K::slider,
       [](const DataType& d) {
         EXPECT_EQ(d.sliderIcon, SliderIcon::brightness);
         EXPECT_EQ(d.icon(), std::nullopt);  // an attribute is no icon record
         EXPECT_EQ(d.direction, SliderDirection::horizontal);
         EXPECT_EQ(d.displayType, SliderDisplayType::degree);
         EXPECT_EQ(d.displayMin(), -90.0);
         EXPECT_EQ(d.inputMax(), 1.0);
         EXPECT_EQ(d.valueGetter(), "get");
         EXPECT_EQ(d.valueSetter(), "set");
       }},
      {K::website,
       [](const DataType& d) {
         EXPECT_EQ(d.url(), "https://example.invalid/");
         EXPECT_EQ(d.mediaWidth(), 1920.0f);
         EXPECT_EQ(d.menubar, false);
         EXPECT_EQ(d.username(), "kiosk");
         EXPECT_EQ(d.password(), "secret");
         EXPECT_EQ(d.mobileagent(), "Mozilla/5.0");
       }},
      {K::line, [](const DataType& d) { EXPECT_EQ(d.color(), "ffffff"); }},
  };
  // Adding a kind means a new row, a fixture file named after its keyword, and this number raised.
  // It also catches a row lost by accident, which the loop would not notice.
  ASSERT_EQ(std::size(rows), 28u);
  for (const auto& row : rows) {
    const std::string name(keywordOf(row.kind));
    SCOPED_TRACE(name);
    // For K::image this reads playlist/content/image.xml below the fixtures folder.
    const auto decoded = decodeXmlFile<ContentType>(std::string(OBLANTO_FIXTURES_DIR) + "/playlist/content/" + name + ".xml");
    // Here ASSERT stands in the test body itself, so a fixture that cannot be decoded ends the
    // whole test and the rows after it are not tried.
    ASSERT_TRUE(decoded.ok()) << decoded.description();
    const ContentType& content = decoded.value();
    // The fixtures follow one pattern for everything outside the data: for image the id is
    // c-image, the name image and the reference ref-image, with the same position and playback
    // mode in each. A new fixture has to keep to it.
    EXPECT_EQ(content.id, "c-" + name);
    EXPECT_EQ(content.params->name, name);
    EXPECT_EQ(content.params->customerref, "ref-" + name);
    EXPECT_EQ(content.params->position, (PositionType{"relative", 0.1f, 0.2f, 0, 0.5f, 0.25f}));
    EXPECT_EQ(content.params->time.mode, PlaybackType::next);
    EXPECT_EQ(content.data->type, row.kind);
    expectDefaultsOfOtherKinds(*content.data);
    row.check(*content.data);
    // Writing the element and reading it back keeps its configuration, except where the written
    // form is not the read form: the slider icon goes out as "sliderIcon" (read from "icon"), the
    // audio outputs go out as stored while the entries are sorted, and the password never goes out.
    if (row.kind == K::slider || row.kind == K::audio || row.kind == K::website) continue;
    // Only what the writer puts out can be found again here, so a value that is read but not
    // written makes the row's check fail on the second call, below the same trace.
    const auto again = decodeXml<ContentType>(encodeXml(content, "content"));
    ASSERT_TRUE(again.ok()) << again.description();
    EXPECT_EQ(again.value().data->type, row.kind);
    row.check(*again.value().data);
  }
}

}  // namespace
}  // namespace oblanto
