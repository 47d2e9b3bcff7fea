/*
 * Turns the bytes of a programme guide into plain records. decodeEPGDataType parses the XML and
 * walks the root's children, handing each channel or programme element to its builder; the
 * builders fetch their fields through textOf, and programme times also go through parseEPGTime.
 * Missing fields become empty texts or empty optionals, so a poor entry stays in the list.
 */
#include "playlist/model/epg_data_type.h"

#include <pugixml.hpp>

#include <array>
#include <chrono>
#include <cstring>

#include "base/text.h"

namespace oblanto {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Expects digits only, which parseEPGTime checks first. Its longest input is the four-digit year,
// so the int cannot overflow.
int number(std::string_view digits) {
  int n = 0;
  for (char c : digits) n = n * 10 + (c - '0');
  return n;
}

// Days from 1970-01-01 to a civil date of the proleptic Gregorian calendar.
long long daysFromCivil(int y, unsigned m, unsigned d) {
  // Years are counted from March, which puts the leap day at the end of the year; January and
  // February therefore belong to the year before.
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Day of the year with 1 March as 0. For 17 May, m - 3 is 2, (153 * 2 + 2) / 5 is 61 (March and
  // April), and 61 + 17 - 1 gives 77.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 2026-05-17 the era is 5 and doe is 9573, so 730485 + 9573 - 719468 gives day 20590.
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

// The month must lie in 1 to 12, as it indexes the table.
unsigned daysInMonth(int y, unsigned m) {
  static constexpr std::array<unsigned, 12> days{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m == 2 && leap ? 29 : days[m - 1];
}

// Returns an owned copy, so the records outlive the parsed document.
std::string trimmedText(const char* text) { return std::string(trimmed(text)); }

// The text of the attribute `name`, else of the first child element `name`; none without either.
std::optional<std::string> textOf(const pugi::xml_node& node, const char* name) {
  // An attribute that is present but empty still wins over a child element of the same name.
  if (pugi::xml_attribute a = node.attribute(name)) return trimmedText(a.value());
  if (pugi::xml_node child = node.child(name)) return trimmedText(child.text().get());
  return std::nullopt;
}

std::string textOr(const pugi::xml_node& node, const char* name) { return textOf(node, name).value_or(""); }

std::optional<EPGDataChannelImageType> imageOf(const pugi::xml_node& node) {
  pugi::xml_node icon = node.child("icon");
  // An icon element without "src" gives an image with an empty src, not an absent image.
  if (!icon) return std::nullopt;
  return EPGDataChannelImageType{textOr(icon, "src")};
}

EPGDataChannelType channelOf(const pugi::xml_node& node) {
  EPGDataChannelType c;
  c.id = textOr(node, "id");
  if (pugi::xml_node name = node.child("display-name")) {
    c.display_name = EPGDataChannelNameType{textOr(name, "lang"), trimmedText(name.text().get())};
  }
  c.icon = imageOf(node);
  return c;
}

EPGDataProgrammeType programmeOf(const pugi::xml_node& node) {
  EPGDataProgrammeType p;
  p.channel = textOr(node, "channel");
  p.start = textOr(node, "start");
  p.stop = textOr(node, "stop");
  // A time that does not parse leaves the date empty, while the raw text stays in start or stop.
  p.startDate = parseEPGTime(p.start);
  p.stopDate = parseEPGTime(p.stop);
  p.title = textOr(node, "title");
  p.desc = textOr(node, "desc");
  p.icon = imageOf(node);
  return p;
}

}  // namespace

std::optional<TimePoint> parseEPGTime(std::string_view text) {
  // "20260517203000 +0200": 14 digits, a blank, a sign and 4 digits.
  if (text.size() != 20 || text[14] != ' ' || (text[15] != '+' && text[15] != '-')) return std::nullopt;
  for (std::size_t i = 0; i < 20; ++i)
    if (i != 14 && i != 15 && !isDigit(text[i])) return std::nullopt;
  const int year = number(text.substr(0, 4));
  const int month = number(text.substr(4, 2));
  const int day = number(text.substr(6, 2));
  const int hour = number(text.substr(8, 2));
  const int minute = number(text.substr(10, 2));
  const int second = number(text.substr(12, 2));
  const int offsetHours = number(text.substr(16, 2));
  const int offsetMinutes = number(text.substr(18, 2));
  // The month is tested before daysInMonth is called, since 0 or 13 would index outside its table.
  if (month < 1 || month > 12 || day < 1 || static_cast<unsigned>(day) > daysInMonth(year, month)) return std::nullopt;
  // Hour 24 and a leap second written as 60 give no time.
  if (hour > 23 || minute > 59 || second > 59 || offsetHours > 23 || offsetMinutes > 59) return std::nullopt;
  // The sign covers hours and minutes together: "-0130" is (60 + 30) * 60 * -1, or -5400 seconds.
  const long long offset = (offsetHours * 60LL + offsetMinutes) * 60 * (text[15] == '-' ? -1 : 1);
  // Local time minus the offset is UTC: "20260517203000 +0200" is 20590 * 86400 + 73800 - 7200 =
  // 1779042600, which is 18:30 UTC.
  const long long seconds = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 +
                            hour * 3600LL + minute * 60LL + second - offset;
  return TimePoint(std::chrono::duration_cast<TimePoint::duration>(std::chrono::seconds(seconds)));
}

std::optional<EPGDataType> decodeEPGDataType(std::string_view body) {
  pugi::xml_document doc;
  if (!doc.load_buffer(body.data(), body.size(), pugi::parse_default)) return std::nullopt;
  pugi::xml_node root = doc.document_element();
  // An HTML page can be well-formed XML, so the root's name is checked as well; any other root is
  // accepted and may give an empty guide.
  if (!root || equalsIgnoringAsciiCase(root.name(), "html")) return std::nullopt;
  EPGDataType guide;
  for (pugi::xml_node child = root.first_child(); child; child = child.next_sibling()) {
    if (child.type() != pugi::node_element) continue;
    if (std::strcmp(child.name(), "channel") == 0) {
      guide.channel.push_back(channelOf(child));
    } else if (std::strcmp(child.name(), "programme") == 0) {
      guide.programme.push_back(programmeOf(child));
    }
  }
  return guide;
}

}  // namespace oblanto
