#include "media/shared/vlc_stream_player.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QVideoFrame>
#include <QVideoFrameFormat>

#include <vlc/vlc.h>

extern "C" {
#include <libavutil/log.h>
}

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string_view>

#include "base/logging/log.h"
#include "base/number_text.h"
#include "core/network_access_rule.h"

namespace oblanto {
namespace {

std::atomic<int> gLiveLibraries{0};

// Pictures locked by libVLC and not displayed yet; more means the decoder moved on without them.
constexpr std::size_t kMaxPendingPictures = 8;

std::optional<StreamState> stateOfEvent(int type) {
  switch (type) {
    case libvlc_MediaPlayerOpening: return StreamState::opening;
    case libvlc_MediaPlayerBuffering: return StreamState::buffering;
    case libvlc_MediaPlayerPlaying: return StreamState::playing;
    case libvlc_MediaPlayerPaused: return StreamState::paused;
    case libvlc_MediaPlayerStopped: return StreamState::stopped;
    case libvlc_MediaPlayerEndReached: return StreamState::ended;
    case libvlc_MediaPlayerEncounteredError: return StreamState::error;
    default: return std::nullopt;
  }
}

// A library's printf-style message, its numbers written with a point as in its format whatever
// the process locale.
std::string messageText(const char* fmt, va_list args) {
  char text[1024];
  const CLocaleInThisThread c;
  std::vsnprintf(text, sizeof text, fmt, args);
  return text;
}

// The messages of libVLC's avcodec module's decoders (a damaged slice of a stream joined between
// key frames, a dozen at a start): the module sets libavutil's level but no callback of its own, so
// libavutil wrote them to standard error, bypassing the log. They go to the log as libVLC's own
// do, at the level the module set: errors as information, warnings as debug lines, folded by the
// decoder and message whatever its values.
void avcodecLine(void* context, int level, const char* fmt, va_list args) {
  if (level > av_log_get_level() || level > AV_LOG_WARNING || fmt == nullptr) return;
  const AVClass* kind = context != nullptr ? *static_cast<AVClass**>(context) : nullptr;
  const char* decoder = kind != nullptr && kind->item_name != nullptr ? kind->item_name(context) : nullptr;
  const std::string text = messageText(fmt, args);
  std::string_view message(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.remove_suffix(1);
  if (message.empty()) return;
  const std::string_view name = decoder != nullptr ? decoder : "libavcodec";
  log::writeFolded(level <= AV_LOG_ERROR ? 4 : 8, fmt::format("avcodec {} {}", name, fmt),
                   fmt::format("libVLC avcodec: {}: {}", name, message), __FILE__, __func__, __LINE__);
}

constexpr libvlc_event_e kEvents[] = {libvlc_MediaPlayerOpening,         libvlc_MediaPlayerBuffering,
                                      libvlc_MediaPlayerPlaying,         libvlc_MediaPlayerPaused,
                                      libvlc_MediaPlayerStopped,         libvlc_MediaPlayerEndReached,
                                      libvlc_MediaPlayerEncounteredError};

}  // namespace

// What libVLC's threads reach: the library objects, the pictures being filled and the way to the
// player object on the main thread. Outlives the player object while a worker still stops it.
struct VlcStreamPlayer::Core {
  libvlc_instance_t* vlc = nullptr;
  libvlc_media_player_t* player = nullptr;
  libvlc_media_t* media = nullptr;
  std::optional<QUrl> url;
  StreamMeta meta;  // main thread only
  bool streamTitles = false;

  std::mutex mutex;
  VlcStreamPlayer* owner = nullptr;  // none once the player object is going
  QVideoFrameFormat format;
  std::map<unsigned long long, QVideoFrame> pictures;
  unsigned long long nextPicture = 1;
  // Raised by every stop: pictures of an earlier run are not shown after it.
  std::atomic<unsigned> run{0};

  ~Core() {
    if (media != nullptr)
      libvlc_event_detach(libvlc_media_event_manager(media), libvlc_MediaMetaChanged, &Core::onMetaChanged, this);
    if (player != nullptr) {
      libvlc_event_manager_t* events = libvlc_media_player_event_manager(player);
      for (libvlc_event_e e : kEvents) libvlc_event_detach(events, e, &Core::onEvent, this);
      libvlc_media_player_stop(player);
      libvlc_media_player_release(player);
    }
    if (media != nullptr) libvlc_media_release(media);
    if (vlc != nullptr) {
      libvlc_release(vlc);
      --gLiveLibraries;
    }
  }

  // Runs `work` on the main thread with the player object, when it is still there.
  template <class Work>
  void toOwner(Work work) {
    std::lock_guard lock(mutex);
    if (owner == nullptr) return;
    QMetaObject::invokeMethod(owner, std::move(work), Qt::QueuedConnection);
  }

  static void onEvent(const libvlc_event_t* event, void* opaque) {
    auto* core = static_cast<Core*>(opaque);
    const auto state = stateOfEvent(event->type);
    if (!state) return;
    // Runs on the main thread while the owner lives, and the owner holds the core.
    core->toOwner([core, s = *state] { emit core->owner->stateChanged(s); });
  }

  // The stream's own titles (ICY StreamTitle, tags) arrive as meta changes of the media.
  static void onMetaChanged(const libvlc_event_t*, void* opaque) {
    auto* core = static_cast<Core*>(opaque);
    core->toOwner([core] {
      core->readMeta();
      emit core->owner->metaChanged();
    });
  }

  static QString metaText(libvlc_media_t* media, libvlc_meta_t which) {
    char* text = libvlc_media_get_meta(media, which);
    if (text == nullptr) return {};
    QString out = QString::fromUtf8(text);
    libvlc_free(text);
    return out;
  }

  void readMeta() {
    if (media == nullptr) return;
    meta.nowPlaying = metaText(media, libvlc_meta_NowPlaying);
    const QString artwork = metaText(media, libvlc_meta_ArtworkURL);
    meta.artworkUrl = artwork.isEmpty() ? QUrl() : QUrl(artwork);
  }

  static unsigned setup(void** opaque, char* chroma, unsigned* width, unsigned* height, unsigned* pitches,
                        unsigned* lines) {
    auto* core = static_cast<Core*>(*opaque);
    const unsigned w = std::max(2u, (*width + 1) & ~1u), h = std::max(2u, (*height + 1) & ~1u);
    *width = w;
    *height = h;
    std::memcpy(chroma, "I420", 4);
    QVideoFrameFormat format(QSize(static_cast<int>(w), static_cast<int>(h)), QVideoFrameFormat::Format_YUV420P);
    // The plane layout of the frames we hand out, so libVLC writes straight into them.
    QVideoFrame probe(format);
    if (!probe.map(QVideoFrame::WriteOnly)) return 0;
    for (int i = 0; i < 3; ++i) {
      pitches[i] = static_cast<unsigned>(probe.bytesPerLine(i));
      lines[i] = i == 0 ? h : h / 2;
    }
    probe.unmap();
    std::lock_guard lock(core->mutex);
    core->format = format;
    core->pictures.clear();
    return 1;
  }

  static void cleanup(void* opaque) {
    auto* core = static_cast<Core*>(opaque);
    std::lock_guard lock(core->mutex);
    core->pictures.clear();
  }

  static void* lockPicture(void* opaque, void** planes) {
    auto* core = static_cast<Core*>(opaque);
    std::lock_guard lock(core->mutex);
    QVideoFrame frame(core->format);
    if (!frame.map(QVideoFrame::WriteOnly)) {
      planes[0] = planes[1] = planes[2] = nullptr;
      return nullptr;
    }
    for (int i = 0; i < 3; ++i) planes[i] = frame.bits(i);
    while (core->pictures.size() >= kMaxPendingPictures) core->pictures.erase(core->pictures.begin());
    const unsigned long long id = core->nextPicture++;
    core->pictures.emplace(id, std::move(frame));
    return reinterpret_cast<void*>(id);
  }

  static void unlockPicture(void* opaque, void* picture, void* const*) {
    auto* core = static_cast<Core*>(opaque);
    std::lock_guard lock(core->mutex);
    auto it = core->pictures.find(reinterpret_cast<unsigned long long>(picture));
    if (it != core->pictures.end()) it->second.unmap();
  }

  static void displayPicture(void* opaque, void* picture) {
    auto* core = static_cast<Core*>(opaque);
    QVideoFrame frame;
    {
      std::lock_guard lock(core->mutex);
      auto it = core->pictures.find(reinterpret_cast<unsigned long long>(picture));
      if (it == core->pictures.end()) return;
      frame = std::move(it->second);
      core->pictures.erase(it);
    }
    const unsigned run = core->run.load();
    core->toOwner([core, frame, run] {
      if (run == core->run.load()) core->owner->showFrame(frame);
    });
  }

  // libVLC's own messages, in the player's log: its errors (mostly a decoder's complaint about a
  // damaged packet, several a second on a poor stream, which plays on) as information, its
  // warnings as debug lines, its notices and debug messages only when the log takes every level
  // (`everyLevel` not null). Each is folded by its module and message whatever its values, so a
  // stream that keeps complaining writes it a few times a minute, with the count held back.
  static void logLine(void* everyLevel, int level, const libvlc_log_t* context, const char* fmt, va_list args) {
    int flag = 8;
    if (level >= LIBVLC_ERROR) {
      flag = 4;
    } else if (level < LIBVLC_WARNING && everyLevel == nullptr) {
      return;
    }
    const char* module = nullptr;
    const char* file = nullptr;
    unsigned line = 0;
    libvlc_log_get_context(context, &module, &file, &line);
    const std::string text = messageText(fmt, args);
    const std::string_view name = module != nullptr ? module : "core";
    log::writeFolded(flag, fmt::format("{} {}", name, fmt), fmt::format("libVLC {}: {}", name, text), __FILE__,
                     __func__, __LINE__);
  }
};

VlcStreamPlayer::VlcStreamPlayer(QObject* parent) : StreamPlayer(parent), core_(std::make_shared<Core>()) {
  core_->owner = this;
  static std::once_flag decoderLog;
  std::call_once(decoderLog, [] { av_log_set_callback(&avcodecLine); });
  core_->vlc = libvlc_new(0, nullptr);
  if (core_->vlc == nullptr) {
    LOG_ERROR("libVLC cannot start: {}", libvlc_errmsg() ? libvlc_errmsg() : "no reason given");
    return;
  }
  ++gLiveLibraries;
  libvlc_log_set(core_->vlc, &Core::logLine, nullptr);
  core_->player = libvlc_media_player_new(core_->vlc);
  if (core_->player == nullptr) return;
  libvlc_video_set_format_callbacks(core_->player, &Core::setup, &Core::cleanup);
  libvlc_video_set_callbacks(core_->player, &Core::lockPicture, &Core::unlockPicture, &Core::displayPicture,
                             core_.get());
  libvlc_event_manager_t* events = libvlc_media_player_event_manager(core_->player);
  for (libvlc_event_e e : kEvents) libvlc_event_attach(events, e, &Core::onEvent, core_.get());
}

VlcStreamPlayer::~VlcStreamPlayer() {
  {
    std::lock_guard lock(core_->mutex);
    core_->owner = nullptr;
  }
  ++core_->run;
  // Stopping may wait for the network; the libVLC objects go on a worker.
  QThreadPool::globalInstance()->start([core = std::move(core_)]() mutable { core.reset(); });
}

int VlcStreamPlayer::liveLibraries() { return gLiveLibraries.load(); }

bool VlcStreamPlayer::setMedia(const QUrl& url) {
  if (core_->player == nullptr || core_->media != nullptr) return false;
  // A stream of any scheme is never the player's own API, by any name or address of the machine.
  if (isPlayerApi(url)) {
    LOG_WARNING("stream refused: {} is the player's own API", url.toString(QUrl::RemoveUserInfo).toStdString());
    return false;
  }
  // libVLC's newer HTTP access sends no "Icy-MetaData" request; its older one, chosen by the
  // "icyx" scheme, does and reports the titles as "now playing".
  QUrl location = url;
  if (core_->streamTitles && location.scheme() == "http") location.setScheme("icyx");
  const QByteArray text = location.toString(QUrl::FullyEncoded).toUtf8();
  core_->media = libvlc_media_new_location(core_->vlc, text.constData());
  if (core_->media == nullptr) return false;
  libvlc_event_attach(libvlc_media_event_manager(core_->media), libvlc_MediaMetaChanged, &Core::onMetaChanged,
                      core_.get());
  libvlc_media_player_set_media(core_->player, core_->media);
  core_->url = url;
  return true;
}

std::optional<QUrl> VlcStreamPlayer::mediaUrl() const { return core_->url; }

void VlcStreamPlayer::play() {
  if (core_->player != nullptr) libvlc_media_player_play(core_->player);
}

void VlcStreamPlayer::pause() {
  if (core_->player != nullptr) libvlc_media_player_set_pause(core_->player, 1);
}

void VlcStreamPlayer::stop() {
  if (core_->player == nullptr) return;
  ++core_->run;
  libvlc_media_player_stop(core_->player);
  ++core_->run;
}

void VlcStreamPlayer::setRate(float rate) {
  if (core_->player != nullptr) libvlc_media_player_set_rate(core_->player, rate);
}

void VlcStreamPlayer::setPosition(float position) {
  if (core_->player != nullptr) libvlc_media_player_set_position(core_->player, position);
}

int VlcStreamPlayer::subtitleCount() const {
  return core_->player != nullptr ? libvlc_video_get_spu_count(core_->player) : 0;
}

std::vector<int> VlcStreamPlayer::subtitleIndexes() const {
  std::vector<int> out;
  if (core_->player == nullptr) return out;
  libvlc_track_description_t* list = libvlc_video_get_spu_description(core_->player);
  for (libvlc_track_description_t* t = list; t != nullptr; t = t->p_next) out.push_back(t->i_id);
  if (list != nullptr) libvlc_track_description_list_release(list);
  return out;
}

int VlcStreamPlayer::currentSubtitleIndex() const {
  return core_->player != nullptr ? libvlc_video_get_spu(core_->player) : -1;
}

void VlcStreamPlayer::setSubtitleIndex(int index) {
  if (core_->player != nullptr) libvlc_video_set_spu(core_->player, index);
}

bool VlcStreamPlayer::hasAudioOutput() const {
  return core_->player != nullptr && libvlc_audio_get_volume(core_->player) >= 0;
}

int VlcStreamPlayer::audioVolume() const {
  return core_->player != nullptr ? std::max(0, libvlc_audio_get_volume(core_->player)) : 0;
}

void VlcStreamPlayer::setAudioVolume(int percent) {
  if (core_->player != nullptr) libvlc_audio_set_volume(core_->player, percent);
}

void VlcStreamPlayer::askForStreamTitles() { core_->streamTitles = true; }

StreamMeta VlcStreamPlayer::meta() const { return core_->meta; }

void VlcStreamPlayer::logToConsole() {
  static int everyLevel = 1;
  if (core_->vlc != nullptr) libvlc_log_set(core_->vlc, &Core::logLine, &everyLevel);
}

}  // namespace oblanto
