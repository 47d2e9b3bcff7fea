/*
 * Gathers port path, rate and data text for a serial send, and picks a port when needed.
 * Parameters are read in their given order and a later one overwrites an earlier one, so
 * "baudrate" after "interface" wins. The rate stays text until rs232Rate converts it.
 */
#include "input/model/rs232_params.h"

#include <string_view>

#include "base/number_text.h"
#include "base/text.h"

namespace oblanto {
namespace {

// Drops empty pieces, so "a,,b" gives two and an empty text gives none. Callers must therefore
// check the count before they index.
std::vector<std::string> piecesOf(std::string_view text, char separator) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t at = text.find(separator, start);
    const std::string_view piece = text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start);
    if (!piece.empty()) pieces.emplace_back(piece);
    if (at == std::string_view::npos) break;
    start = at + 1;
  }
  return pieces;
}

}  // namespace

RS232Params readRS232Params(const std::vector<EventAction::Param>& params) {
  RS232Params out;
  for (const auto& p : params) {
    if (p.name == "port") {
      out.portPath = p.value;
    } else if (p.name == "baudrate") {
      out.rateText = p.value;
    } else if (p.name == "data") {
      out.dataText = p.value;
    } else if (p.name == "interface") {
      // "/dev/ttyS0:19200,n" sets the path to "/dev/ttyS0" and the rate to "19200", and the extra
      // "n" adds one info line.
      const auto pieces = piecesOf(p.value, ':');
      std::string speed;
      if (p.value.find(':') != std::string::npos) {
        // "path:rate": a value with a colon and only one piece sets the path alone.
        if (!pieces.empty()) out.portPath = pieces[0];
        // Pieces after a second colon are ignored.
        if (pieces.size() > 1) speed = pieces[1];
      } else if (!pieces.empty()) {
        // Without a colon the value is all speed, and the path read so far stays.
        speed = pieces[0];
      }
      const auto speedPieces = piecesOf(speed, ',');
      // An interface value without a rate leaves an earlier "baudrate" in force.
      if (!speedPieces.empty()) out.rateText = speedPieces[0];
      for (std::size_t i = 1; i < speedPieces.size(); ++i)
        out.infoLines.emplace_back("RS232 Event to much information in interface string");
    } else {
      out.infoLines.push_back("RS232 Event " + p.name);
    }
  }
  return out;
}

long rs232Rate(const std::string& rateText) { return static_cast<long>(parseInt64(rateText).value_or(9600)); }

std::optional<std::string> fallbackRS232Port(const std::vector<std::string>& listed,
                                             const std::optional<std::string>& rfidReaderPort,
                                             const std::optional<std::string>& serialInputPort) {
  std::optional<std::string> chosen;
  for (const std::string& path : listed) {
    const std::string lower = lowerAscii(path);
    if (lower.find("bluetooth") != std::string::npos || lower.find("wlan") != std::string::npos ||
        lower.find("debug-console") != std::string::npos)
      continue;
    // These compare the path exactly as listed, not lower-cased; an unset port excludes nothing.
    if (rfidReaderPort && path == *rfidReaderPort) continue;
    if (serialInputPort && path == *serialInputPort) continue;
    // No break here: each later match replaces the one before, which makes the last one win.
    chosen = path;
  }
  return chosen;
}

}  // namespace oblanto
