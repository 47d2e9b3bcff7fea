/*
 * Turns configuration text into a list of directives, or stops at the first thing it will not
 * accept and says why. The text passes through stages that build on each other: a scan for control
 * characters, a split at newlines, a length check over the lines, then a pass that tokenizes lines
 * and gathers an inline block into one directive. A refusal returns at once, so directives
 * collected before it stay in the result but are not the whole configuration.
 */
#include "tasks/model/openvpn_config_reader.h"

namespace oblanto {
namespace {

// openvpn's limits: its line buffer (a longer line is cut, so the rest would be read as another
// line) and its word count (more words are dropped).
constexpr std::size_t kLineBytes = 255;
constexpr std::size_t kWords = 16;

// isspace() of the C locale, and the end of the line, as openvpn's tokenizer sees them.
bool space(char c) { return c == '\0' || c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::string at(int line) { return "line " + std::to_string(line) + ": "; }

// The words of one line, or why openvpn would warn and skip it, or stop.
std::optional<std::string> words(std::string_view line, int number, std::vector<std::string>& out) {
  enum class State { initial, unquoted, quoted, singleQuoted } state = State::initial;
  bool backslash = false;
  std::string word;
  // One step past the last character reads as NUL, which space() counts as a blank, so a word that
  // reaches the end of the line is closed like any other.
  for (std::size_t i = 0; i <= line.size(); ++i) {
    const char in = i < line.size() ? line[i] : '\0';
    char taken = '\0';
    bool ended = false;
    // Whether such a byte is a blank depends on the C library's locale: none is taken.
    if (static_cast<unsigned char>(in) >= 0x80) return at(number) + "a byte beyond ASCII outside a comment";
    if (!backslash && in == '\\' && state != State::singleQuoted) {
      backslash = true;
      continue;
    }
    switch (state) {
      case State::initial:
        if (space(in)) break;
        // A comment where a word would begin, escaped or not.
        if (in == ';' || in == '#') return std::nullopt;
        if (!backslash && in == '"') state = State::quoted;
        else if (!backslash && in == '\'') state = State::singleQuoted;
        else {
          taken = in;
          state = State::unquoted;
        }
        break;
      case State::unquoted:
        if (!backslash && space(in)) ended = true;
        else taken = in;
        break;
      case State::quoted:
        if (!backslash && in == '"') ended = true;
        else taken = in;
        break;
      case State::singleQuoted:
        if (in == '\'') ended = true;
        else taken = in;
        break;
    }
    // A closing quote ends the word without a blank: "a"b gives the two words a and b, and ""
    // gives an empty word.
    if (ended) {
      out.push_back(std::move(word));
      word.clear();
      state = State::initial;
      if (out.size() > kWords) return at(number) + "more than " + std::to_string(kWords) + " words";
    }
    if (backslash && taken != '\0' && !(taken == '\\' || taken == '"' || space(taken)))
      return at(number) + "a backslash before \"" + std::string(1, taken) + "\"";
    backslash = false;
    if (taken != '\0') word += taken;
  }
  if (state == State::quoted) return at(number) + "no closing quotation (\")";
  if (state == State::singleQuoted) return at(number) + "no closing single quotation (')";
  // Still unquoted here means the closing NUL was itself escaped, so the word never ended.
  if (state != State::initial) return at(number) + "a backslash at the end";
  return std::nullopt;
}

}  // namespace

OpenVpnReading readOpenVpnConfiguration(std::string_view text, bool blockText) {
  OpenVpnReading reading;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // NUL is tested by itself because space() accepts it.
    if ((byte < 0x20 && !space(c)) || byte == 0x7f || byte == 0) {
      reading.refusal = "a control character (" + std::to_string(byte) + ")";
      return reading;
    }
  }
  std::vector<std::string_view> lines;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find('\n', start);
    const std::size_t stop = end == std::string_view::npos ? text.size() : end;
    lines.push_back(text.substr(start, stop - start));
    start = stop + 1;
  }
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i].size() >= kLineBytes) {
      reading.refusal = at(static_cast<int>(i) + 1) + "longer than " + std::to_string(kLineBytes - 1) + " bytes";
      return reading;
    }

  for (std::size_t i = 0; i < lines.size(); ++i) {
    const int number = static_cast<int>(i) + 1;
    std::string_view line = lines[i];
    // Left in place, the mark's bytes would be refused by words() as beyond ASCII, as happens in
    // block text.
    if (i == 0 && !blockText && line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
    OpenVpnDirective directive;
    directive.line = number;
    if (auto refused = words(line, number, directive.words)) {
      reading.refusal = *refused;
      return reading;
    }
    if (directive.words.empty()) continue;
    std::string& name = directive.words.front();
    // Stripped before the tag test, so --<ca> opens a block just as <ca> does; a lone -- stays a
    // name.
    if (name.size() >= 3 && name.starts_with("--")) name.erase(0, 2);
    if (directive.words.size() == 1 && name.size() >= 2 && name.front() == '<' && name.back() == '>') {
      const std::string tag = name.substr(1, name.size() - 2);
      const std::string close = "</" + tag + ">";
      std::string block;
      bool closed = false;
      // Moves the outer index too, so parsing resumes after the end tag and the block's lines are
      // never tokenized.
      for (++i; i < lines.size(); ++i) {
        std::string_view content = lines[i];
        while (!content.empty() && space(content.front())) content.remove_prefix(1);
        if (content.starts_with(close)) {
          closed = true;
          break;
        }
        block.append(lines[i]).push_back('\n');
      }
      if (!closed) {
        reading.refusal = at(number) + "the inline block <" + tag + "> has no " + close;
        return reading;
      }
      directive.words = {tag, block};
      directive.isInline = true;
    }
    reading.directives.push_back(std::move(directive));
  }
  return reading;
}

}  // namespace oblanto
