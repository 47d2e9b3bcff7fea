/*
 * Hands text or bytes to the protoc program through a file and a shell, so tests can check wire
 * bytes against a second encoder. Both directions share one path: the input is written to disk,
 * protoc reads it on stdin, and its exit status travels back at the end of its output. The hex
 * helpers let a test write and print such bytes as text.
 */
#pragma once

// protoc as an independent implementation of the sync message's wire form: --encode turns the
// text form into bytes, --decode bytes into the text form.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "support/command_output.h"

namespace oblanto::testing {

class ProtocOracle {
 public:
  ProtocOracle() {
    char pattern[] = "/tmp/protoc-oracle-XXXXXX";
    input_ = mkdtemp(pattern) ? std::string(pattern) + "/in" : "/tmp/protoc-oracle-in";
  }
  ~ProtocOracle() {
    std::error_code ec;
    std::filesystem::remove_all(std::filesystem::path(input_).parent_path(), ec);
  }
  // Empty output with ok false when protoc refuses the input.
  std::string encode(const std::string& text, bool* ok = nullptr) { return run("--encode", text, ok); }
  std::string decode(const std::string& bytes, bool* ok = nullptr) { return run("--decode", bytes, ok); }

 private:
  std::string run(const char* mode, const std::string& input, bool* ok) {
    {
      // The inner scope closes the stream, which flushes it, before the shell opens the file;
      // trunc drops the previous call's input.
      std::ofstream out(input_, std::ios::binary | std::ios::trunc);
      out << input;
    }
    const std::string marker = "@@protoc-rc:";
    std::string output = commandOutput(std::string(OBLANTO_PROTOC) + " " + mode + "=com.kestrune.sync.SyncMessage -I " +
                                       OBLANTO_SRC_DIR + " " + OBLANTO_SRC_DIR + "/groups/model/sync.proto < " +
                                       input_ + " 2>/dev/null; printf '" + marker + "%s' $?");
    // Searched from the end, since protoc's own output may contain the marker text too.
    const auto at = output.rfind(marker);
    const bool good = at != std::string::npos && output.substr(at + marker.size()) == "0";
    if (ok) *ok = good;
    return at == std::string::npos ? output : output.substr(0, at);
  }
  std::string input_;
};

inline std::string fromHex(const std::string& hex) {
  std::string bytes;
  // Two digits make a byte, so an odd last digit is dropped: "0a1" gives the single byte 0x0a.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

inline std::string toHex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : bytes) {
    hex.push_back(digits[c >> 4]);
    hex.push_back(digits[c & 15]);
  }
  return hex;
}

}  // namespace oblanto::testing
