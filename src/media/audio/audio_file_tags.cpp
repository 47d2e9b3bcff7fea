#include "media/audio/audio_file_tags.h"

#include <taglib/attachedpictureframe.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mp4tag.h>
#include <taglib/mpegfile.h>
#include <taglib/tag.h>

#include <algorithm>
#include <cctype>
#include <limits>

#include "content/model/media_file_data_type.h"
#include "content/model/media_file_type.h"
#include "content/model/media_folder_type.h"
#include "content/model/media_folders_type.h"
#include "content/model/media_type.h"

namespace oblanto {
namespace {

QByteArray bytesOf(const TagLib::ByteVector& v) { return QByteArray(v.data(), static_cast<qsizetype>(v.size())); }

QByteArray id3Picture(TagLib::ID3v2::Tag* tag) {
  if (tag == nullptr) return {};
  for (auto* frame : tag->frameList("APIC")) {
    if (auto* picture = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame*>(frame)) return bytesOf(picture->picture());
  }
  return {};
}

// The cover picture of the container formats the player's demo and content use.
QByteArray artworkOf(const std::filesystem::path& file) {
  const std::string name = file.string();
  std::string ext = file.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  if (ext == ".mp3") {
    TagLib::MPEG::File f(name.c_str(), false);
    if (f.isValid() && f.hasID3v2Tag()) return id3Picture(f.ID3v2Tag());
  } else if (ext == ".flac") {
    TagLib::FLAC::File f(name.c_str(), false);
    if (f.isValid()) {
      auto pictures = f.pictureList();
      if (!pictures.isEmpty()) return bytesOf(pictures.front()->data());
      if (f.hasID3v2Tag()) return id3Picture(f.ID3v2Tag());
    }
  } else if (ext == ".m4a" || ext == ".mp4" || ext == ".aac") {
    TagLib::MP4::File f(name.c_str(), false);
    if (f.isValid() && f.tag() != nullptr && f.tag()->contains("covr")) {
      auto covers = f.tag()->item("covr").toCoverArtList();
      if (!covers.isEmpty()) return bytesOf(covers.front().data());
    }
  }
  return {};
}

}  // namespace

AudioFileTags readAudioFileTags(const std::filesystem::path& file) {
  AudioFileTags tags;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec) || std::filesystem::file_size(file, ec) == 0) return tags;
  TagLib::FileRef ref(file.string().c_str(), true, TagLib::AudioProperties::Average);
  if (ref.isNull()) return tags;
  // TagLib opens text named like an MPEG file too; a sound has a rate and a length.
  const auto* props = ref.audioProperties();
  tags.readable = props != nullptr && props->sampleRate() > 0 && props->lengthInMilliseconds() > 0;
  if (ref.tag() != nullptr) tags.title = ref.tag()->title().to8Bit(true);
  if (ref.audioProperties() != nullptr) tags.lengthSeconds = ref.audioProperties()->lengthInMilliseconds() / 1000.0;
  tags.artwork = artworkOf(file);
  return tags;
}

std::optional<std::string> libraryOriginalName(const MediaType* library, const std::string& folderId,
                                               const std::string& fileName) {
  if (library == nullptr) return std::nullopt;
  for (const auto& group : library->cgFolder) {
    if (!group) continue;
    for (const auto& folder : group->folder) {
      if (!folder || folder->id != folderId) continue;
      // Only the first folder with the id is searched.
      for (const auto& f : folder->file) {
        if (f && f->fileData && f->fileData->filename == fileName) return f->fileData->originalname;
      }
      return std::nullopt;
    }
  }
  return std::nullopt;
}

std::string audioTitle(const std::string& fileName, const std::optional<std::string>& libraryName,
                       const AudioFileTags& tags) {
  if (!tags.title.empty()) return tags.title;
  if (libraryName) return *libraryName;
  return fileName;
}

double audioLoopInterval(std::optional<double> componentDuration, double fileLength, double cutBeginning) {
  const double rest = std::max(0.0, fileLength - cutBeginning);
  return std::min(componentDuration.value_or(std::numeric_limits<double>::infinity()), rest);
}

}  // namespace oblanto
