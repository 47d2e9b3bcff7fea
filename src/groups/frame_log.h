#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace oblanto {

// OBLANTO_FRAME_LOG=<file> (off when unset): when each new slide first reached the screen and
// when sync messages went out and came in, for measuring how far apart the players of a group
// change. One line each, times in nanoseconds of CLOCK_MONOTONIC and CLOCK_REALTIME:
//   frame <mono>                                  every swapped frame
//   video <mono> <stream µs>                      a swapped frame that drew a new video picture,
//                                                 and that picture's time in its video
//   change <mono> <real> <syncid>                 a new main slide was set (before it is drawn)
//   slide <mono> <real> <syncid> <uuid>           the first frame that shows a new main slide
//   send <mono> <real> <action> <syncid> <uuid>   a master handed a datagram to its socket
//   recv <mono> <real> <action> <syncid> <uuid>   a slave took a datagram of its group, or a task
//                                                 of its world-sync master's document (each time
//                                                 a new document lists it)
// <uuid> of a slide line is the message that made the change ("-" when none did); an empty text
// is "-" and a blank inside one "%20". Lines are buffered and written by a thread of their own:
// the render thread that logs frames never waits on the disk.
class FrameLog {
 public:
  // None when OBLANTO_FRAME_LOG is unset or the file cannot be opened.
  static FrameLog* instance();

  static std::int64_t monotonicNs();
  static std::int64_t realtimeNs();

  void frame(std::int64_t mono);
  // A video picture of time `streamUs` goes into the frame being drawn (render thread).
  void videoDrawn(std::int64_t streamUs) { videoDrawn_.store(streamUs); }
  void changed(std::int64_t mono, std::int64_t real, std::string_view syncId);
  // `syncId` of the slide; the cause noted for it last, if any, goes with it.
  void slide(std::int64_t mono, std::int64_t real, std::string_view syncId);
  void sent(std::string_view action, std::string_view syncId, std::string_view uuid);
  void received(std::string_view action, std::string_view syncId, std::string_view uuid);
  // The message that is about to show the slide `syncId`.
  void noteCause(std::string_view syncId, std::string_view uuid);

  // Everything logged so far is in the file.
  void flush();

  explicit FrameLog(std::FILE* file);
  ~FrameLog();
  FrameLog(const FrameLog&) = delete;
  FrameLog& operator=(const FrameLog&) = delete;

 private:
  void append(std::string line);
  void writeLoop();

  std::FILE* file_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable written_;
  std::string pending_;
  std::uint64_t appended_ = 0, done_ = 0;
  // The message noted for each sync id, and when: a change it meant comes within seconds.
  std::map<std::string, std::pair<std::string, std::int64_t>, std::less<>> causes_;
  std::atomic<std::int64_t> videoDrawn_{-1};  // µs, -1: no new picture since the last swap
  bool ending_ = false;
  std::thread writer_;
};

}  // namespace oblanto
