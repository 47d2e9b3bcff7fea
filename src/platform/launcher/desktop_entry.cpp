#include "platform/launcher/desktop_entry.h"

namespace oblanto {
namespace {

std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// The escapes of a string value: \s, \n, \t, \r and \\.
std::string unescaped(std::string_view value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\' || i + 1 == value.size()) {
      out += value[i];
      continue;
    }
    switch (const char next = value[++i]) {
      case 's': out += ' '; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case '\\': out += '\\'; break;
      default: out += '\\', out += next;
    }
  }
  return out;
}

}  // namespace

std::optional<DesktopEntry> DesktopEntry::parse(std::string_view text) {
  DesktopEntry entry;
  std::string type;
  bool inEntry = false;
  bool hidden = false;
  while (!text.empty()) {
    const auto end = text.find('\n');
    const std::string_view line = trimmed(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      inEntry = line == "[Desktop Entry]";
      continue;
    }
    const auto equals = line.find('=');
    if (!inEntry || equals == std::string_view::npos) continue;
    // Localised keys (Name[de]) are other keys.
    const std::string_view key = trimmed(line.substr(0, equals));
    const std::string value = unescaped(trimmed(line.substr(equals + 1)));
    if (key == "Type") type = value;
    else if (key == "Exec") entry.exec = value;
    else if (key == "Name") entry.name = value;
    else if (key == "Icon") entry.icon = value;
    else if (key == "Hidden") hidden = value == "true";
  }
  if (type != "Application" || hidden || entry.exec.empty()) return std::nullopt;
  return entry;
}

std::optional<std::vector<std::string>> DesktopEntry::commandFor(const std::string& file,
                                                                 const std::string& entryPath) const {
  std::vector<std::string> words;
  std::string word;
  bool started = false;   // a word has begun, also an empty quoted one
  bool expanded = false;  // a field code is part of it
  bool tookFile = false;
  bool programExpanded = false;
  auto endWord = [&] {
    if (started) {
      // The program comes from the line itself, never from the file or the entry.
      if (words.empty() && expanded) programExpanded = true;
      words.push_back(word);
    }
    word.clear();
    started = expanded = false;
  };
  const std::string_view line = exec;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == ' ' || c == '\t' || c == '\n') {
      endWord();
    } else if (c == '"') {
      // Inside quotes a backslash keeps the next ", `, $ or \ as it is; field codes stay text.
      started = true;
      for (++i;; ++i) {
        if (i >= line.size()) return std::nullopt;
        if (line[i] == '"') break;
        if (line[i] == '\\' && i + 1 < line.size() &&
            std::string_view("\"`$\\").find(line[i + 1]) != std::string_view::npos)
          ++i;
        word += line[i];
      }
    } else if (c == '%') {
      if (++i >= line.size()) return std::nullopt;
      expanded = expanded || line[i] != '%';
      const bool alone = !started && (i + 1 == line.size() || line[i + 1] == ' ' || line[i + 1] == '\t');
      switch (line[i]) {
        case '%': word += '%', started = true; break;
        case 'f':
        case 'F':
        case 'u':
        case 'U':
          // A local file may be passed as a path for an URL code as well.
          word += file, started = true, tookFile = true;
          break;
        case 'i':
          if (words.empty()) programExpanded = true;
          if (alone && !icon.empty()) words.insert(words.end(), {"--icon", icon});
          break;
        case 'c': word += name, started = true; break;
        case 'k': word += entryPath, started = true; break;
        case 'd':
        case 'D':
        case 'n':
        case 'N':
        case 'v':
        case 'm': break;  // deprecated: dropped
        default: return std::nullopt;
      }
    } else {
      word += c;
      started = true;
    }
  }
  endWord();
  if (words.empty() || words.front().empty() || programExpanded) return std::nullopt;
  if (!tookFile) words.push_back(file);
  return words;
}

}  // namespace oblanto
