/*
 * Tests settings reading and saving against a private home. HOME and XDG_CONFIG_HOME point into a
 * temporary folder, so the data folder resolves to Documents/vemro/ and the autostart entry lives
 * under .config/autostart. WriteConfig plants a Vemro.xml with the given Window elements. The
 * tests cover defaults on first run, conversion and clamping of stored values, and fallbacks for
 * missing folders. They also check the exact bytes and key order a save writes and the savers that
 * write one key alone. Broken files must be moved aside, and a failed save must throw
 * TXmlSaveError.
 */
#include "app/Settings.h"

#include "ScopedEnv.h"
#include "TempDir.h"
#include "base/Process.h"
#include "storage/XmlConfig.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace vemro {
namespace {

using namespace std::string_literals;
using test::ReadFileBytes;
using test::TScopedEnv;
using test::TTempDir;

// A private home with its own autostart folder and a data folder that does not exist yet.
class SettingsTest : public ::testing::Test {
protected:
  // Declared first, so the temporary home exists before the environment entries and the paths
  // below are built from it.
  TTempDir FHome;
  TScopedEnv FHomeEnv{"HOME", FHome.Path().string()};
  TScopedEnv FConfigEnv{"XDG_CONFIG_HOME", FHome.File(".config")};
  const std::string FData = FHome.File("Documents/vemro/");
  const std::string FAutostart = FHome.File(".config/autostart/runvemro.desktop");

  // Uses the same GB2312 XML header and MainConfig/Window nesting that a save writes.
  void WriteConfig(const std::string& WindowElements) {
    FHome.Write("Documents/vemro/Vemro.xml",
                "<?xml version=\"1.0\" encoding=\"GB2312\"?><MainConfig><Window>" + WindowElements +
                    "</Window></MainConfig>");
  }
};

TEST_F(SettingsTest, FirstRunTakesTheDefaultsAndCreatesTheFolders) {
  // The data folder follows HOME to Documents/vemro/, with the trailing slash that the default
  // paths below are appended to.
  EXPECT_EQ(GetDataFolder(), FData);
  const TSettings S = ReadSettings(FData);
  EXPECT_EQ(S.PlayMode, TPlayMode::Sequential);
  EXPECT_EQ(S.LyricFolder, FData + "lrc/");
  EXPECT_EQ(S.MusicFolder, FData + "music/");
  EXPECT_EQ(S.PlaylistPath, FData + "Default.pls");
  EXPECT_EQ(S.EqPresetId, 0);
  EXPECT_FALSE(S.AutoRun);  // nothing starts at log-in that the user did not ask for
  EXPECT_TRUE(S.ShowDesktopLrc);
  EXPECT_EQ(S.Volume, 65);
  EXPECT_TRUE(S.OnlineLyrics);
  // Reading creates the lyric and music folders but neither the default playlist file nor the
  // config file.
  EXPECT_TRUE(std::filesystem::is_directory(FData + "lrc"));
  EXPECT_TRUE(std::filesystem::is_directory(FData + "music"));
  EXPECT_FALSE(std::filesystem::exists(FData + "Default.pls"));
  EXPECT_FALSE(std::filesystem::exists(ConfigFileName(FData)));  // reading writes nothing
  EXPECT_FALSE(std::filesystem::exists(FAutostart));
}

TEST_F(SettingsTest, ASavedAutoRunWritesTheEntryAndASavedOffRemovesIt) {
  // A stored AUTORUN of 1 makes the read itself write the autostart entry, whose Exec line quotes
  // the application path.
  WriteConfig("<AUTORUN Value=\"1\"/>");
  EXPECT_TRUE(ReadSettings(FData).AutoRun);
  EXPECT_NE(ReadFileBytes(FAutostart).find("Exec=\"" + GetAppPath() + "\""), std::string::npos);

  WriteConfig("");  // nothing saved: an entry is left as it is
  EXPECT_FALSE(ReadSettings(FData).AutoRun);
  EXPECT_TRUE(std::filesystem::exists(FAutostart));

  // An explicit 0 removes the entry that the earlier read wrote.
  WriteConfig("<AUTORUN Value=\"0\"/>");
  EXPECT_FALSE(ReadSettings(FData).AutoRun);
  EXPECT_FALSE(std::filesystem::exists(FAutostart));
}

TEST_F(SettingsTest, ReadsAndConvertsTheStoredValues) {
  struct TCase {
    std::string Pattern, Volume;
    TPlayMode Mode;
    int32_t ExpectedVolume;
  };
  // PATTERN 0 is Sequential, 1 RepeatList and 2 RepeatOne; any other text, such as "3", "-1" or
  // "abc", falls back to Sequential. Volume clamps to 0..100, so "150" reads as 100 and "-5" as 0;
  // unparsable or empty text gives the default 65.
  const TCase Cases[] = {
      {"2", "80", TPlayMode::RepeatOne, 80},   {"1", "150", TPlayMode::RepeatList, 100},
      {"abc", "-5", TPlayMode::Sequential, 0}, {"3", "abc", TPlayMode::Sequential, 65},
      {"-1", "", TPlayMode::Sequential, 65},   {"0", "100", TPlayMode::Sequential, 100},
  };
  for (const auto& C : Cases) {
    // The other keys are fixed, so every case also checks that EQ, DESKTOPLRC and AUTORUN are read
    // alongside.
    WriteConfig("<PLAY PATTERN=\"" + C.Pattern + "\"/><Volume Value=\"" + C.Volume +
                "\"/><EQ ID=\"7\"/><DESKTOPLRC SHOW=\"0\"/><AUTORUN Value=\"0\"/>");
    const TSettings S = ReadSettings(FData);
    EXPECT_EQ(S.PlayMode, C.Mode) << C.Pattern;
    EXPECT_EQ(S.Volume, C.ExpectedVolume) << C.Volume;
    EXPECT_EQ(S.EqPresetId, 7);
    EXPECT_FALSE(S.ShowDesktopLrc);
    EXPECT_FALSE(S.AutoRun);
  }
  EXPECT_FALSE(std::filesystem::exists(FAutostart));  // no entry while AutoRun is off
}

TEST_F(SettingsTest, KeepsConfiguredFoldersThatExistAndReplacesOthers) {
  const std::string Lyrics = FHome.File("my lyrics");
  // The configured lyric folder exists, so it is kept as written. The music path does not exist,
  // so it is replaced by the default, which is created; the missing path itself is not created.
  std::filesystem::create_directories(Lyrics);
  const std::string List = FHome.Write("lists/party.pls", "<DefaultList/>");
  WriteConfig("<LRC PATH=\"" + Lyrics + "\"/><MUSIC PATH=\"" + FHome.File("gone") +
              "\"/><PLIST PATH=\"" + List + "\"/>");
  TSettings S = ReadSettings(FData);
  EXPECT_EQ(S.LyricFolder, Lyrics);
  EXPECT_EQ(S.MusicFolder, FData + "music/");
  EXPECT_TRUE(std::filesystem::is_directory(FData + "music"));
  EXPECT_FALSE(std::filesystem::exists(FHome.File("gone")));
  EXPECT_EQ(S.PlaylistPath, List);

  // Once the configured playlist file is gone, the next read falls back to Default.pls under the
  // data folder.
  std::filesystem::remove(List);
  S = ReadSettings(FData);
  EXPECT_EQ(S.PlaylistPath, FData + "Default.pls");
  // The replacements are not written back by the reading.
  EXPECT_EQ(TXmlConfig(ConfigFileName(FData), "MainConfig").ReadString("Window/MUSIC", "PATH", ""),
            FHome.File("gone"));
}

// The save writes a fixed sequence of Window keys. The lyric folder is not among them even though
// it is set. RUNJM is written as 0 and SKIN with an empty name. RepeatList is stored as 1, and the
// enums are stored as the words "hidden" and "line".
TEST_F(SettingsTest, SaveWritesTheKeysInOrderAndLeavesTheFolders) {
  std::filesystem::create_directories(FData);
  TSettings S;
  S.PlayMode = TPlayMode::RepeatList;
  S.PlaylistPath = FData + "Default.pls";
  S.EqPresetId = 3;
  S.ShowDesktopLrc = false;
  S.Volume = 42;
  S.LyricFolder = "/not/written";
  S.LyricsLocked = true;
  S.LyricsTextSize = 40;
  S.LyricsSecondLine = TSecondLine::Hidden;
  S.LyricsFill = TLyricFill::Line;
  SaveSettings(FData, S);
  EXPECT_EQ(ReadFileBytes(ConfigFileName(FData)),
            "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n"
            "<MainConfig>\n"
            "  <Window>\n"
            "    <Volume Value=\"42\"/>\n"
            "    <PLIST PATH=\"" +
                FData +
                "Default.pls\"/>\n"
                "    <PLAY PATTERN=\"1\"/>\n"
                "    <DESKTOPLRC SHOW=\"0\"/>\n"
                "    <AUTORUN Value=\"0\"/>\n"
                "    <RUNJM Value=\"0\"/>\n"
                "    <EQ ID=\"3\"/>\n"
                "    <SKIN NAME=\"\"/>\n"
                "    <LYRICSLOCK Value=\"1\"/>\n"
                "    <LYRICSSIZE Value=\"40\"/>\n"
                "    <LYRICSSECONDLINE Value=\"hidden\"/>\n"
                "    <LYRICSHIDEPAUSED Value=\"0\"/>\n"
                "    <LYRICSFILL Value=\"line\"/>\n"
                "  </Window>\n"
                "</MainConfig>\n");
  // Reading the saved file back gives every written value, enum words included.
  const TSettings Read = ReadSettings(FData);
  EXPECT_EQ(Read.PlayMode, TPlayMode::RepeatList);
  EXPECT_EQ(Read.EqPresetId, 3);
  EXPECT_FALSE(Read.ShowDesktopLrc);
  EXPECT_EQ(Read.Volume, 42);
  EXPECT_TRUE(Read.LyricsLocked);
  EXPECT_EQ(Read.LyricsTextSize, 40);
  EXPECT_EQ(Read.LyricsSecondLine, TSecondLine::Hidden);
  EXPECT_EQ(Read.LyricsFill, TLyricFill::Line);
}

TEST_F(SettingsTest, TheLyricsSizeStaysOnItsScaleAndAnUnknownValueReadsAsTheDefault) {
  // Stepped snaps a size to the scale and then moves it by the given steps, stopping at the ends.
  // For example, 28 up one is 32 and down three is 16. 16 and 72 hold at their ends, 29 lands on
  // 28 and 70 on 72. A size off the scale clamps first, so 1000 down one is 68.
  struct {
    int32_t Size, Steps, Expected;
  } const Cases[] = {{28, 0, 28}, {28, 1, 32}, {28, -3, 16}, {16, -1, 16},  {72, 1, 72},
                     {70, 0, 72}, {29, 0, 28}, {-5, 0, 16},  {1000, -1, 68}};
  for (const auto& Case : Cases)
    EXPECT_EQ(TLyricsSizes::Stepped(Case.Size, Case.Steps), Case.Expected)
        << Case.Size << " by " << Case.Steps;
  // Unknown text for these three keys reads as their defaults: size 28, second line Smaller, fill
  // Auto.
  WriteConfig(
      "<LYRICSSIZE Value=\"oops\"/><LYRICSSECONDLINE Value=\"sideways\"/>"
      "<LYRICSFILL Value=\"always\"/>");
  EXPECT_EQ(ReadSettings(FData).LyricsTextSize, 28);
  EXPECT_EQ(ReadSettings(FData).LyricsSecondLine, TSecondLine::Smaller);
  EXPECT_EQ(ReadSettings(FData).LyricsFill, TLyricFill::Auto);
}

// TSettingsImage reads the file when it is built. It keeps keys the settings do not hold, such as
// LRC, and Bytes() renders a save without touching the disk.
TEST_F(SettingsTest, TheSettingsImageGivesWhatTheSaveWritesWithoutTheDisk) {
  WriteConfig("<LRC PATH=\"/keep/me\"/><Volume Value=\"10\"/>");
  const std::string Before = ReadFileBytes(ConfigFileName(FData));
  TSettings S = ReadSettings(FData);
  std::string Bytes;
  {
    TSettingsImage Image(FData);
    std::filesystem::remove(ConfigFileName(FData));  // the image needs the file no more
    S.Volume = 77;
    Bytes = Image.Bytes(S);
  }
  EXPECT_FALSE(std::filesystem::exists(ConfigFileName(FData)));  // nor writes it
  // Restoring the identical file lets SaveSettings start from the state the image was taken from,
  // so the two outputs can be compared byte for byte.
  WriteConfig("<LRC PATH=\"/keep/me\"/><Volume Value=\"10\"/>");
  ASSERT_EQ(ReadFileBytes(ConfigFileName(FData)), Before);
  SaveSettings(FData, S);
  EXPECT_EQ(Bytes, ReadFileBytes(ConfigFileName(FData)));
  EXPECT_NE(Bytes.find("Value=\"77\""), std::string::npos);
}

TEST_F(SettingsTest, OnlineLyricsKeyIsReadAndLeftAsTheUserWroteIt) {
  WriteConfig("<ONLINELRC Value=\"0\"/>");
  TSettings S = ReadSettings(FData);
  EXPECT_FALSE(S.OnlineLyrics);
  // A save keeps ONLINELRC at the user's 0 rather than writing the default.
  SaveSettings(FData, S);
  EXPECT_FALSE(ReadSettings(FData).OnlineLyrics);
  EXPECT_NE(ReadFileBytes(ConfigFileName(FData)).find("<ONLINELRC Value=\"0\"/>"),
            std::string::npos);
}

TEST_F(SettingsTest, LyricsForIsReadMadeSoundAndWrittenAlone) {
  EXPECT_EQ(ReadSettings(FData).LyricsFor, "vemro");  // absent
  // "auto" and another player's MPRIS bus name are kept. The player's own name, with or without a
  // suffix, is rejected. So are a bare MPRIS prefix, a name outside the MPRIS space and empty
  // text; each of these reads as "vemro".
  const std::pair<std::string, std::string> Cases[] = {
      {"auto", "auto"},
      {"org.mpris.MediaPlayer2.mpv", "org.mpris.MediaPlayer2.mpv"},
      {"org.mpris.MediaPlayer2.vemro", "vemro"},  // never itself
      {"org.mpris.MediaPlayer2.vemro.instance12", "vemro"},
      {"org.mpris.MediaPlayer2.", "vemro"},
      {"com.example.Player", "vemro"},
      {"", "vemro"},
  };
  for (const auto& [Stored, Read] : Cases) {
    WriteConfig("<EQ ID=\"4\"/><LYRICSFOR Value=\"" + Stored + "\"/>");
    EXPECT_EQ(ReadSettings(FData).LyricsFor, Read) << Stored;
  }
  // SaveLyricsFor writes only its key, so the EQ value planted with the last case survives.
  SaveLyricsFor(FData, "org.mpris.MediaPlayer2.mpv");
  const TXmlConfig Config(ConfigFileName(FData), "MainConfig");
  EXPECT_EQ(Config.ReadString("Window/LYRICSFOR", "Value", ""), "org.mpris.MediaPlayer2.mpv");
  EXPECT_EQ(Config.ReadInteger("Window/EQ", "ID", 0), 4);
  SaveSettings(FData, ReadSettings(FData));  // the settings save leaves it
  EXPECT_EQ(ReadSettings(FData).LyricsFor, "org.mpris.MediaPlayer2.mpv");
}

TEST_F(SettingsTest, LyricsPlacesAreReadOnePerLayoutAndSavedInPlaceOfTheOldOnes) {
  EXPECT_TRUE(ReadSettings(FData).LyricsPlaces.empty());  // absent: the place of old
  // Each Screens layout keeps only its first place, so the later duplicate is dropped. Places with
  // empty Screens, a non-numeric X or no Bottom are skipped, and "+600" reads as 600. The other
  // elements between them do not matter.
  WriteConfig(
      "<LYRICSPLACE Screens=\"screen 1024x768+0+0\" X=\"40\" Bottom=\"300\"/>"
      "<EQ ID=\"4\"/>"
      "<LYRICSPLACE Screens=\"A 800x600+0+0;B 800x600+800+0\" X=\"-20\" Bottom=\"+600\"/>"
      "<LYRICSPLACE Screens=\"screen 1024x768+0+0\" X=\"1\" Bottom=\"2\"/>"  // a second one
      "<LYRICSPLACE Screens=\"\" X=\"1\" Bottom=\"2\"/>"
      "<LYRICSPLACE Screens=\"C 1x1+0+0\" X=\"left\" Bottom=\"2\"/>"
      "<LYRICSPLACE Screens=\"D 1x1+0+0\" X=\"3\"/>");
  TSettings S = ReadSettings(FData);
  const std::vector<TLyricsPlace> Expected = {{"screen 1024x768+0+0", 40, 300},
                                              {"A 800x600+0+0;B 800x600+800+0", -20, 600}};
  EXPECT_EQ(S.LyricsPlaces, Expected);

  // A save replaces all earlier places with the new list, written just before the closing Window
  // tag, and leaves unrelated keys such as EQ alone.
  S.LyricsPlaces = {{"screen 640x480+0+0", 5, 480}};
  SaveSettings(FData, S);
  const std::string Bytes = ReadFileBytes(ConfigFileName(FData));
  EXPECT_NE(Bytes.find("    <LYRICSPLACE Screens=\"screen 640x480+0+0\" X=\"5\" Bottom=\"480\"/>\n"
                       "  </Window>"),
            std::string::npos)
      << Bytes;
  EXPECT_EQ(ReadSettings(FData).LyricsPlaces, S.LyricsPlaces);
  EXPECT_EQ(ReadSettings(FData).EqPresetId, 4);
  // An empty list removes every LYRICSPLACE element.
  S.LyricsPlaces.clear();
  SaveSettings(FData, S);
  EXPECT_EQ(ReadFileBytes(ConfigFileName(FData)).find("LYRICSPLACE"), std::string::npos);
}

TEST_F(SettingsTest, SaveOverwritesRunjmAndSkinAndKeepsTheFolderKeys) {
  // The save always writes RUNJM as 0 and SKIN with an empty name. It keeps the LRC folder key and
  // writes the volume clamped from 150 to 100.
  WriteConfig("<RUNJM Value=\"1\"/><SKIN NAME=\"blue\"/><LRC PATH=\"/l\"/><Volume Value=\"150\"/>");
  SaveSettings(FData, ReadSettings(FData));
  const TXmlConfig Config(ConfigFileName(FData), "MainConfig");
  EXPECT_EQ(Config.ReadString("Window/RUNJM", "Value", ""), "0");
  EXPECT_EQ(Config.ReadString("Window/SKIN", "NAME", "absent"), "absent");  // present, but empty
  EXPECT_NE(ReadFileBytes(ConfigFileName(FData)).find("<SKIN NAME=\"\"/>"), std::string::npos);
  EXPECT_EQ(Config.ReadString("Window/LRC", "PATH", ""), "/l");
  EXPECT_EQ(Config.ReadInteger("Window/Volume", "Value", 0), 100);
}

TEST_F(SettingsTest, FolderPickersWriteTheirKeyAlone) {
  WriteConfig("<EQ ID=\"4\"/>");
  // A folder name of non-ASCII UTF-8 bytes must round-trip through the config unchanged.
  const std::string Lyrics = FHome.File("\xE6\xAD\x8C\xE8\xAF\x8D");  // 歌词
  std::filesystem::create_directories(Lyrics);
  // Each picker writes only its own PATH key. EQ survives, and no Volume key is added.
  SaveLyricFolder(FData, Lyrics);
  SaveMusicFolder(FData, FHome.File("music"));
  const TXmlConfig Config(ConfigFileName(FData), "MainConfig");
  EXPECT_EQ(Config.ReadString("Window/LRC", "PATH", ""), Lyrics);
  EXPECT_EQ(Config.ReadString("Window/MUSIC", "PATH", ""), FHome.File("music"));
  EXPECT_EQ(Config.ReadInteger("Window/EQ", "ID", 0), 4);
  EXPECT_EQ(Config.ReadString("Window/Volume", "Value", "absent"), "absent");
  EXPECT_EQ(ReadSettings(FData).LyricFolder, Lyrics);
}

TEST_F(SettingsTest, ABrokenFileIsMovedAsideWholeAndAFreshOneWritten) {
  // First leaves the EQ element unclosed, so it does not parse. Second is binary bytes and not XML
  // at all.
  const std::string First = "<MainConfig><Window><EQ ID=\"4\"></Window>";
  const std::string Second = "\x00\x01 not xml at all \xE6\xAD"s;
  FHome.Write("Documents/vemro/Vemro.xml", First);
  std::string Aside;
  // The broken file is moved whole to Vemro.xml.bad, its path is reported through Aside, and the
  // defaults are returned.
  TSettings S = ReadSettings(FData, &Aside);
  EXPECT_EQ(Aside, ConfigFileName(FData) + ".bad");
  EXPECT_EQ(ReadFileBytes(Aside), First);
  EXPECT_EQ(S.EqPresetId, 0);
  EXPECT_EQ(S.Volume, 65);
  S.Volume = 20;
  SaveSettings(FData, S);
  EXPECT_EQ(ReadSettings(FData).Volume, 20);

  // A second broken file takes the .bad name; the earlier one moves on to .bad.1, so neither is
  // lost.
  FHome.Write("Documents/vemro/Vemro.xml", Second);
  Aside.clear();
  EXPECT_EQ(ReadSettings(FData, &Aside).Volume, 65);
  EXPECT_EQ(ReadFileBytes(ConfigFileName(FData) + ".bad"), Second);
  EXPECT_EQ(ReadFileBytes(ConfigFileName(FData) + ".bad.1"), First);

  // Broken again by the time of a save: the save moves it aside too and writes a fresh file.
  FHome.Write("Documents/vemro/Vemro.xml", First);
  SaveMusicFolder(FData, "/m");
  EXPECT_EQ(ReadFileBytes(ConfigFileName(FData) + ".bad"), First);
  EXPECT_EQ(TXmlConfig(ConfigFileName(FData), "MainConfig").ReadString("Window/MUSIC", "PATH", ""),
            "/m");
}

TEST_F(SettingsTest, AFailedSaveIsReported) {
  // A regular file occupies the data folder path, so nothing can be written under it.
  FHome.Write("Documents/vemro", "a file where the folder should be");
  EXPECT_THROW(SaveSettings(FData, TSettings()), TXmlSaveError);
  EXPECT_THROW(SaveLyricFolder(FData, "/l"), TXmlSaveError);
  // Reading never throws here; it falls back to defaults instead.
  EXPECT_NO_THROW(ReadSettings(FData));
}

}  // namespace
}  // namespace vemro
