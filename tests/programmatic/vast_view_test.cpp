#include <gtest/gtest.h>

#include <QDateTime>
#include <QImage>

#include "programmatic/vast_view_model.h"
#include "support/qml_view_shot.h"
#include "vast_fixture.h"

namespace oblanto {
namespace {

using testing::inlineDocument;
using testing::linearCreative;
using testing::spinUntil;
using testing::wrapperDocument;

constexpr int kWidth = 320;
constexpr int kHeight = 180;

double nowSeconds() { return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0; }

// A block of the frame-numbered clip: red or green, never the black of an empty view.
bool isClipColour(QRgb c) { return (qRed(c) > 180 && qGreen(c) < 80) || (qGreen(c) > 180 && qRed(c) < 80); }

// A VAST component shown by its view in a window of its own under the private X server,
// against nginx: a wrapper, an in-line ad with one 20 s creative of the frame-numbered clip.
class VastView : public testing::VastFixture {
 protected:
  void SetUp() override {
    testing::makeClip(nginx_.www() / "media" / "ad.mp4", 20);
    const std::string b = base();
    nginx_.write("inline.xml", inlineDocument(b, "inline", linearCreative(b, "inline", b + "/media/ad.mp4")));
    nginx_.write("wrapper.xml", wrapperDocument(b, "wrapper", b + "/inline.xml"));
  }

  // Shows the model (played, as a shown slide plays it, or only given a view, as a slide prepared
  // ahead is); every first picture of a creative is noted with its time and the impressions the
  // server had by then.
  void show(const std::shared_ptr<VastViewModel>& model, bool played = true) {
    model_ = model;
    QObject::connect(model.get(), &VastViewModel::creativeShown, [this] {
      shownAt_.push_back(nowSeconds());
      impressionsAtShow_.push_back(nginx_.requests("/px/imp").size());
    });
    if (played) model->play();
    view_.show("qml/programmatic/VastComponentView.qml", {{"model", QVariant::fromValue<QObject*>(model.get())}},
               QSize(kWidth, kHeight), Qt::black);
  }

  // The requests of one event of one ad.
  std::vector<testing::NginxServer::Request> event(const std::string& ad, const std::string& e) const {
    return nginx_.requests("/px/t?ad=" + ad + "&e=" + e);
  }

  std::shared_ptr<VastViewModel> model_;
  testing::QmlViewShot view_;
  std::vector<double> shownAt_;
  std::vector<std::size_t> impressionsAtShow_;
};

TEST_F(VastView, AContinuousWrapperPlaysItsAdInFullAndThenTheNextCycle) {
  show(vastModel(base() + "/wrapper.xml", true));
  ASSERT_TRUE(spinUntil([&] { return !shownAt_.empty(); }, 30000));
  EXPECT_EQ(impressionsAtShow_.front(), 0u) << "no impression before the first picture";
  EXPECT_TRUE(spinUntil([&] { return isClipColour(view_.grab().pixel(kWidth / 2, kHeight / 2)); }, 10000))
      << std::hex << view_.grab().pixel(kWidth / 2, kHeight / 2);
  ASSERT_TRUE(spinUntil([&] { return shownAt_.size() >= 2; }, 60000)) << "the next cycle follows";
  EXPECT_TRUE(isClipColour(view_.grab().pixel(kWidth / 2, kHeight / 2)));
  testing::spinFor(300);

  // The first cycle: the in-line and the wrapper impression once its picture was there, the
  // creative's events at their offsets from it, complete at its end; the second cycle's
  // impressions only when its picture came.
  const double first = shownAt_[0];
  for (const std::string ad : {"inline", "wrapper"}) {
    SCOPED_TRACE(ad);
    const auto impressions = nginx_.requests("/px/imp?ad=" + ad);
    ASSERT_EQ(impressions.size(), 2u);
    EXPECT_GE(impressions[0].msec, first - 0.01);
    EXPECT_GE(impressions[1].msec, shownAt_[1] - 0.01);
    const std::vector<std::pair<std::string, double>> offsets = {
        {"start", 0}, {"firstQuartile", 5}, {"midpoint", 10}, {"thirdQuartile", 15}, {"complete", 20}};
    for (const auto& [e, offset] : offsets) {
      const auto sent = event(ad, e);
      ASSERT_GE(sent.size(), 1u) << e;
      EXPECT_GE(sent[0].msec, first + offset - 0.05) << e;
      EXPECT_LT(sent[0].msec, shownAt_[1]) << e;
    }
  }
  EXPECT_EQ(impressionsAtShow_[1], 2u) << "the prefetched cycle had sent none";
  // Each cycle asks for the next one as it starts.
  EXPECT_EQ(nginx_.requests("/wrapper.xml?ts=").size(), 3u);
  EXPECT_TRUE(nginx_.requests("/px/err").empty());
}

// A slide prepared ahead has its views made off screen: its ad is fetched and made ready, but
// nothing plays and the ad server hears of nothing until the slide is shown.
TEST_F(VastView, APreparedSlidesAdPlaysAndReportsNothingUntilTheSlideIsShown) {
  show(vastModel(base() + "/wrapper.xml", false), false);
  ASSERT_TRUE(spinUntil([&] { return model_->currentController()->readytoPlay(); }, 30000));
  testing::spinFor(3000);
  EXPECT_TRUE(shownAt_.empty());
  EXPECT_TRUE(nginx_.requests("/px/").empty());
  EXPECT_TRUE(nginx_.requests("/media/").size() <= 1u) << "the probe only";
  model_->play();
  ASSERT_TRUE(spinUntil([&] { return !shownAt_.empty(); }, 30000));
  EXPECT_TRUE(spinUntil([&] { return nginx_.requests("/px/imp?ad=inline").size() == 1; }, 10000));
  EXPECT_TRUE(spinUntil([&] { return event("inline", "start").size() == 1; }, 10000));
}

TEST_F(VastView, ASlideEndedAtTwelveSecondsReportsWhatWasShown) {
  show(vastModel(base() + "/inline.xml", false));
  ASSERT_TRUE(spinUntil([&] { return !shownAt_.empty(); }, 30000));
  ASSERT_TRUE(spinUntil([&] { return nowSeconds() >= shownAt_[0] + 12; }, 20000));
  model_->stop(0);
  testing::spinFor(1500);
  EXPECT_EQ(nginx_.requests("/px/imp?ad=inline").size(), 1u);
  EXPECT_EQ(event("inline", "start").size(), 1u);
  EXPECT_EQ(event("inline", "firstQuartile").size(), 1u);
  EXPECT_EQ(event("inline", "midpoint").size(), 1u);
  EXPECT_TRUE(event("inline", "thirdQuartile").empty());
  EXPECT_TRUE(event("inline", "complete").empty());
}

}  // namespace
}  // namespace oblanto
