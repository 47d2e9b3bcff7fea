#pragma once

// The DNS-SD client library's event loop on the Qt main loop: its watches are socket notifiers and
// its time-outs single-shot timers, so every callback of the library runs on the main thread.

#include <avahi-common/watch.h>

#include <memory>

namespace oblanto {

class DnsSdPoll {
 public:
  DnsSdPoll();
  ~DnsSdPoll();
  DnsSdPoll(const DnsSdPoll&) = delete;
  DnsSdPoll& operator=(const DnsSdPoll&) = delete;

  const AvahiPoll* api() const { return &api_; }

 private:
  AvahiPoll api_{};
};

}  // namespace oblanto
