/*
 * Fills a SoundFileTags from a file with TagLib, behind a single exported C entry point. The entry
 * calls readTags(), which takes title and length through TagLib's generic FileRef, then has
 * artworkOf() open the file a second time with the class for its format, because the covers are
 * read through format-specific interfaces. What is missing stays at its default.
 */
#include "platform/audio/sound_tag_reader.h"

#include <taglib/attachedpictureframe.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mp4tag.h>
#include <taglib/mpegfile.h>
#include <taglib/tag.h>
#include <taglib/tstring.h>

namespace oblanto {
namespace {

// The explicit size keeps the zero bytes that encoded pictures contain.
std::string bytesOf(const TagLib::ByteVector& v) { return std::string(v.data(), v.size()); }

std::string id3Picture(TagLib::ID3v2::Tag* tag) {
  if (tag == nullptr) return {};
  for (auto* frame : tag->frameList("APIC")) {
    // The frame list holds base-class pointers, so the cast picks out real picture frames; the
    // first one wins, whatever its picture type.
    if (auto* picture = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame*>(frame)) return bytesOf(picture->picture());
  }
  return {};
}

// The cover picture of the container formats the player's demo and content use.
std::string artworkOf(const std::filesystem::path& file) {
  const std::string name = file.string();
  // The tag library's upper case is ASCII's, whatever the process locale.
  const TagLib::String ext = TagLib::String(file.extension().string(), TagLib::String::UTF8).upper();
  if (ext == ".MP3") {
    // Passing false skips reading the audio properties, which readTags() has already taken.
    TagLib::MPEG::File f(name.c_str(), false);
    if (f.isValid() && f.hasID3v2Tag()) return id3Picture(f.ID3v2Tag());
  } else if (ext == ".FLAC") {
    TagLib::FLAC::File f(name.c_str(), false);
    if (f.isValid()) {
      // FLAC's own picture blocks come first; an ID3v2 tag in the same file is only the fallback.
      auto pictures = f.pictureList();
      if (!pictures.isEmpty()) return bytesOf(pictures.front()->data());
      if (f.hasID3v2Tag()) return id3Picture(f.ID3v2Tag());
    }
  } else if (ext == ".M4A" || ext == ".MP4" || ext == ".AAC") {
    TagLib::MP4::File f(name.c_str(), false);
    if (f.isValid() && f.tag() != nullptr && f.tag()->contains("covr")) {
      auto covers = f.tag()->item("covr").toCoverArtList();
      if (!covers.isEmpty()) return bytesOf(covers.front().data());
    }
  }
  return {};
}

SoundFileTags readTags(const std::filesystem::path& file) {
  SoundFileTags tags;
  TagLib::FileRef ref(file.c_str(), true, TagLib::AudioProperties::Average);
  if (ref.isNull()) return tags;
  // TagLib opens text named like an MPEG file too; a sound has a rate and a length.
  const auto* props = ref.audioProperties();
  tags.readable = props != nullptr && props->sampleRate() > 0 && props->lengthInMilliseconds() > 0;
  // True asks for UTF-8 rather than Latin-1.
  if (ref.tag() != nullptr) tags.title = ref.tag()->title().to8Bit(true);
  if (props != nullptr) tags.lengthSeconds = props->lengthInMilliseconds() / 1000.0;
  tags.artwork = artworkOf(file);
  return tags;
}

}  // namespace
}  // namespace oblanto

// C linkage keeps the name unmangled, so it must match kReadSoundTagsSymbol exactly to be found.
extern "C" __attribute__((visibility("default"))) void oblantoReadSoundTags(const char* file,
                                                                            oblanto::SoundFileTags& tags) {
  tags = oblanto::readTags(file);
}
