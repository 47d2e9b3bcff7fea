#include "media/video/pipeline_video_player.h"

#include <QVideoFrame>
#include <QVideoSink>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <thread>

#include <time.h>

#include "base/logging/log.h"
#include "media/shared/model/video_timing.h"
#include "media/video/video_frame_converter.h"
#include "media/video/video_frame_view.h"

namespace oblanto {
namespace {

bool gstReady() {
  static const bool ready = gst_init_check(nullptr, nullptr, nullptr) != FALSE;
  return ready;
}

qint64 monotonicNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<qint64>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Counted up when a playbin is made and down when GStreamer frees it.
std::atomic<int> livePipelineCount{0};

qint64 wholeUs(double seconds) { return std::isfinite(seconds) ? std::llround(seconds * 1e6) : 0; }

// playbin's flags: video, audio and subtitles, and the soft volume.
constexpr int kPlayVideo = 1 << 0, kPlayAudio = 1 << 1, kPlayText = 1 << 2, kSoftVolume = 1 << 4;

// The mapped picture of one buffer, held while a QImage shows it.
struct MappedPicture {
  GstVideoFrame frame{};
  GstBuffer* buffer = nullptr;
};

QImage samplePicture(GstSample* sample) {
  GstBuffer* buffer = gst_sample_get_buffer(sample);
  GstCaps* caps = gst_sample_get_caps(sample);
  GstVideoInfo info;
  if (buffer == nullptr || caps == nullptr || !gst_video_info_from_caps(&info, caps)) return {};
  auto* mapped = new MappedPicture;
  mapped->buffer = gst_buffer_ref(buffer);
  if (!gst_video_frame_map(&mapped->frame, &info, mapped->buffer, GST_MAP_READ)) {
    gst_buffer_unref(mapped->buffer);
    delete mapped;
    return {};
  }
  // Read-only: a view that wanted to change it would get a copy.
  return QImage(
      static_cast<const uchar*>(GST_VIDEO_FRAME_PLANE_DATA(&mapped->frame, 0)), GST_VIDEO_INFO_WIDTH(&info),
      GST_VIDEO_INFO_HEIGHT(&info), GST_VIDEO_FRAME_PLANE_STRIDE(&mapped->frame, 0), QImage::Format_RGB32,
      [](void* p) {
        auto* m = static_cast<MappedPicture*>(p);
        gst_video_frame_unmap(&m->frame);
        gst_buffer_unref(m->buffer);
        delete m;
      },
      mapped);
}

// The stream time of the sample's buffer, µs; -1 when it has none.
qint64 streamTimeOf(GstSample* sample) {
  GstBuffer* buffer = gst_sample_get_buffer(sample);
  const GstSegment* segment = gst_sample_get_segment(sample);
  if (buffer == nullptr || segment == nullptr || !GST_BUFFER_PTS_IS_VALID(buffer)) return -1;
  const guint64 t = gst_segment_to_stream_time(segment, GST_FORMAT_TIME, GST_BUFFER_PTS(buffer));
  return t == GST_CLOCK_TIME_NONE ? -1 : static_cast<qint64>(t / 1000);
}

}  // namespace

// What the pipeline's threads reach: the player while it holds this pipeline, on the main thread.
struct PipelineVideoPlayer::Relay {
  std::mutex mutex;
  PipelineVideoPlayer* player = nullptr;  // none once the player let the pipeline go
  unsigned serial = 0;
  qint64 lastStreamTime = -2;  // of the last picture handed on, so a preroll's is not handed twice
  unsigned seeks = 0;          // flushing seeks sent: what came before the last one is stale
  // The seek whose flush last reached the frames' sink: the pictures handed on since are of its
  // segment. A picture the sink took before the flush may be handed on after the seek was sent.
  unsigned flushed = 0;

  // Runs `call` with the player on the main thread, unless the player is gone by then.
  template <typename Call>
  void post(Call call) {
    std::lock_guard lock(mutex);
    if (player == nullptr) return;
    PipelineVideoPlayer* p = player;
    QMetaObject::invokeMethod(
        p, [p, call = std::move(call)]() mutable { call(*p); }, Qt::QueuedConnection);
  }
  void detach() {
    std::lock_guard lock(mutex);
    player = nullptr;
  }
};

struct PipelineVideoPlayer::Pipeline {
  GstElement* playbin = nullptr;
  GstElement* frames = nullptr;  // the appsink, owned by the pipeline
  GstElement* texts = nullptr;   // the subtitles' appsink, owned by the pipeline

  ~Pipeline() {
    if (playbin == nullptr) return;
    // Stopping waits for the streaming threads: done off the main thread.
    GstElement* bin = playbin;
    std::thread([bin] {
      gst_element_set_state(bin, GST_STATE_NULL);
      gst_object_unref(bin);
    }).detach();
  }
};

int PipelineVideoPlayer::livePipelines() { return livePipelineCount.load(); }

bool PipelineVideoPlayer::isAvailable() {
  if (!gstReady()) return false;
  guint major = 0, minor = 0, micro = 0, nano = 0;
  gst_version(&major, &minor, &micro, &nano);
  return major > 1 || (major == 1 && minor >= 18);
}

PipelineVideoPlayer::PipelineVideoPlayer(QUrl source, PlaybackTimers& timers, QObject* parent)
    : VideoPlayer(std::move(source), timers, parent) {
  load();
}

PipelineVideoPlayer::~PipelineVideoPlayer() { backendRelease(); }

void PipelineVideoPlayer::load() {
  if (pipeline_ || failed_) return;
  ready_ = false;
  playing_ = false;
  atFileEnd_ = false;
  durationMs_ = 0;
  seekable_ = false;
  segmentRate_ = 1.0;
  if (source().isLocalFile()) {
    const std::filesystem::path file = source().toLocalFile().toStdString();
    std::error_code error;
    const bool missing = !std::filesystem::is_regular_file(file, error);
    if (missing || std::filesystem::file_size(file, error) == 0) {
      failWith(missing ? "the file is missing" : "the file is empty");
      return;
    }
  }
  if (!gstReady()) {
    failWith("GStreamer could not be set up");
    return;
  }
  auto pipeline = std::make_unique<Pipeline>();
  pipeline->playbin = gst_element_factory_make("playbin", nullptr);
  if (pipeline->playbin != nullptr) {
    gst_object_ref_sink(pipeline->playbin);
    livePipelineCount.fetch_add(1);
    g_object_weak_ref(
        G_OBJECT(pipeline->playbin), [](gpointer, GObject*) { livePipelineCount.fetch_sub(1); }, nullptr);
  }
  GError* error = nullptr;
  GstElement* videoBin = gst_parse_bin_from_description(
      "videoconvert ! video/x-raw,format=BGRx ! appsink name=frames sync=true max-buffers=2 enable-last-sample=false",
      TRUE, &error);
  GstElement* textSink = gst_element_factory_make("appsink", nullptr);
  if (pipeline->playbin == nullptr || videoBin == nullptr || textSink == nullptr) {
    if (error != nullptr) g_error_free(error);
    if (videoBin != nullptr) gst_object_unref(videoBin);
    if (textSink != nullptr) gst_object_unref(textSink);
    failWith("the GStreamer elements playbin, videoconvert or appsink are missing");
    return;
  }
  pipeline->frames = gst_bin_get_by_name(GST_BIN(videoBin), "frames");
  gst_object_unref(pipeline->frames);  // the bin holds it
  pipeline->texts = textSink;
  GstCaps* textCaps = gst_caps_from_string("text/x-raw,format={pango-markup,utf8}");
  g_object_set(textSink, "sync", TRUE, "caps", textCaps, "enable-last-sample", FALSE, nullptr);
  gst_caps_unref(textCaps);
  const QByteArray uri = source().toEncoded();
  g_object_set(pipeline->playbin, "uri", uri.constData(), "video-sink", videoBin, "text-sink", textSink, "volume",
               static_cast<double>(volume_), "flags", kPlayVideo | kPlayAudio | kSoftVolume, nullptr);

  relay_ = std::make_shared<Relay>();
  relay_->player = this;
  relay_->serial = ++serial_;
  GstAppSinkCallbacks callbacks{};
  callbacks.new_preroll = [](GstAppSink* sink, gpointer data) {
    GstSample* sample = gst_app_sink_pull_preroll(sink);
    if (sample != nullptr) handOn(*static_cast<std::shared_ptr<Relay>*>(data), sample);
    return GST_FLOW_OK;
  };
  callbacks.new_sample = [](GstAppSink* sink, gpointer data) {
    GstSample* sample = gst_app_sink_pull_sample(sink);
    if (sample != nullptr) handOn(*static_cast<std::shared_ptr<Relay>*>(data), sample);
    return GST_FLOW_OK;
  };
  auto destroy = [](gpointer data) { delete static_cast<std::shared_ptr<Relay>*>(data); };
  gst_app_sink_set_callbacks(GST_APP_SINK(pipeline->frames), &callbacks, new std::shared_ptr<Relay>(relay_), destroy);
  // The flush's end comes in order with the pictures, once the sink has handed on the last one
  // from before it.
  GstPad* framesPad = gst_element_get_static_pad(pipeline->frames, "sink");
  gst_pad_add_probe(
      framesPad, GST_PAD_PROBE_TYPE_EVENT_FLUSH,
      [](GstPad*, GstPadProbeInfo* info, gpointer data) {
        if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) == GST_EVENT_FLUSH_STOP) {
          auto& relay = *static_cast<std::shared_ptr<Relay>*>(data);
          std::lock_guard lock(relay->mutex);
          relay->flushed = relay->seeks;
        }
        return GST_PAD_PROBE_OK;
      },
      new std::shared_ptr<Relay>(relay_), destroy);
  gst_object_unref(framesPad);

  GstAppSinkCallbacks textCallbacks{};
  textCallbacks.new_sample = [](GstAppSink* sink, gpointer data) {
    GstSample* sample = gst_app_sink_pull_sample(sink);
    if (sample == nullptr) return GST_FLOW_OK;
    QString text;
    if (GstBuffer* buffer = gst_sample_get_buffer(sample)) {
      GstMapInfo map;
      if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        text = QString::fromUtf8(reinterpret_cast<const char*>(map.data), static_cast<qsizetype>(map.size));
        gst_buffer_unmap(buffer, &map);
      }
    }
    gst_sample_unref(sample);
    auto& relay = *static_cast<std::shared_ptr<Relay>*>(data);
    const unsigned serial = relay->serial;
    relay->post([serial, text](PipelineVideoPlayer& player) { player.showSubtitle(serial, text); });
    return GST_FLOW_OK;
  };
  gst_app_sink_set_callbacks(GST_APP_SINK(textSink), &textCallbacks, new std::shared_ptr<Relay>(relay_), destroy);

  // Bus messages go straight to the main thread.
  GstBus* bus = gst_element_get_bus(pipeline->playbin);
  gst_bus_set_sync_handler(
      bus,
      [](GstBus*, GstMessage* message, gpointer data) -> GstBusSyncReply {
        auto& relay = *static_cast<std::shared_ptr<Relay>*>(data);
        const unsigned serial = relay->serial;
        const bool fromPipeline =
            GST_MESSAGE_SRC(message) != nullptr && GST_OBJECT_PARENT(GST_MESSAGE_SRC(message)) == nullptr;
        switch (GST_MESSAGE_TYPE(message)) {
          case GST_MESSAGE_ASYNC_DONE:
            if (fromPipeline)
              relay->post([serial](PipelineVideoPlayer& player) {
                if (player.serial_ == serial) player.prerolled();
              });
            break;
          case GST_MESSAGE_EOS: {
            // An end reached before a seek went out is no end any more once it comes.
            unsigned seeks = 0;
            {
              std::lock_guard lock(relay->mutex);
              seeks = relay->seeks;
            }
            relay->post([serial, seeks](PipelineVideoPlayer& player) {
              if (player.serial_ == serial && player.relay_ && player.relay_->seeks == seeks) player.ended();
            });
            break;
          }
          case GST_MESSAGE_ERROR: {
            GError* err = nullptr;
            gchar* debug = nullptr;
            gst_message_parse_error(message, &err, &debug);
            std::string reason = err != nullptr ? err->message : "an error";
            if (err != nullptr) g_error_free(err);
            g_free(debug);
            relay->post([serial, reason](PipelineVideoPlayer& player) {
              if (player.serial_ == serial) player.failWith(reason);
            });
            break;
          }
          case GST_MESSAGE_DURATION_CHANGED:
            relay->post([serial](PipelineVideoPlayer& player) {
              if (player.serial_ != serial || !player.pipeline_) return;
              gint64 ns = 0;
              if (gst_element_query_duration(player.pipeline_->playbin, GST_FORMAT_TIME, &ns) && ns > 0)
                player.durationMs_ = ns / GST_MSECOND;
              player.timingChanged();
            });
            break;
          default: break;
        }
        // A handler that drops a message owns it. Each message holds its source element, so one
        // left unreferenced keeps the whole pipeline, its threads and its buffers alive.
        gst_message_unref(message);
        return GST_BUS_DROP;
      },
      new std::shared_ptr<Relay>(relay_), [](gpointer data) { delete static_cast<std::shared_ptr<Relay>*>(data); });
  gst_object_unref(bus);
  pipeline_ = std::move(pipeline);
  // Opened and prerolled paused: the first picture shows, and seeks can go to the pipeline.
  if (gst_element_set_state(pipeline_->playbin, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE)
    failWith("the pipeline did not start");
}

void PipelineVideoPlayer::handOn(const std::shared_ptr<Relay>& relay, GstSample* sample) {
  // The sink hands a picture on when the pipeline's clock reaches it: its time on screen runs
  // from here, however late the main thread takes it.
  const qint64 handedNs = monotonicNs();
  const qint64 streamTime = streamTimeOf(sample);
  unsigned seeks = 0;
  {
    // A prerolled picture is rendered again when playing starts: it is handed on once.
    std::lock_guard lock(relay->mutex);
    if (streamTime >= 0 && streamTime == relay->lastStreamTime) {
      gst_sample_unref(sample);
      return;
    }
    relay->lastStreamTime = streamTime;
    seeks = relay->flushed;
  }
  QImage picture = samplePicture(sample);
  gst_sample_unref(sample);
  if (picture.isNull()) return;
  const unsigned serial = relay->serial;
  relay->post([serial, seeks, picture = std::move(picture), streamTime, handedNs](PipelineVideoPlayer& player) {
    // A picture from before the last seek, still on its way, would show the old place again.
    if (player.relay_ && player.relay_->seeks == seeks) player.showPicture(serial, picture, streamTime, handedNs);
  });
}

void PipelineVideoPlayer::failWith(const std::string& reason) {
  if (failed_) return;
  const QString name = source().isLocalFile() ? source().toLocalFile() : source().toString();
  LOG_WARNING("Video {} cannot be played: {}", name.toStdString(), reason);
  failed_ = true;
  // Said on the next turn of the loop, as the caller may be setting the player up still.
  QMetaObject::invokeMethod(
      this, [this] { emit failed(); }, Qt::QueuedConnection);
  pipeline_.reset();
  if (relay_) relay_->detach();
  relay_.reset();
}

void PipelineVideoPlayer::prerolled() {
  if (!pipeline_) return;
  if (ready_) return;  // a seek's preroll
  ready_ = true;
  gint64 ns = 0;
  if (gst_element_query_duration(pipeline_->playbin, GST_FORMAT_TIME, &ns) && ns > 0) durationMs_ = ns / GST_MSECOND;
  GstQuery* query = gst_query_new_seeking(GST_FORMAT_TIME);
  if (gst_element_query(pipeline_->playbin, query)) {
    gboolean seekable = FALSE;
    gst_query_parse_seeking(query, nullptr, &seekable, nullptr, nullptr);
    seekable_ = seekable != FALSE;
  }
  gst_query_unref(query);
  applySubtitles();
  // What was asked while opening: the seek first, at the rate asked, then the start.
  const std::optional<double> rate = pendingRate_;
  pendingRate_.reset();
  if (rate && *rate > 0) segmentRate_ = *rate;
  if (pendingSeek_ || segmentRate_ != 1.0) flushTo(pendingSeek_.value_or(0));
  pendingSeek_.reset();
  if (rate) backendPlay(*rate);
  emit likelyToKeepUpChanged();
  timingChanged();
}

void PipelineVideoPlayer::ended() {
  if (!pipeline_) return;
  atFileEnd_ = true;
  mediaEnded();
}

void PipelineVideoPlayer::flushTo(qint64 us) {
  if (!pipeline_) return;
  const auto flags = static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE);
  {
    std::lock_guard lock(relay_->mutex);
    relay_->lastStreamTime = -2;
    ++relay_->seeks;
  }
  // Times read from frames are their stream time cut to the µs: aiming at the end of that µs, a
  // seek to a frame's own time shows that frame, not the one before (an accurate seek shows the
  // frame under its target, stamped with the target).
  const qint64 ns = us * GST_USECOND + (GST_USECOND - 1);
  if (!gst_element_seek(pipeline_->playbin, segmentRate_, GST_FORMAT_TIME, flags, GST_SEEK_TYPE_SET, ns,
                        GST_SEEK_TYPE_NONE, GST_CLOCK_TIME_NONE)) {
    LOG_WARNING("Video {}: the seek to {} ms was refused", source().toString().toStdString(), us / 1000);
    return;
  }
  atFileEnd_ = false;
  seekWait_.started(us / 1000, std::max<qint64>(std::llround(currentTime() * 1000), shownStartTime_ / 1000));
}

void PipelineVideoPlayer::changeRate(double rate) {
  if (rate == segmentRate_ || !pipeline_) return;
  segmentRate_ = rate;
  if (atFileEnd_ || restartFrom_) return;  // the restart's seek brings it
  // The running segment takes the new rate from the next frame on; the demuxer refuses when it
  // cannot, and a flushing seek from here does it instead.
  const auto flags = static_cast<GstSeekFlags>(GST_SEEK_FLAG_INSTANT_RATE_CHANGE);
  if (gst_element_seek(pipeline_->playbin, rate, GST_FORMAT_TIME, flags, GST_SEEK_TYPE_NONE, 0, GST_SEEK_TYPE_NONE,
                       0)) {
    ++instantRateChanges_;
    return;
  }
  LOG_VERBOSE("Video {}: no instant rate change to {}; seeking instead", source().toString().toStdString(), rate);
  flushTo(wholeUs(currentTime()));
}

void PipelineVideoPlayer::setPlaying(bool playing) {
  if (!pipeline_ || playing == playing_) return;
  playing_ = playing;
  if (playing) playingSinceNs_ = monotonicNs();
  gst_element_set_state(pipeline_->playbin, playing ? GST_STATE_PLAYING : GST_STATE_PAUSED);
}

void PipelineVideoPlayer::backendPlay(double rate) {
  load();
  if (!pipeline_) return;
  if (!ready_) {
    pendingRate_ = rate;
    return;
  }
  if (!(rate > 0)) {
    // Rate 0 keeps the picture still; a backward rate is not played either.
    setPlaying(false);
    return;
  }
  changeRate(rate);
  if (atFileEnd_ || restartFrom_) {
    // Stopped at the end of the file: it starts again from the place a seek chose.
    const qint64 from = restartFrom_.value_or(0);
    restartFrom_.reset();
    flushTo(from);
  }
  setPlaying(true);
}

void PipelineVideoPlayer::backendPause() {
  pendingRate_.reset();
  setPlaying(false);
}

void PipelineVideoPlayer::backendSeek(double seconds, bool) {
  load();
  if (!pipeline_) return;
  qint64 us = std::max<qint64>(0, wholeUs(seconds));
  if (durationMs_ > 0) us = std::min(us, durationMs_ * 1000);
  if (!ready_) {
    pendingSeek_ = us;
    return;
  }
  if (atFileEnd_ && !wantsToPlay()) {
    // At the end the pipeline holds the last picture; the next play starts from here.
    restartFrom_ = us;
    return;
  }
  restartFrom_.reset();
  flushTo(us);
}

void PipelineVideoPlayer::backendRelease() {
  if (relay_) relay_->detach();
  relay_.reset();
  pipeline_.reset();
  ready_ = false;
  playing_ = false;
  atFileEnd_ = false;
  durationMs_ = 0;
  seekable_ = false;
  pendingSeek_.reset();
  pendingRate_.reset();
  restartFrom_.reset();
  seekWait_.forget();
  shownStartTime_ = -1;
  lastPicture_ = QImage();
  // A file that failed is tried again on the next load.
  failed_ = false;
}

double PipelineVideoPlayer::currentTime() const {
  if (!pipeline_) return 0;
  if (pendingSeek_) return static_cast<double>(*pendingSeek_) / 1e6;
  if (restartFrom_) return static_cast<double>(*restartFrom_) / 1e6;
  if (atFileEnd_ && durationMs_ > 0) return static_cast<double>(durationMs_) / 1000.0;
  if (auto target = seekWait_.target()) return static_cast<double>(*target) / 1000.0;
  gint64 ns = 0;
  if (!ready_ || !gst_element_query_position(pipeline_->playbin, GST_FORMAT_TIME, &ns) || ns < 0) return 0;
  double ms = static_cast<double>(ns) / 1e6;
  if (durationMs_ > 0) ms = std::min(ms, static_cast<double>(durationMs_));
  return ms / 1000.0;
}

double PipelineVideoPlayer::presentedTime() const {
  if (!pipeline_ || shownStartTime_ < 0 || seekWait_.awaited() || pendingSeek_ || restartFrom_ || atFileEnd_)
    return currentTime();
  double ms = static_cast<double>(shownStartTime_) / 1000.0;
  if (playing_ && shownAtNs_ >= 0) {
    // A picture prerolled while paused starts to move once playing does.
    const qint64 since = std::max(shownAtNs_, playingSinceNs_);
    ms += static_cast<double>(std::max<qint64>(0, monotonicNs() - since)) / 1e6 * segmentRate_;
  }
  if (durationMs_ > 0) ms = std::min(ms, static_cast<double>(durationMs_));
  return ms / 1000.0;
}

std::optional<double> PipelineVideoPlayer::seekLatency() const { return seekWait_.median(); }

std::optional<double> PipelineVideoPlayer::duration() const {
  if (!pipeline_ || durationMs_ <= 0) return std::nullopt;
  return static_cast<double>(durationMs_) / 1000.0;
}

bool PipelineVideoPlayer::isSeekable() const { return pipeline_ && seekable_; }

bool PipelineVideoPlayer::canPlayFastForward() const { return isSeekable() && source().isLocalFile(); }

bool PipelineVideoPlayer::isLikelyToKeepUp() const { return pipeline_ && ready_; }

void PipelineVideoPlayer::setVolume(float volume) {
  volume_ = volume;
  if (pipeline_) g_object_set(pipeline_->playbin, "volume", static_cast<double>(volume), nullptr);
}

float PipelineVideoPlayer::volume() const { return volume_; }

void PipelineVideoPlayer::selectSubtitles(std::vector<std::string> preferredLanguages) {
  subtitleLanguages_ = std::move(preferredLanguages);
  applySubtitles();
}

void PipelineVideoPlayer::applySubtitles() {
  if (!pipeline_ || !ready_ || !subtitleLanguages_) return;
  gint count = 0;
  g_object_get(pipeline_->playbin, "n-text", &count, nullptr);
  std::vector<std::string> languages;
  for (gint i = 0; i < count; ++i) {
    GstTagList* tags = nullptr;
    g_signal_emit_by_name(pipeline_->playbin, "get-text-tags", i, &tags);
    gchar* code = nullptr;
    std::string language;
    if (tags != nullptr && gst_tag_list_get_string(tags, GST_TAG_LANGUAGE_CODE, &code)) language = code;
    g_free(code);
    if (tags != nullptr) gst_tag_list_unref(tags);
    languages.push_back(language);
  }
  const auto chosen = preferredSubtitleTrack(languages, *subtitleLanguages_);
  gint flags = 0;
  g_object_get(pipeline_->playbin, "flags", &flags, nullptr);
  flags = chosen ? (flags | kPlayText) : (flags & ~kPlayText);
  g_object_set(pipeline_->playbin, "flags", flags, nullptr);
  if (chosen) g_object_set(pipeline_->playbin, "current-text", static_cast<gint>(*chosen), nullptr);
}

bool PipelineVideoPlayer::hasDecoder() const { return pipeline_ != nullptr; }

bool PipelineVideoPlayer::isDecoding() const { return pipeline_ && playing_ && !atFileEnd_; }

void PipelineVideoPlayer::showPicture(unsigned serial, const QImage& picture, qint64 streamTimeUs, qint64 handedNs) {
  if (!pipeline_ || serial != serial_) return;
  ++framesShown_;
  if (streamTimeUs >= 0) {
    seekWait_.shown(streamTimeUs / 1000);
    shownStartTime_ = streamTimeUs;
    shownAtNs_ = handedNs;
  }
  lastPicture_ = picture;
  for (const auto& view : views())
    if (view) showLast(view);
}

void PipelineVideoPlayer::showSubtitle(unsigned serial, const QString& text) {
  if (!pipeline_ || serial != serial_) return;
  for (const auto& view : views())
    if (view) view->setSubtitleText(text);
}

void PipelineVideoPlayer::showLast(QVideoSink* sink) {
  if (lastPicture_.isNull()) return;
  if (auto* view = VideoFrameView::ofSink(sink)) {
    if (view->picture().cacheKey() != lastPicture_.cacheKey()) view->showPicture(lastPicture_, shownStartTime_);
    return;
  }
  // A sink that draws no picture of its own gets the picture as a frame, stamped with its time.
  QVideoFrame frame = VideoFrameConverter::frameOf(lastPicture_);
  if (shownStartTime_ >= 0) frame.setStartTime(shownStartTime_);
  sink->setVideoFrame(frame);
}

void PipelineVideoPlayer::viewsChanged() {
  for (const auto& view : views())
    if (view) showLast(view);
}

}  // namespace oblanto
