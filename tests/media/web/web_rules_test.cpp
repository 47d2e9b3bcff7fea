/*
 * Checks the rules for web pages that are plain functions of their input, so no engine, window or
 * fixture is needed. They turn content text into an address, build the user agent and volume text,
 * sort engine error codes, parse the messages a page posts and compute where a page, its menu bar
 * and its pop-up lie. Most tests walk a table and print the failing input. The message tests read
 * the variant that parsePageMessage returns, first by its kind and then field by field.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "media/web/model/page_message.h"
#include "media/web/model/web_address.h"
#include "media/web/model/web_error_kind.h"
#include "media/web/model/website_layout.h"

namespace oblanto {
namespace {

TEST(WebAddress, ContentTextBecomesTheLoadedAddress) {
  // Kept without a leading separator, because the expected addresses join it with "?" or, where
  // the video part already holds a question mark, with "&".
  const std::string embed =
      "autoplay=1&controls=0&fullscreen=1&showinfo=0&modestbranding=1&disablekb=1&rel=0&fs=0&iv_load_policy=3";
  struct Case {
    std::string text, address;
  };
  for (const auto& c : {
           Case{"example.com/a page", "https://example.com/a%20page"},
           Case{" \thttp://example.com/x \t", "http://example.com/x"},
           Case{"https://example.com", "https://example.com"},
           // The scheme test is case-sensitive.
           Case{"HTTP://example.com", "https://HTTP://example.com"},
           // Line breaks are not trimmed.
           Case{"\nexample.com", "https://\nexample.com"},
           Case{"https://www.youtube.com/watch?v=abc123", "https://www.youtube.com/embed/abc123?" + embed},
           Case{"https://www.youtube.com/watch?v=abc123&t=30", "https://www.youtube.com/embed/abc123&t=30?" + embed},
           Case{"https://www.youtube.com/watch?v=abc?x=1", "https://www.youtube.com/embed/abc?x=1&" + embed},
           Case{"www.youtube.com/watch?v=abc", "https://www.youtube.com/embed/abc?" + embed},
           Case{"http://www.youtube.com/watch?v=abc", "http://www.youtube.com/watch?v=abc"},
           Case{"https://youtube.com/watch?v=abc", "https://youtube.com/watch?v=abc"},
       }) {
    EXPECT_EQ(websiteAddress(c.text), c.address) << c.text;
  }
}

TEST(WebAddress, UserAgentNamesThePlayerOrTheBrowserMetadata) {
  const std::string lead = "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) ";
  EXPECT_EQ(webUserAgent(std::nullopt, "3.2.1"), lead + "Version/17.6 Safari/605.1.15 Oblanto/3.2.1");
  // Empty metadata counts as missing, so the player is named. Metadata that is set replaces the
  // whole tail, version part included.
  EXPECT_EQ(webUserAgent(std::string(), "3.2.1"), lead + "Version/17.6 Safari/605.1.15 Oblanto/3.2.1");
  EXPECT_EQ(webUserAgent(std::string("Kiosk/1"), "3.2.1"), lead + "Kiosk/1");
  EXPECT_EQ(webUserAgent(std::nullopt, ""), lead + "Version/17.6 Safari/605.1.15 Oblanto/");
}

TEST(WebAddress, VolumeIsWrittenAsTheShortestDecimal) {
  EXPECT_EQ(volumeLiteral(0.5f), "0.5");
  EXPECT_EQ(volumeLiteral(1.0f), "1.0");
  EXPECT_EQ(volumeLiteral(0.0f), "0.0");
  // The float must not be widened to double first: 0.1f would then be written as
  // 0.10000000149011612. Whole numbers keep their ".0".
  EXPECT_EQ(volumeLiteral(0.1f), "0.1");
  EXPECT_EQ(volumeLiteral(0.333f), "0.333");
}

TEST(WebErrorKind, EngineCodesMapToTheReportedCases) {
  struct Case {
    int code;
    WebErrorKind kind;
  };
  // Codes without a case of their own fall to failed, as -999 shows.
  for (const auto& c :
       {Case{-3, WebErrorKind::cancelled}, Case{-20, WebErrorKind::policyInterrupted},
        Case{-27, WebErrorKind::policyInterrupted}, Case{-7, WebErrorKind::failed}, Case{-102, WebErrorKind::failed},
        Case{-105, WebErrorKind::failed}, Case{-202, WebErrorKind::failed}, Case{-999, WebErrorKind::failed}}) {
    EXPECT_EQ(webErrorKind(c.code), c.kind) << c.code;
  }
  // The kind picks the opening words; the engine's text and the code follow in the same form for
  // both.
  EXPECT_EQ(webErrorReport(WebErrorKind::failed, "net::ERR_CONNECTION_REFUSED", -102),
            "Website has failed to load: net::ERR_CONNECTION_REFUSED (code:-102)");
  EXPECT_EQ(webErrorReport(WebErrorKind::policyInterrupted, "blocked", -20),
            "Website received error: blocked (code:-20)");
}

std::string kindOf(const PageMessage& m) {
  return std::visit(
      [](const auto& v) -> std::string {
        using M = std::decay_t<decltype(v)>;
        // M has reference and const stripped by decay_t; without that no comparison would match
        // and every message would read "unknown".
        if constexpr (std::is_same_v<M, FlingoSelectionMessage>) return "selection";
        if constexpr (std::is_same_v<M, FlingoMessage>) return "flingo";
        if constexpr (std::is_same_v<M, ClearFlingoMessage>) return "clear";
        if constexpr (std::is_same_v<M, TextfieldClickMessage>) return "textfield";
        // The only kind whose content shows in the result, so that the tables can tell both forms
        // of next apart.
        if constexpr (std::is_same_v<M, NextMessage>) return v.manual ? "next manual" : "next automatic";
        if constexpr (std::is_same_v<M, MalformedMessage>) return "malformed";
        return "unknown";
      },
      m);
}

TEST(PageMessage, BodiesAreSortedByKindAndPartCount) {
  struct Case {
    std::string body, kind;
  };
  for (const auto& c : {
           Case{"flingoSelection#10.0.0.2#left", "selection"},
           Case{"flingoSelection#10.0.0.2", "malformed"},
           Case{"flingoSelection#10.0.0.2#left#x", "malformed"},
           Case{"flingo#image#http://a/b.png##", "flingo"},
           Case{"flingo#image#http://a/b.png#", "malformed"},
           Case{"flingo#image#http://a/b.png###", "malformed"},
           Case{"clearFlingo#", "clear"},
           Case{"clearFlingo", "malformed"},
           Case{"clearFlingo#a#b", "malformed"},
           Case{"textfieldClick", "textfield"},
           Case{"textfieldClick ", "unknown"},
           Case{"next", "next manual"},
           Case{"next#false", "next automatic"},
           Case{"next#true", "next manual"},
           Case{"next#false#x", "next manual"},
           Case{"nextSlide", "next manual"},
           Case{"hello", "unknown"},
           Case{"", "unknown"},
       }) {
    EXPECT_EQ(kindOf(parsePageMessage(c.body)), c.kind) << c.body;
  }
}

TEST(PageMessage, HandOverKindsByTheirExactName) {
  for (const auto& [name, type] : std::vector<std::pair<std::string, FlingoType>>{
           {"website", FlingoType::website},
           {"image", FlingoType::image},
           {"video", FlingoType::video},
           {"document", FlingoType::document},
           {"camera", FlingoType::camera},
           {"line", FlingoType::line},
           {"Camera", FlingoType::website},
           {"lines", FlingoType::website},
           {"", FlingoType::website},
       }) {
    // The name is set into a complete five-part body. If the parser returned another kind,
    // std::get would throw and fail the test.
    EXPECT_EQ(std::get<FlingoMessage>(parsePageMessage("flingo#" + name + "#http://a/##10.0.0.2")).type, type) << name;
  }
}

TEST(PageMessage, HandOverPartsAreDecoded) {
  // The line break inside the base64 text is skipped, so aGVs and bG8= still decode to "hello".
  auto m = std::get<FlingoMessage>(parsePageMessage("flingo#video#http://a/v.mp4#aGVs\nbG8=#10.0.0.9"));
  EXPECT_EQ(m.type, FlingoType::video);
  EXPECT_EQ(m.url, "http://a/v.mp4");
  EXPECT_EQ(m.data, "hello");
  EXPECT_EQ(m.target, "10.0.0.9");
  // Nothing here is usable: gif is no known type, the url is empty and *** holds no base64
  // characters. The message still counts as well formed, with website as its type.
  m = std::get<FlingoMessage>(parsePageMessage("flingo#gif##***#"));
  EXPECT_EQ(m.type, FlingoType::website);
  // urlText keeps the text as sent, even when empty, while url is then absent.
  EXPECT_EQ(m.urlText, "");
  EXPECT_FALSE(m.url);
  EXPECT_FALSE(m.data);
  EXPECT_EQ(m.target, "");
  // The empty part after "#" gives no address rather than an empty one.
  EXPECT_FALSE(std::get<ClearFlingoMessage>(parsePageMessage("clearFlingo#")).address);
  EXPECT_EQ(std::get<ClearFlingoMessage>(parsePageMessage("clearFlingo#10.0.0.3")).address, "10.0.0.3");
  const auto s = std::get<FlingoSelectionMessage>(parsePageMessage("flingoSelection#10.0.0.4#top"));
  EXPECT_EQ(s.address, "10.0.0.4");
  EXPECT_EQ(s.container, "top");
}

TEST(WebsiteLayout, PageIsScaledToTheFrameUnderTheBar) {
  // No media size, no crop, no bar: the page fills the frame.
  auto l = websiteLayout(960, 540, std::nullopt, std::nullopt, std::nullopt, false);
  EXPECT_EQ(l.pageWidth, 960);
  EXPECT_EQ(l.scaleX, 1);
  EXPECT_EQ(l.scaleY, 1);
  EXPECT_EQ(l.offsetY, 0);
  EXPECT_FALSE(l.menuBar);
  // 1920 x 1080 into 960 x 540: equal factors are kept apart by 1e-8.
  l = websiteLayout(960, 540, 1920.f, 1080.f, std::nullopt, false);
  // Both factors are 0.5 (960 / 1920 and 540 / 1080), and only the horizontal one is moved.
  EXPECT_DOUBLE_EQ(l.scaleX, 0.5 + 1e-8);
  EXPECT_DOUBLE_EQ(l.scaleY, 0.5);
  // Different factors stay as they are.
  l = websiteLayout(960, 1080, 1920.f, 1080.f, std::nullopt, false);
  // 960 / 1920 is 0.5 and 1080 / 1080 is 1.
  EXPECT_DOUBLE_EQ(l.scaleX, 0.5);
  EXPECT_DOUBLE_EQ(l.scaleY, 1);
  // The bar: 5.5 % of the height at the top, the page pushed down by as much.
  l = websiteLayout(1000, 1000, std::nullopt, std::nullopt, std::nullopt, true);
  // Asserted rather than expected, because the optional is dereferenced below.
  ASSERT_TRUE(l.menuBar);
  EXPECT_DOUBLE_EQ(l.offsetY, 55);
  EXPECT_EQ(*l.menuBar, (LayoutRect{0, 0, 1000, 55}));
  // A crop showing the left half: the bar is half as wide and starts at the crop origin.
  l = websiteLayout(1000, 1000, std::nullopt, std::nullopt, CropEffect{2000, 2000, 1000, 2000, 400, 200}, true);
  ASSERT_TRUE(l.menuBar);
  // The crop is given for a size of 2000 and the frame is 1000, so lengths halve: the width of
  // 1000 becomes 500 and the origin of 400, 200 becomes 200, 100. The bar's height still follows
  // the whole frame, hence 55 again.
  EXPECT_DOUBLE_EQ(l.menuBar->width, 500);
  EXPECT_DOUBLE_EQ(l.menuBar->x, 200);
  EXPECT_DOUBLE_EQ(l.menuBar->y, 100);
  EXPECT_DOUBLE_EQ(l.offsetY, 55);
}

TEST(WebsiteLayout, PopupCoversNinetyPercentOfTheVisiblePart) {
  auto p = popupLayout(1920, 1080, std::nullopt);
  // A margin of 5 % on each side: 96 of 1920 and 54 of 1080, leaving 1728 x 972.
  EXPECT_EQ(p.child, (LayoutRect{96, 54, 1728, 972}));
  EXPECT_DOUBLE_EQ(p.buttonSize, 0.055 * 972);
  const double s = p.buttonSize;
  // Each button is centred on a right-hand corner of the pop-up, so half of it reaches past the
  // edge: the corner lies at 96 + 1728 = 1824 and the button starts s / 2 before it.
  EXPECT_EQ(p.topButton, (LayoutRect{96 + 1728 - s / 2, 54 - s / 2, s, s}));
  EXPECT_EQ(p.bottomButton, (LayoutRect{96 + 1728 - s / 2, 54 + 972 - s / 2, s, s}));
  // In the visible crop area, not the middle of the whole page; a zero crop size is the page's.
  p = popupLayout(1920, 1080, CropEffect{1920, 1080, 960, 0, 960, 0});
  // The visible part starts at 960 and is 960 wide, so the margin is 48 and the width 864. The
  // crop height of 0 is read as 1080, which gives 54 and 972.
  EXPECT_EQ(p.child, (LayoutRect{960 + 48, 54, 864, 972}));
  // Crop lengths in another unit than the page's.
  p = popupLayout(1920, 1080, CropEffect{960, 540, 480, 540, 480, 0}, 2.0);
  // The last argument scales the crop: 480 x 2 is 960 for both origin and width, so the result
  // equals the one before.
  EXPECT_EQ(p.child, (LayoutRect{960 + 48, 54, 864, 972}));
}

}  // namespace
}  // namespace oblanto
