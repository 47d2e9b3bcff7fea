/*
 * Turns both kinds of playlist error into one-line text and throws them wrapped in a single
 * exception type that carries the error and its text.
 */
#include "playlist/model/reading/playlist_error.h"

namespace oblanto {

std::string ParserError::description() const {
  switch (kind_) {
    case Case::noSubelements: return "noSubelements(\"" + text_ + "\")";
    case Case::emptyContentTag: return "emptyContentTag";
    case Case::invalidPosition: return "invalidPosition";
  }
  return "unknown";
}

std::string DecodingError::description() const {
  const char* name = "dataCorrupted";
  switch (kind) {
    case Kind::keyNotFound: name = "keyNotFound"; break;
    case Kind::valueNotFound: name = "valueNotFound"; break;
    case Kind::typeMismatch: name = "typeMismatch"; break;
    case Kind::dataCorrupted: name = "dataCorrupted"; break;
  }
  std::string text = name;
  // An empty path or message drops out with its separator: keyNotFound with path "a" and no
  // message gives "keyNotFound at a".
  if (!path.empty()) text += " at " + path;
  if (!message.empty()) text += ": " + message;
  return text;
}

std::string describe(const PlaylistError& error) {
  return std::visit([](const auto& e) { return e.description(); }, error);
}

bool isParserError(const PlaylistError& error, ParserError::Case kind) {
  // Null when the variant holds a DecodingError, so the answer is then false.
  const auto* parser = std::get_if<ParserError>(&error);
  return parser && parser->kind() == kind;
}

// The text is built from error_, not the moved-from parameter, so error_ must stay declared before
// description_.
PlaylistException::PlaylistException(PlaylistError error)
    : error_(std::move(error)), description_(describe(error_)) {}

void fail(DecodingError::Kind kind, std::string path, std::string message) {
  throw PlaylistException(DecodingError{kind, std::move(path), std::move(message)});
}

void fail(ParserError error) { throw PlaylistException(std::move(error)); }

}  // namespace oblanto
