// TAGS_Read over TagLib. Old Chinese MP3s carry GBK bytes in frames declared
// Latin-1; those are decoded as GBK when they are valid GBK and not plausible Latin-1.

#include "audio/backend/AudioLibrary.h"
#include "audio/backend/FileTags.h"
#include "audio/backend/LibraryInternals.h"
#include "base/TextEncoding.h"

#include <taglib/fileref.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2frame.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/tag.h>
#include <taglib/textidentificationframe.h>

#include <cstring>
#include <string>

namespace vemro {
namespace {

// Latin-1 text keeps its accented letters apart, between ASCII ones; GBK text is
// pairs of high bytes.
bool PlausibleLatin1(const std::string& Bytes) {
  // Each byte at or above 0x80 must be a Latin-1 letter (0xC0 to 0xFF, but not 0xD7 or 0xF7, the
  // multiplication and division signs) followed by an ASCII byte or the end. So the bytes 63 61 66
  // E9 pass, while any two high bytes in a row, as in every GBK pair, fail at the first of them.
  for (size_t I = 0; I < Bytes.size(); ++I) {
    const auto B = static_cast<unsigned char>(Bytes[I]);
    if (B < 0x80) continue;
    const bool Letter = B >= 0xC0 && B != 0xD7 && B != 0xF7;
    const bool NextHigh = I + 1 < Bytes.size() && static_cast<unsigned char>(Bytes[I + 1]) >= 0x80;
    if (!Letter || NextHigh) return false;
  }
  return true;
}

// to8Bit(false) gives back the stored single bytes. GBK is tried only when at least one byte is
// high, the bytes form valid GBK and they do not read as Latin-1. Pure ASCII and empty text go out
// as UTF-8 unchanged.
std::string FromLatin1Field(const TagLib::String& Text) {
  const std::string Bytes = Text.to8Bit(false);
  const bool HasHighBytes =
      std::any_of(Bytes.begin(), Bytes.end(), [](char C) { return C & 0x80; });
  if (HasHighBytes && IsValidGbk(Bytes) && !PlausibleLatin1(Bytes)) return GbkToUtf8(Bytes);
  return Text.to8Bit(true);
}

// A field stored as Latin-1 bytes: every character fits a byte.
bool Latin1Range(const TagLib::String& Text) {
  // A character above 0xFF cannot have come from a single byte, so the GBK check does not apply to
  // the text.
  for (auto C : Text)
    if (C > 0xFF) return false;
  return true;
}

// Only the first frame with this id is read. Frames that are not text frames, and text frames
// declared UTF-8 or UTF-16, are taken as TagLib decoded them; only those declared Latin-1 go
// through the GBK check.
std::string Id3v2Field(const TagLib::ID3v2::Tag& Tag, const char* FrameId) {
  const auto& Frames = Tag.frameListMap()[FrameId];
  if (Frames.isEmpty()) return {};
  const auto* Frame = dynamic_cast<const TagLib::ID3v2::TextIdentificationFrame*>(Frames.front());
  if (!Frame) return Frames.front()->toString().to8Bit(true);
  if (Frame->textEncoding() == TagLib::String::Latin1) return FromLatin1Field(Frame->toString());
  return Frame->toString().to8Bit(true);
}

// A year or track of 0 means unset and gives an empty string, as does any format code not listed.
std::string Field(const TagLib::Tag& Tag, const std::string& Format) {
  if (Format == "%TITL") return Tag.title().to8Bit(true);
  if (Format == "%ARTI") return Tag.artist().to8Bit(true);
  if (Format == "%ALBM") return Tag.album().to8Bit(true);
  if (Format == "%GNRE") return Tag.genre().to8Bit(true);
  if (Format == "%CMNT") return Tag.comment().to8Bit(true);
  if (Format == "%YEAR") return Tag.year() ? std::to_string(Tag.year()) : "";
  if (Format == "%TRCK") return Tag.track() ? std::to_string(Tag.track()) : "";
  return {};
}

// Comment, year and track have no frame here, so they skip ID3v2 and are read from ID3v1 or the
// generic tag.
const char* Id3v2FrameOf(const std::string& Format) {
  if (Format == "%TITL") return "TIT2";
  if (Format == "%ARTI") return "TPE1";
  if (Format == "%ALBM") return "TALB";
  if (Format == "%GNRE") return "TCON";
  return nullptr;
}

}  // namespace

// Passing false reads only the tags, not the audio properties. For MPEG files the order is a
// non-empty ID3v2 frame, then ID3v1, then the generic tag.
std::string ReadFileTag(const std::string& FileName, const std::string& Format) {
  TagLib::FileRef Ref(FileName.c_str(), false);
  if (Ref.isNull() || !Ref.tag()) return {};
  if (auto* Mpeg = dynamic_cast<TagLib::MPEG::File*>(Ref.file())) {
    const char* FrameId = Id3v2FrameOf(Format);
    if (FrameId && Mpeg->hasID3v2Tag()) {
      std::string Text = Id3v2Field(*Mpeg->ID3v2Tag(), FrameId);
      if (!Text.empty()) return Text;
    }
    // Once an ID3v1 tag exists, its value is returned even when empty, and the generic tag is not
    // consulted.
    if (Mpeg->hasID3v1Tag()) {
      // ID3v1 has no encoding field: its bytes are whatever the tagger's code page was.
      const std::string Text = Field(*Mpeg->ID3v1Tag(), Format);
      if (!Text.empty() && Format != "%YEAR" && Format != "%TRCK") {
        // Field gave the Latin-1 decoding as UTF-8. Read back as UTF-8, its characters all lie at
        // or below 0xFF, so FromLatin1Field recovers the original bytes for the GBK check.
        const TagLib::String Raw = TagLib::String(Text, TagLib::String::UTF8);
        return Latin1Range(Raw) ? FromLatin1Field(Raw) : Text;
      }
      return Text;
    }
  }
  // Non-MPEG files, and MPEG files with neither a usable ID3v2 frame nor an ID3v1 tag, use
  // TagLib's merged tag.
  return Field(*Ref.tag(), Format);
}

const char* TAGS_Read(DWORD Handle, const char* Format) {
  // The returned pointer stays valid until the same thread calls again; each thread has its own
  // buffer. A handle without a file name or a null Format gives an empty string.
  thread_local std::string Result;
  Result.clear();
  const std::string FileName = audio::StreamFileName(Handle);
  if (!FileName.empty() && Format) Result = ReadFileTag(FileName, Format);
  return Result.c_str();
}

}  // namespace vemro
