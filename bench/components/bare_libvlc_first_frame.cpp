// The reference of the stream start benchmark: a bare libVLC program that opens one URL with the
// same video callbacks the player uses and prints the milliseconds from play to the first
// picture handed to its display callback (or -1 after 30 s).
#include <vlc/vlc.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

namespace {

std::atomic<bool> shown{false};
std::vector<unsigned char> buffer;

unsigned setup(void**, char* chroma, unsigned* width, unsigned* height, unsigned* pitches, unsigned* lines) {
  std::memcpy(chroma, "I420", 4);
  const unsigned w = (*width + 1) & ~1u, h = (*height + 1) & ~1u;
  *width = w;
  *height = h;
  pitches[0] = w;
  pitches[1] = pitches[2] = w / 2;
  lines[0] = h;
  lines[1] = lines[2] = h / 2;
  buffer.assign(static_cast<std::size_t>(w) * h * 3 / 2, 0);
  return 1;
}

void* lock(void*, void** planes) {
  const std::size_t y = buffer.size() * 2 / 3;
  planes[0] = buffer.data();
  planes[1] = buffer.data() + y;
  planes[2] = buffer.data() + y + y / 4;
  return nullptr;
}

void display(void*, void*) { shown = true; }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s URL\n", argv[0]);
    return 2;
  }
  libvlc_instance_t* vlc = libvlc_new(0, nullptr);
  libvlc_media_t* media = libvlc_media_new_location(vlc, argv[1]);
  libvlc_media_player_t* player = libvlc_media_player_new_from_media(media);
  libvlc_video_set_format_callbacks(player, setup, nullptr);
  libvlc_video_set_callbacks(player, lock, nullptr, display, nullptr);
  const auto start = std::chrono::steady_clock::now();
  libvlc_media_player_play(player);
  while (!shown && std::chrono::steady_clock::now() - start < std::chrono::seconds(30))
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::printf("%.1f\n", shown ? ms : -1.0);
  libvlc_media_player_stop(player);
  libvlc_media_player_release(player);
  libvlc_media_release(media);
  libvlc_release(vlc);
  return shown ? 0 : 1;
}
