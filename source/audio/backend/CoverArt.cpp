// Embedded cover art over TagLib: ID3v2 pictures (MP3, WAV, AIFF), FLAC picture blocks,
// the pictures of Ogg comments (Vorbis, Opus, Ogg FLAC) and MP4 "covr" atoms.

#include "audio/backend/FileTags.h"

#include <taglib/aifffile.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4tag.h>
#include <taglib/mpegfile.h>
#include <taglib/wavfile.h>
#include <taglib/xiphcomment.h>

namespace vemro {
namespace {

std::string Bytes(const TagLib::ByteVector& Data) { return std::string(Data.data(), Data.size()); }

std::string FromId3v2(const TagLib::ID3v2::Tag* Tag) {
  if (!Tag) return {};
  std::string First;
  for (const TagLib::ID3v2::Frame* Frame : Tag->frameListMap()["APIC"]) {
    const auto* Picture = dynamic_cast<const TagLib::ID3v2::AttachedPictureFrame*>(Frame);
    if (!Picture || Picture->picture().isEmpty()) continue;
    if (Picture->type() == TagLib::ID3v2::AttachedPictureFrame::FrontCover)
      return Bytes(Picture->picture());
    if (First.empty()) First = Bytes(Picture->picture());
  }
  return First;
}

std::string FromFlacPictures(const TagLib::List<TagLib::FLAC::Picture*>& Pictures) {
  std::string First;
  for (const TagLib::FLAC::Picture* Picture : Pictures) {
    if (Picture->data().isEmpty()) continue;
    if (Picture->type() == TagLib::FLAC::Picture::FrontCover) return Bytes(Picture->data());
    if (First.empty()) First = Bytes(Picture->data());
  }
  return First;
}

std::string FromMp4(const TagLib::MP4::Tag* Tag) {
  if (!Tag || !Tag->contains("covr")) return {};
  for (const TagLib::MP4::CoverArt& Cover : Tag->item("covr").toCoverArtList())
    if (!Cover.data().isEmpty()) return Bytes(Cover.data());
  return {};
}

}  // namespace

std::string ReadCoverArt(const std::string& FileName) {
  TagLib::FileRef Ref(FileName.c_str(), false);
  if (Ref.isNull()) return {};
  TagLib::File* File = Ref.file();
  if (auto* Mpeg = dynamic_cast<TagLib::MPEG::File*>(File)) return FromId3v2(Mpeg->ID3v2Tag());
  if (auto* Wav = dynamic_cast<TagLib::RIFF::WAV::File*>(File)) return FromId3v2(Wav->ID3v2Tag());
  if (auto* Aiff = dynamic_cast<TagLib::RIFF::AIFF::File*>(File)) return FromId3v2(Aiff->tag());
  if (auto* Flac = dynamic_cast<TagLib::FLAC::File*>(File))
    return FromFlacPictures(Flac->pictureList());
  if (auto* Comment = dynamic_cast<TagLib::Ogg::XiphComment*>(File->tag()))
    return FromFlacPictures(Comment->pictureList());
  return FromMp4(dynamic_cast<TagLib::MP4::Tag*>(File->tag()));
}

}  // namespace vemro
