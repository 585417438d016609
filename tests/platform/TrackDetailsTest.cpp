// The album and cover the desktop's media controls get, and the cover folder that holds
// the latest song's cover only.

#include "MainFixtures.h"
#include "TempDir.h"
#include "platform/TrackDetails.h"

#include <gtest/gtest.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>

#include <filesystem>

namespace vemro {
namespace {

namespace fs = std::filesystem;

// kPng begins with the eight-byte PNG signature. No MIME type is ever set on the picture frame, so
// the .png and .jpg endings the tests expect can only come from these leading bytes.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "a picture";
const std::string kJpeg = "\xFF\xD8\xFF\xE0 another picture";

class TrackDetails : public ::testing::Test {
protected:
  // An MP3 with Album and, unless empty, Cover as its front cover.
  std::string Song(const std::string& Name, const std::string& Album, const std::string& Cover) {
    // The song starts as a tagged MP3 from the fixtures and is then reopened with TagLib to set
    // the album and, optionally, a front cover. ID3v2Tag(true) creates the tag if the file has
    // none, and the tag takes ownership of the frame added to it.
    const std::string Path = Dir.Write(Name, test::TaggedMp3Bytes(1, "Title", "Artist"));
    TagLib::MPEG::File File(Path.c_str());
    File.ID3v2Tag(true)->setAlbum(TagLib::String(Album, TagLib::String::UTF8));
    if (!Cover.empty()) {
      auto* Frame = new TagLib::ID3v2::AttachedPictureFrame;
      Frame->setType(TagLib::ID3v2::AttachedPictureFrame::FrontCover);
      Frame->setPicture(TagLib::ByteVector(Cover.data(), static_cast<unsigned>(Cover.size())));
      File.ID3v2Tag()->addFrame(Frame);
    }
    // Only the ID3v2 tag is written back.
    EXPECT_TRUE(File.save(TagLib::MPEG::File::ID3v2));
    return Path;
  }
  std::vector<std::string> Covers() const {
    std::vector<std::string> Names;
    std::error_code Error;
    // The error_code overload makes a missing cover folder give an empty list instead of throwing,
    // which the last check of the first test relies on.
    for (const auto& Entry : fs::directory_iterator(CoverFolder, Error))
      Names.push_back(Entry.path().filename());
    return Names;
  }
  static std::string FileOf(const std::string& Url) {
    // This only strips the scheme and does no percent-decoding, so it works for the plain
    // temporary paths used here; the test with encoded names compares the URL text instead.
    return Url.substr(std::string("file://").size());
  }

  test::TTempDir Dir;
  // The folder is nested and not created by the fixture, so ReadTrackDetails has to make it on
  // demand.
  std::string CoverFolder = Dir.File("cache/vemro");
};

TEST_F(TrackDetails, TheCoverIsCopiedOutUnderANameOfItsTypeAndOnlyTheLatestStays) {
  const TTrackDetails First = ReadTrackDetails(Song("one.mp3", "专辑", kPng), CoverFolder);
  EXPECT_EQ(First.Album, "专辑");
  ASSERT_TRUE(First.ArtUrl.starts_with("file://" + CoverFolder + "/cover-")) << First.ArtUrl;
  EXPECT_TRUE(First.ArtUrl.ends_with(".png")) << First.ArtUrl;
  EXPECT_EQ(test::ReadFileBytes(FileOf(First.ArtUrl)), kPng);

  // The same picture in another song is the same file.
  EXPECT_EQ(ReadTrackDetails(Song("two.mp3", "专辑", kPng), CoverFolder), First);

  const TTrackDetails Other = ReadTrackDetails(Song("three.mp3", "Other", kJpeg), CoverFolder);
  EXPECT_TRUE(Other.ArtUrl.ends_with(".jpg")) << Other.ArtUrl;
  EXPECT_EQ(test::ReadFileBytes(FileOf(Other.ArtUrl)), kJpeg);
  // After a different cover is read, the folder holds only that file: the earlier cover has been
  // removed.
  EXPECT_EQ(Covers(), std::vector<std::string>{fs::path(Other.ArtUrl).filename()});

  // A song without a cover leaves none behind.
  EXPECT_EQ(ReadTrackDetails(Song("four.mp3", "Bare", ""), CoverFolder),
            (TTrackDetails{"Bare", ""}));
  // Reading a song without a cover empties the folder as well.
  EXPECT_TRUE(Covers().empty());
}

TEST_F(TrackDetails, WhatCannotBeReadOrWrittenGivesNoCover) {
  // A file that cannot be read gives default details: no album and no cover.
  EXPECT_EQ(ReadTrackDetails(Dir.File("missing.mp3"), CoverFolder), TTrackDetails{});
  // The cover folder cannot be made: a file stands in its way.
  const std::string Blocked = Dir.Write("blocked", "a file");
  // Blocked is a regular file, so Blocked/vemro cannot be made into a folder. The album is still
  // returned, but ArtUrl stays empty.
  EXPECT_EQ(ReadTrackDetails(Song("one.mp3", "Album", kPng), Blocked + "/vemro"),
            (TTrackDetails{"Album", ""}));
}

TEST_F(TrackDetails, AddressesWithSpacesAndNonAsciiNamesAreEncoded) {
  // The folder name holds a space and non-ASCII characters; the URL has to carry them as
  // percent-escapes of their UTF-8 bytes, a space becoming %20.
  const std::string Folder = Dir.File("cache dir/音乐");
  const TTrackDetails Details = ReadTrackDetails(Song("one.mp3", "Album", kPng), Folder);
  EXPECT_TRUE(Details.ArtUrl.starts_with("file://" + Dir.Path().string() +
                                         "/cache%20dir/%E9%9F%B3%E4%B9%90/cover-"))
      << Details.ArtUrl;
}

}  // namespace
}  // namespace vemro
