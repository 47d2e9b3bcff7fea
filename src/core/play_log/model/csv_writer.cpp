/*
 * Turns rows of optional fields into delimited text and finds where whole rows end in such text. A
 * row passes from appendRow to appendField, which decides on quoting, and on to appendUtf8, which
 * copies valid sequences and replaces the rest. completeRowsLength depends on that quoting to tell
 * a row delimiter from a line break inside a field, so the two must change together.
 */
#include "core/play_log/model/csv_writer.h"

#include <cstdint>

namespace oblanto {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// Length of the valid UTF-8 sequence at the start of `s`, or 0 when it is not one.
size_t validSequenceLength(std::string_view s) {
  // `s` must not be empty: its first byte is read without a check.
  const auto b0 = static_cast<std::uint8_t>(s[0]);
  if (b0 < 0x80) return 1;
  size_t length;
  std::uint32_t min;
  std::uint32_t cp;
  if ((b0 & 0xE0) == 0xC0) {
    length = 2, min = 0x80, cp = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    length = 3, min = 0x800, cp = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    length = 4, min = 0x10000, cp = b0 & 0x07;
  } else {
    return 0;
  }
  if (s.size() < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    const auto b = static_cast<std::uint8_t>(s[i]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  // Refuses overlong forms, surrogates and values past U+10FFFF: C0 AF decodes to 0x2F, below the
  // two-byte minimum 0x80, and gives 0.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return length;
}

void appendUtf8(std::string& out, std::string_view text, bool doubleQuotes) {
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (static_cast<unsigned char>(c) < 0x80) {
      out += c;
      if (doubleQuotes && c == '"') out += '"';
      ++i;
      continue;
    }
    const size_t n = validSequenceLength(text.substr(i));
    if (n == 0) {
      out += kReplacement;
      // Skips a single byte so that decoding resumes at the very next one: E2 82 41 becomes two
      // U+FFFD followed by "A".
      ++i;
    } else {
      out.append(text.substr(i, n));
      i += n;
    }
  }
}

}  // namespace

std::string CsvWriter::headerRow() const {
  std::string out;
  if (config_.headers.empty()) return out;
  std::vector<std::optional<std::string_view>> fields(config_.headers.begin(), config_.headers.end());
  appendRow(out, fields);
  return out;
}

void CsvWriter::appendRow(std::string& out, std::span<const std::optional<std::string_view>> fields) const {
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out += config_.fieldDelimiter;
    if (fields[i]) appendField(out, *fields[i]);
  }
  out += config_.rowDelimiter;
}

void CsvWriter::appendField(std::string& out, std::string_view field) const {
  bool quote = false;
  for (const char c : field) {
    if (c == config_.fieldDelimiter || c == '"' || c == '\r' || c == '\n' ||
        config_.rowDelimiter.find(c) != std::string::npos) {
      quote = true;
      break;
    }
  }
  if (!quote) {
    appendUtf8(out, field, false);
    return;
  }
  out += '"';
  appendUtf8(out, field, true);
  out += '"';
}

size_t completeRowsLength(std::string_view data, std::string_view rowDelimiter) {
  if (rowDelimiter.empty()) return 0;
  size_t complete = 0;
  bool inQuotes = false;
  for (size_t i = 0; i < data.size(); ++i) {
    const char c = data[i];
    if (c == '"') {
      inQuotes = !inQuotes;  // a doubled quote toggles twice
    } else if (!inQuotes && c == rowDelimiter[0] && data.substr(i, rowDelimiter.size()) == rowDelimiter) {
      i += rowDelimiter.size() - 1;
      // In a;"x CR LF y" CR LF b the quoted pair is passed over, the pair at index 8 matches, and
      // the result is 10, which leaves out the b.
      complete = i + 1;
    }
  }
  return complete;
}

}  // namespace oblanto
