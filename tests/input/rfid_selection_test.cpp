/*
 * Follows a presented tag from the content's RFID list to the text on screen. Selecting a tag
 * copies the value of the first matching row into the content's mustacheData, and the text
 * rendered from the template changes with it; a reset takes the value back.
 */
#include <gtest/gtest.h>

#include "playback/slide_view_model.h"
#include "support/component_fixture.h"
#include "support/element_slide.h"
#include "widgets/text/text_view_model.h"

namespace oblanto {
namespace {

// A text whose template shows the row a presented tag selects from the content's RFID list.
class RFIDSelectionTest : public testing::ComponentFixture {
 protected:
  std::shared_ptr<ContentType> taggedText() {
    auto c = testing::element("t", ComponentType::text);
    c->data->setText("Row: {{RFID_URL}}");
    // The rows hold a tag, a variable and a value. E2801160 stands in two rows to show which one
    // wins, and OTHER is a variable that mustacheData does not have.
    c->editRFIDList().rfids = {RFIDEntry("RFID", "RFID_URL", "RFID_URL"),
                               RFIDEntry("E2801160", "RFID_URL", "first row"),
                               RFIDEntry("E2801160", "RFID_URL", "second row"), RFIDEntry("AA", "OTHER", "other")};
    c->editRFIDList().mustacheData["RFID_URL"] = "";
    return c;
  }
};

TEST_F(RFIDSelectionTest, TagSelectsTheFirstRowAndTheTextShowsIt) {
  testing::ElementSlide slide("10", dir_.path());
  auto content = taggedText();
  slide.add(content);
  SlideViewModel model(&slide, Timeline::main, *control_);
  model.shown();
  timers_.runDue();
  // A failed inner cast gives null, and casting null gives null again, so the one check below
  // covers both.
  auto* text = dynamic_cast<TextViewModel*>(dynamic_cast<ComponentViewModel*>(model.componentModels().at(0)));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text(), "Row: ");
  EXPECT_FALSE(text->selectRFIDEntry("e2801160")) << "case counts";
  EXPECT_FALSE(text->selectRFIDEntry("E28 01160"));
  EXPECT_TRUE(text->selectRFIDEntry("E2801160"));
  EXPECT_EQ(content->rfidList().mustacheData.at("RFID_URL"), "first row");
  EXPECT_EQ(text->text(), "Row: first row");
  text->resetRFIDData();
  EXPECT_EQ(content->rfidList().mustacheData.at("RFID_URL"), "");
  EXPECT_EQ(content->rfidList().mustacheData.count("OTHER"), 0u) << "reset adds no variable";
}

}  // namespace
}  // namespace oblanto
