// Embedded cover art, written into real files of each format by TagLib and read back.

#include "AudioFixtures.h"
#include "TempDir.h"
#include "audio/backend/FileTags.h"

#include <gtest/gtest.h>
#include <taglib/aifffile.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/opusfile.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>

#include <functional>

namespace vemro {
namespace {

using test::MakeTone;
using test::TTempDir;

const std::string kBack = "\xFF\xD8\xFF back cover";
const std::string kFront = std::string("\x89PNG\r\n\x1a\n", 8) + "front cover";

// Builds a TagLib byte vector of exactly the string's size, so any zero byte inside the string is
// kept. The size is cast to unsigned, which is enough for the short payloads here.
TagLib::ByteVector Data(const std::string& Bytes) {
  return TagLib::ByteVector(Bytes.data(), static_cast<unsigned>(Bytes.size()));
}

// Back cover first: the front cover is the one wanted all the same.
void AddId3v2Pictures(TagLib::ID3v2::Tag* Tag) {
  // The back cover is added before the front one, so a reader that took the first picture would
  // return kBack and fail the front-cover check.
  for (const auto& [Type, Bytes] :
       {std::pair{TagLib::ID3v2::AttachedPictureFrame::BackCover, kBack},
        std::pair{TagLib::ID3v2::AttachedPictureFrame::FrontCover, kFront}}) {
    // The frame is allocated with new and handed to addFrame, which in TagLib makes the tag its
    // owner, so it is not deleted here.
    auto* Frame = new TagLib::ID3v2::AttachedPictureFrame;
    Frame->setType(Type);
    Frame->setPicture(Data(Bytes));
    Tag->addFrame(Frame);
  }
}

// A template because FLAC::File and the Ogg Xiph comment both offer addPicture taking a
// FLAC::Picture. Both pictures are given the same MIME type, so only the picture type and data
// tell them apart.
template <class TFile>
void AddFlacPictures(TFile& File) {
  for (const auto& [Type, Bytes] : {std::pair{TagLib::FLAC::Picture::BackCover, kBack},
                                    std::pair{TagLib::FLAC::Picture::FrontCover, kFront}}) {
    auto* Picture = new TagLib::FLAC::Picture;
    Picture->setType(Type);
    Picture->setMimeType("image/png");
    Picture->setData(Data(Bytes));
    File.addPicture(Picture);
  }
}

// For each format, a fresh tone file must read back no art, then the front cover once pictures are
// embedded. An empty result before embedding proves that the later match comes from the embed.
TEST(CoverArt, TheFrontCoverOfEveryFormatThatEmbedsOne) {
  struct TCase {
    const char* Name;
    std::function<void(const std::string&)> Embed;
  } Cases[] = {
      {"a.mp3",
       [](const std::string& Path) {
         TagLib::MPEG::File File(Path.c_str());
         // ID3v2Tag(true) creates the tag when the file has none, and save with ID3v2 writes only
         // that tag.
         AddId3v2Pictures(File.ID3v2Tag(true));
         File.save(TagLib::MPEG::File::ID3v2);
       }},
      {"a.wav",
       [](const std::string& Path) {
         TagLib::RIFF::WAV::File File(Path.c_str());
         AddId3v2Pictures(File.ID3v2Tag());
         File.save();
       }},
      {"a.aiff",
       [](const std::string& Path) {
         TagLib::RIFF::AIFF::File File(Path.c_str());
         // The AIFF file's tag is an ID3v2 tag, so the same helper fills it.
         AddId3v2Pictures(File.tag());
         File.save();
       }},
      {"a.flac",
       [](const std::string& Path) {
         TagLib::FLAC::File File(Path.c_str());
         AddFlacPictures(File);
         File.save();
       }},
      {"a.ogg",
       [](const std::string& Path) {
         TagLib::Ogg::Vorbis::File File(Path.c_str());
         AddFlacPictures(*File.tag());
         File.save();
       }},
      {"a.opus",
       [](const std::string& Path) {
         TagLib::Ogg::Opus::File File(Path.c_str());
         AddFlacPictures(*File.tag());
         File.save();
       }},
      {"a.m4a",
       [](const std::string& Path) {
         // MP4 pictures have no kind: the first one counts.
         TagLib::MP4::File File(Path.c_str());
         // The back cover goes last, so a read that took the last entry instead of the first would
         // return kBack.
         TagLib::MP4::CoverArtList Covers;
         Covers.append(TagLib::MP4::CoverArt(TagLib::MP4::CoverArt::PNG, Data(kFront)));
         Covers.append(TagLib::MP4::CoverArt(TagLib::MP4::CoverArt::JPEG, Data(kBack)));
         File.tag()->setItem("covr", Covers);
         File.save();
       }},
  };
  // One directory serves all cases; each case has its own file name, so the files do not collide.
  TTempDir Dir;
  for (const auto& Case : Cases) {
    // Puts the case's file name into any failure message from the loop body.
    SCOPED_TRACE(Case.Name);
    const std::string Path = MakeTone(Dir, Case.Name);
    EXPECT_EQ(ReadCoverArt(Path), "");
    Case.Embed(Path);
    EXPECT_EQ(ReadCoverArt(Path), kFront);
  }
}

// The only picture is typed Artist, not front cover, and the read still returns it.
TEST(CoverArt, AnyPictureWhenThereIsNoFrontCover) {
  TTempDir Dir;
  const std::string Path = MakeTone(Dir, "a.mp3");
  TagLib::MPEG::File File(Path.c_str());
  auto* Frame = new TagLib::ID3v2::AttachedPictureFrame;
  Frame->setType(TagLib::ID3v2::AttachedPictureFrame::Artist);
  Frame->setPicture(Data(kBack));
  File.ID3v2Tag(true)->addFrame(Frame);
  File.save(TagLib::MPEG::File::ID3v2);
  EXPECT_EQ(ReadCoverArt(Path), kBack);
}

// A missing path, a text file named as an mp3, and a directory all give empty art rather than an
// error.
TEST(CoverArt, NothingFromWhatIsNoSong) {
  TTempDir Dir;
  EXPECT_EQ(ReadCoverArt(Dir.File("missing.mp3")), "");
  EXPECT_EQ(ReadCoverArt(Dir.Write("text.mp3", "no audio here")), "");
  EXPECT_EQ(ReadCoverArt(Dir.Path().string()), "");
}

}  // namespace
}  // namespace vemro
