// The document of the user's lyric choices on disk.
#include "TempDir.h"
#include "lyrics/LyricChoices.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace vemro {
namespace {

TEST(LyricChoicesFile, KeptAcrossRunsWithoutSongsThatAreGone) {
  test::TTempDir Data, Music;
  const std::string File = Data.File(kLyricChoicesFile);
  // Names with '&', '<' and non-ASCII bytes, and the quoted path below, must come back unchanged
  // after a write and a read.
  const std::string Song = Music.Write("歌 & <song>.mp3", ""), Gone = Music.Write("gone.mp3", "");
  const std::string Stream = "http://radio.example/stream?a=1&b=2";
  {
    TLyricChoices Choices(File);
    Choices.RefuseFile(Song, "/lrc/Song \"Band\".lrc");
    Choices.RefuseId(Song, 42);
    // Refusing the same id twice stores it once, as the {42} read back shows.
    Choices.RefuseId(Song, 42);
    // A stream URL is no file on disk, yet its choice survives the reload.
    Choices.SetNoLyrics(Stream, true);
    Choices.Choose(Gone, "/lrc/gone.lrc");
  }
  std::filesystem::remove(Gone);
  TLyricChoices Read(File);
  EXPECT_EQ(Read.Of(Song), (TSongLyricChoice{{"/lrc/Song \"Band\".lrc"}, {42}, false, ""}));
  EXPECT_TRUE(Read.Of(Stream).NoLyrics);
  Read.Save();
  // After Save, the entry for the removed song is neither returned nor written.
  EXPECT_EQ(Read.Of(Gone), TSongLyricChoice());
  EXPECT_EQ(test::ReadFileBytes(File).find("gone"), std::string::npos);
  // Choosing a refused file takes it back; refusing the chosen one ends the choice.
  Read.Choose(Song, "/lrc/Song \"Band\".lrc");
  EXPECT_TRUE(Read.Of(Song).RefusedFiles.empty());
  Read.RefuseFile(Song, "/lrc/Song \"Band\".lrc");
  EXPECT_EQ(Read.Of(Song).ChosenFile, "");
}

TEST(LyricChoicesFile, ADamagedDocumentIsMovedAsideAndTheNextSaveWritesAFreshOne) {
  test::TTempDir Data;
  const std::string File = Data.File(kLyricChoicesFile);
  // Truncated markup, bytes that are not text, and a well-formed document with the wrong root all
  // count as damaged.
  for (const char* Damage : {"<LyricChoices><Song Path=", "\xff\xfe garbage", "<Other/>"}) {
    Data.Write(kLyricChoicesFile, Damage);
    TLyricChoices Choices(File);
    EXPECT_EQ(Choices.MovedAsideTo(), File + ".bad") << Damage;
    EXPECT_EQ(test::ReadFileBytes(File + ".bad"), Damage);
    EXPECT_FALSE(std::filesystem::exists(File));
    Choices.SetNoLyrics("http://a.example/s", true);
    // A new reader sees the choice, so a fresh document now stands where the damaged one was.
    EXPECT_TRUE(TLyricChoices(File).Of("http://a.example/s").NoLyrics) << Damage;
  }
}

TEST(LyricChoicesFile, AFailedSaveKeepsTheChoicesForTheRun) {
  test::TTempDir Data;
  TLyricChoices Choices(Data.File("missing-folder/" + std::string(kLyricChoicesFile)));
  Choices.RefuseId("http://a.example/s", 7);
  EXPECT_EQ(Choices.Of("http://a.example/s").RefusedIds, (std::vector<int32_t>{7}));
  // The choice stays in memory for the run, while Save throws because the folder does not exist.
  EXPECT_THROW(Choices.Save(), std::runtime_error);
}

}  // namespace
}  // namespace vemro
