// oblanto-openvpn-check <folder> <configuration>: whether root's openvpn may read the
// configuration of <folder> (a folder of root's): the same check the player makes when a VPN
// archive arrives. Prints the files it names, one a line. Exit 0: it may, every file is there;
// 2: it may so far, but a file it names is not there yet (the list says which to add); 1: it may
// not (why on standard error); 64: wrong use.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>

#include "tasks/model/openvpn_config_check.h"

namespace {

// The file at `path` below the folder, taken part by part without following a link; none when
// it is not a regular file there.
std::optional<int> openInside(int folder, const std::string& path) {
  int at = dup(folder);
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = path.find('/', start);
    const std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    const bool last = slash == std::string::npos;
    const int next = openat(at, part.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | (last ? O_NONBLOCK : O_DIRECTORY));
    close(at);
    if (next < 0) return std::nullopt;
    if (last) {
      struct stat info {};
      if (fstat(next, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(next);
        return std::nullopt;
      }
      return next;
    }
    at = next;
    start = slash + 1;
  }
}

std::optional<std::string> readInside(int folder, const std::string& path) {
  const auto fd = openInside(folder, path);
  if (!fd) return std::nullopt;
  std::string text;
  char buffer[8192];
  for (;;) {
    const ssize_t got = read(*fd, buffer, sizeof buffer);
    if (got <= 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  close(*fd);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: oblanto-openvpn-check <folder> <configuration>\n");
    return 64;
  }
  const int folder = open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) {
    std::fprintf(stderr, "oblanto-openvpn-check: no folder %s\n", argv[1]);
    return 64;
  }
  const auto check = oblanto::checkOpenVpnConfiguration(
      argv[2], [folder](const std::string& path) { return readInside(folder, path); });
  if (check.refusal) {
    std::fprintf(stderr, "%s\n", check.refusal->c_str());
    return 1;
  }
  bool complete = check.missing.empty();
  for (const std::string& file : check.files) {
    std::printf("%s\n", file.c_str());
    if (const auto fd = openInside(folder, file)) close(*fd);
    else complete = false;
  }
  return complete ? 0 : 2;
}
