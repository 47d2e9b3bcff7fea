// Switches crash collection on for the folder given, says "ready" and then faults as its second
// argument says: segv, bus, fpe, ill, abrt, stack (a stack overflow) or thread (a fault in another
// thread); "wait" waits for a signal from outside.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/fatal_signal_crash_reporter.h"

namespace probe {

volatile int zero = 0;
volatile int seven = 7;
volatile int* nowhere = nullptr;

// No tail call and no frame left out: each level takes stack.
volatile bool forever = true;
int deeper(int level) {
  volatile char block[4096];
  block[0] = static_cast<char>(level);
  return forever ? deeper(level + 1) + block[0] : level;
}

void faultInThread() { *nowhere = 2; }

void fault(const std::string& kind, const char* folder) {
  if (kind == "segv") *nowhere = 1;
  if (kind == "fpe") std::printf("%d\n", seven / zero);
  if (kind == "ill") __builtin_trap();
  if (kind == "abrt") std::abort();
  if (kind == "stack") std::printf("%d\n", deeper(0));
  if (kind == "bus") {
    // A page of a file that has no bytes there.
    const std::string path = std::string(folder) + "/empty";
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    auto* page = static_cast<volatile char*>(::mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0));
    std::printf("%d\n", page[0]);
  }
  if (kind == "thread") std::thread(faultInThread).join();
  if (kind == "wait")
    for (;;) ::pause();
}

}  // namespace probe

int main(int argc, char* argv[]) {
  if (argc < 3) return 2;
  const rlimit noCore{0, 0};
  ::setrlimit(RLIMIT_CORE, &noCore);
  oblanto::FatalSignalCrashReporter reporter(std::string(argv[1]) + "/Crashes", "9.8.7-probe");
  reporter.setUserId("PROBE-SERIAL");
  reporter.setCustomValue("serial", "PROBE-SERIAL");
  reporter.setCrashCollectionEnabled(true);
  std::puts("ready");
  std::fflush(stdout);
  probe::fault(argv[2], argv[1]);
  return 0;
}
