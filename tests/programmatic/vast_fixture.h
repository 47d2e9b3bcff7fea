/*
 * Joins VAST XML out of plain strings and sets up the player parts that read it. An event list
 * goes into a linear creative, creatives go into an in-line document, and a wrapper points at the
 * address of a further document. Given the fixture's base(), the notices in them all go to its own
 * nginx. No helper escapes its arguments, so names, addresses and media must already be valid XML
 * text. The fixture builds one PlayControl on its own timers, factory and volume state, and
 * vastModel() builds view models on that control.
 */
#pragma once

// VAST documents, creatives and an ad server for the tests: nginx on 127.0.0.1 serving the
// documents written by each test, pixels at /px/ (204) and media at /media/ (4 MB/s), with a
// controller over real timers in a private home.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>

#include <memory>
#include <string>

#include "core/volume/volume_state.h"
#include "factory/default_component_factory.h"
#include "factory/vast_component_services.h"
#include "media/video/media_video_player.h"
#include "playback/play_control.h"
#include "programmatic/vast_view_model.h"
#include "support/content_elements.h"
#include "support/event_loop_wait.h"
#include "support/nginx_server.h"
#include "support/temp_dir.h"

namespace oblanto::testing {

// /loop1 and /loop2 redirect to each other, so a client that follows them never reaches a
// document. A limit_rate of 64 is 64 bytes a second: a body of 640 bytes takes about ten seconds.
// Under /gz/ the type and length conditions are opened wide, so that even tiny documents can go
// out compressed.
inline const char* kVastLocations = R"(
    location /px/ { return 204; }
    location = /px.gif { empty_gif; }
    location /status/404 { return 404; }
    location /status/500 { return 500; }
    location /status/199 { return 199; }
    location /status/204 { return 204; }
    location /status/300 { return 300; }
    location /status/299 { return 299; }
    location = /nofill { return 204; }
    location = /loop1 { return 302 /loop2; }
    location = /loop2 { return 302 /loop1; }
    location /slow/ { limit_rate 64; }
    location /media/ { limit_rate 4m; }
    location /gz/ { gzip on; gzip_types *; gzip_min_length 0; }
)";

// The notices of an ad, to /px/ with its name: "t?ad=<name>&e=<event>", "imp?ad=<name>",
// "err?ad=<name>&code=<code>".
inline std::string trackingEvents(const std::string& base, const std::string& ad) {
  // The ampersand is written as an entity because the address is XML text; a parser turns
  // "t?ad=a&amp;e=start" back into "t?ad=a&e=start".
  std::string out = "<TrackingEvents>";
  for (const char* e : {"start", "firstQuartile", "midpoint", "thirdQuartile", "complete"})
    out += std::string("<Tracking event=\"") + e + "\">" + base + "/px/t?ad=" + ad + "&amp;e=" + e + "</Tracking>";
  return out + "</TrackingEvents>";
}

// A linear creative with one media file.
inline std::string linearCreative(const std::string& base, const std::string& ad, const std::string& media,
                                  const std::string& duration = "00:00:20", const std::string& type = "video/mp4",
                                  int width = 640, int height = 360) {
  return "<Creative sequence=\"1\"><Linear><Duration>" + duration + "</Duration>" + trackingEvents(base, ad) +
         "<MediaFiles><MediaFile delivery=\"progressive\" type=\"" + type + "\" width=\"" + std::to_string(width) +
         "\" height=\"" + std::to_string(height) + "\">" + media + "</MediaFile></MediaFiles></Linear></Creative>";
}

// `creatives` is ready XML, so several results of linearCreative() can be joined and passed at
// once. [ERRORCODE] stays in the text as a macro for the player to fill.
inline std::string inlineDocument(const std::string& base, const std::string& ad, const std::string& creatives) {
  return "<VAST version=\"3.0\"><Ad id=\"" + ad + "\"><InLine><AdSystem>test</AdSystem><AdTitle>" + ad +
         "</AdTitle><Impression>" + base + "/px/imp?ad=" + ad + "</Impression><Error>" + base + "/px/err?ad=" + ad +
         "&amp;code=[ERRORCODE]</Error><Creatives>" + creatives + "</Creatives></InLine></Ad></VAST>";
}

// A wrapper with a tracking-only creative, pointing at `next`.
inline std::string wrapperDocument(const std::string& base, const std::string& ad, const std::string& next) {
  // CDATA lets `next` carry a raw ampersand in its query, but it must not contain "]]>". The
  // Linear has events only, neither Duration nor MediaFiles.
  return "<VAST version=\"3.0\"><Ad id=\"" + ad + "\"><Wrapper><AdSystem>test</AdSystem><VASTAdTagURI><![CDATA[" +
         next + "]]></VASTAdTagURI><Impression>" + base + "/px/imp?ad=" + ad + "</Impression><Error>" + base +
         "/px/err?ad=" + ad + "&amp;code=[ERRORCODE]</Error><Creatives><Creative><Linear>" + trackingEvents(base, ad) +
         "</Linear></Creative></Creatives></Wrapper></Ad></VAST>";
}

// A video of `seconds` whose frames show their numbers as red and green blocks (scripts/make-frame-clip).
inline void makeClip(const std::filesystem::path& file, int seconds) {
  // execute() blocks until the script has ended, so the caller can go on to the clip without
  // waiting for it.
  QProcess::execute(QStringLiteral(OBLANTO_SOURCE_DIR "/scripts/make-frame-clip"),
                    {QString::fromStdString(file.string()), QString::number(seconds), "25", "0", "320", "180"});
}

// A private home, real timers, the player's factory and an nginx.
class VastFixture : public ::testing::Test {
 protected:
  // The initialisers run in the order the members are declared, not in the order written here, and
  // the body runs after all of them.
  VastFixture() : home_("OBLANTO_HOME", dir_.path().string()), nginx_(dir_.path() / "nginx", kVastLocations) {
    PlaybackEnvironment env;
    // The environment gets plain pointers to members, so these must outlive control_.
    env.timers = &timers_;
    env.factory = &factory_;
    env.volumeState = &volume_;
    env.contentDirectory = [this] { return dir_.path(); };
    // A fixed zone keeps results independent of the machine that runs the tests.
    env.timeZone = [] { return TimeZone::utc(); };
    control_ = std::make_unique<PlayControl>(env);
    // An ASSERT cannot stand in a constructor, so a server without a port is reported here with
    // its output and the test still goes on.
    EXPECT_NE(nginx_.port(), 0) << nginx_.output();
  }

  std::string base() const { return nginx_.url(""); }

  std::shared_ptr<ContentType> vastContent(const std::string& tag, bool continuous) {
    auto c = element("vast1", ComponentType::vast, 0, 0, 1, 1);
    c->data->setUrl(tag);
    c->data->continuous = continuous;
    c->data->setContentfit("stretch");
    return c;
  }

  // The image and video models of the player.
  static VastServices playerServices() {
    // Each call of the lambda makes a new MediaVideoPlayer, so no two video models share one.
    return vastComponentServices(
        [](const QUrl& url, PlaybackTimers& timers) { return sharedVideoPlayer(new MediaVideoPlayer(url, timers)); });
  }

  std::shared_ptr<VastViewModel> vastModel(const std::string& tag, bool continuous, VastServices services = {}) {
    auto c = vastContent(tag, continuous);
    // The video factory decides for both: without one, the image factory is replaced too. A test
    // that wants its own image factory must therefore also set makeVideoModel; other fields of
    // `services` are kept.
    if (!services.makeVideoModel) {
      const VastServices made = playerServices();
      services.makeImageModel = made.makeImageModel;
      services.makeVideoModel = made.makeVideoModel;
    }
    return std::make_shared<VastViewModel>(c, refOf(*c), *control_, std::nullopt, true, std::nullopt, nullptr,
                                           services);
  }

  // The order of these members matters. dir_ comes first because home_ and nginx_ use its path,
  // and as members are destroyed in reverse, it goes last, after the server and the control.
  TempDir dir_;
  ScopedEnv home_;
  VolumeState volume_;
  QtPlaybackTimers timers_;
  DefaultComponentFactory factory_;
  // Declared after the timers, factory and volume state it points to, so it is destroyed before
  // them.
  std::unique_ptr<PlayControl> control_;
  NginxServer nginx_;
};

}  // namespace oblanto::testing
