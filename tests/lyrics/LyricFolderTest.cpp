// Finding a song's file in a lyrics folder named the ways people name them.
#include "TempDir.h"
#include "lyrics/LyricFiles.h"
#include "lyrics/SongNames.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

namespace vemro {
namespace {

TEST(SongNames, FitOfNames) {
  struct TCase {
    const char* Stem;
    TSongName Song;
    TNameFit Fit;
  };
  const TNameFit None = TNameFit::None, Title = TNameFit::Title, Both = TNameFit::ArtistAndTitle;
  const TCase Cases[] = {
      {"Adele - Hello", {"Hello", "Adele"}, Both},
      {"Hello - Adele", {"Hello", "Adele"}, Both},
      {"Hello", {"Hello", "Adele"}, Title},
      {"07 Hello", {"Hello", "Adele"}, Title},
      {"07. Hello", {"Hello", "Adele"}, Title},
      {"07 - Adele - Hello", {"Hello", "Adele"}, Both},
      {"ADELE - HELLO", {"hello", "adele"}, Both},
      {"ＡＤＥＬＥ － Ｈｅｌｌｏ", {"Hello", "Adele"}, Both},
      {"Adele - Hello (Live)", {"Hello", "Adele"}, Both},
      {"Adele - Hello [Remastered]", {"Hello", "Adele"}, Both},
      {"Adele - Hello - Remastered 2011", {"Hello", "Adele"}, Both},
      {"Hello - Remastered 2011", {"Hello", "Adele"}, Title},
      {"Oasis - Live Forever", {"Live Forever", "Oasis"}, Both},
      {"Adele - Hello", {"Hello (Live at the Royal Albert Hall)", "Adele"}, Both},
      {"Adele - Hello", {"Hello - 2015 Remaster", "Adele"}, Both},
      {"Adele - Hello (feat. Someone)", {"Hello", "Adele"}, Both},
      {"Adele feat. Someone - Hello", {"Hello", "Adele"}, Both},
      {"Adele - Hello", {"Hello", "Adele ft. Someone"}, Both},
      {"Adele & Friends - Hello", {"Hello", "Adele"}, Both},
      {"周杰伦 - 晴天", {"晴天", "周杰伦"}, Both},
      {"周杰伦 - 晴天 - 现场版", {"晴天", "周杰伦"}, Both},
      {"Daft Punk - Instant Crush", {"Instant Crush", "Daft Punk"}, Both},
      {"晴天 - 周杰伦", {"晴天", "周杰伦、某人"}, Both},
      {"What's Up_", {"What's Up?", "4 Non Blondes"}, Title},
      {"99 Luftballons", {"99 Luftballons", "Nena"}, Title},
      {"Love - Hate", {"Love - Hate", "Band"}, Title},
      // Another artist's song of the same title is refused.
      {"Lionel Richie - Hello", {"Hello", "Adele"}, None},
      {"Hello - Lionel Richie", {"Hello", "Adele"}, None},
      {"Adele - Someone Like You", {"Hello", "Adele"}, None},
      // "ft" inside a word is no "feat.": this is Daft Punk's remix, not Daft's song.
      {"Daft Punk - Get Lucky", {"Get Lucky", "Daft"}, None},
      {"Daft Punk - Get Lucky", {"Get Lucky", "Daft Punk"}, Both},
      {"Get Lucky", {"Get Lucky (Daft Punk Remix)", "Nile"}, Title},
      // Without a known artist only a name that names none is taken.
      {"Adele - Hello", {"Hello", ""}, None},
      {"Hello", {"Hello", ""}, Title},
      {"Adele - Hello", {"Hello", "", {"25", "Adele"}}, Both},
      {"Adele - Hello", {"Hello", "", {"Adele - 25", "Music"}}, Both},
      {"Lionel Richie - Hello", {"Hello", "", {"25", "Adele"}}, None},
      {"Hello Adele", {"Hello (Live)", "Adele"}, Both},
      {"Hello Adele", {"Hello", "", {"25", "Adele"}}, Both},
      {"AdeleHello", {"Hello", "Adele"}, Both},
      {"", {"Hello", "Adele"}, None},
      {"Adele - Hello", {"", ""}, None},
  };
  for (const TCase& C : Cases)
    EXPECT_EQ(FitOfName(C.Stem, C.Song), C.Fit)
        << C.Stem << " / " << C.Song.Title << " / " << C.Song.Artist;
}

TEST(SongNames, SongOfAnUntaggedTrack) {
  struct TCase {
    std::string Path, Title, Artist;
    std::string ExpectTitle, ExpectArtist;
  };
  const TCase Cases[] = {
      {"/m/x.mp3", "Hello", "Adele", "Hello", "Adele"},
      {"/m/Adele - Hello.mp3", "Adele - Hello", "", "hello", "adele"},
      {"/m/01. Hello.mp3", "01. Hello", "", "hello", ""},
      {"/m/03 - Adele - Hello.flac", "", "", "hello", "adele"},
      {"/m/Adele - Hello - Remastered 2011.mp3", "", "", "hello", "adele"},
      {"/m/Oasis - Live Forever.mp3", "Oasis - Live Forever", "", "live forever", "oasis"},
      {"http://radio.example/stream", "", "", "", ""},
  };
  for (const TCase& C : Cases) {
    const TSongName Song = SongOfTrack(C.Path, C.Title, C.Artist);
    EXPECT_EQ(Song.Title, C.ExpectTitle) << C.Path;
    EXPECT_EQ(Song.Artist, C.ExpectArtist) << C.Path;
  }
}

// A made-up library: names from word lists, so that no two songs share a title unless
// a case wants them to.
struct TSong {
  std::string Title, Artist;
};

std::vector<TSong> Library() {
  const char* Firsts[] = {"Silver", "Paper",    "Quiet",    "Golden", "Broken",  "Electric",
                          "Hollow", "Midnight", "Northern", "Velvet", "Crimson", "Distant"};
  const char* Seconds[] = {"Morning", "Lanterns", "River",  "Highway",  "Letters", "Garden",
                           "Echoes",  "Harbour",  "Summer", "Stations", "Tides"};
  const char* Bands[] = {"The Lanterns", "Mira Vale",      "Kite Parade",
                         "Owen Marsh",   "Sleeping Atlas", "June & The Foxes",
                         "Harlow",       "Nadia Quinn",    "Static Bloom"};
  const char* ZhTitles[] = {"晴朗的早晨", "纸灯笼",   "安静的河",
                            "金色的夏天", "远方的信", "午夜车站"};
  const char* ZhArtists[] = {"林小北", "夜航乐队", "陈默"};
  std::vector<TSong> Songs;
  int K = 0;
  for (const char* First : Firsts)
    for (const char* Second : Seconds)
      Songs.push_back({std::string(First) + " " + Second, Bands[K++ % 9]});
  for (size_t Z = 0; Z < std::size(ZhTitles); ++Z) Songs.push_back({ZhTitles[Z], ZhArtists[Z % 3]});
  return Songs;
}

std::string FullWidth(const std::string& Ascii) {
  std::string Out;
  for (unsigned char C : Ascii) {
    if (C > 0x20 && C < 0x7F) {
      const unsigned Code = C + 0xFEE0;
      Out += char(0xE0 | (Code >> 12));
      Out += char(0x80 | ((Code >> 6) & 0x3F));
      Out += char(0x80 | (Code & 0x3F));
    } else {
      Out += char(C);
    }
  }
  return Out;
}

std::string Lower(std::string S) {
  for (char& C : S) C = (C >= 'A' && C <= 'Z') ? char(C + 32) : C;
  return S;
}

std::string Upper(std::string S) {
  for (char& C : S) C = (C >= 'a' && C <= 'z') ? char(C - 32) : C;
  return S;
}

std::string Number(int K) { return (K % 20 < 9 ? "0" : "") + std::to_string(K % 20 + 1); }

// The name a tool or a person gave the song's file, by style.
std::string FileStem(const TSong& S, int Style, int K) {
  switch (Style % 12) {
    case 0: return S.Artist + " - " + S.Title;
    case 1: return S.Title + " - " + S.Artist;
    case 2: return S.Title;
    case 3: return Number(K) + " " + S.Title;
    case 4: return Number(K) + ". " + S.Title;
    case 5: return S.Title + " " + S.Artist;  // the player's own
    case 6: return S.Artist + " - " + S.Title + " (Live)";
    case 7: return S.Artist + " - " + S.Title + " - Remastered 2011";
    case 8: return FullWidth(S.Artist + " - " + S.Title);
    case 9: return Lower(S.Artist + " - " + S.Title);
    case 10: return S.Artist + " feat. Guest Artist - " + S.Title;
    default: return Number(K) + " - " + S.Artist + " - " + S.Title;
  }
}

struct TPlay {
  std::string Path, Title, Artist;
  std::string Recording;  // what the play is a recording of, as RecordingOf names it
};

// What the player knows of the song when it plays, by variant.
TPlay PlayOf(const TSong& S, int Variant, int K) {
  const std::string Dir = "/music/";
  switch (Variant % 11) {
    case 0: return {Dir + "a.mp3", S.Title, S.Artist, ""};
    case 1: return {Dir + "a.mp3", S.Title + " (Live)", S.Artist, "live"};
    case 2: return {Dir + "a.mp3", S.Title, S.Artist + " feat. Someone Else", ""};
    case 3: return {Dir + S.Artist + " - " + S.Title + ".mp3", S.Artist + " - " + S.Title, "", ""};
    case 4:
      return {Dir + S.Artist + "/Album/" + Number(K) + ". " + S.Title + ".mp3",
              Number(K) + ". " + S.Title, "", ""};
    case 5: return {Dir + "a.flac", S.Title + " - Remastered 2009", S.Artist, ""};
    case 6: return {Dir + "a.ogg", Upper(S.Title), S.Artist, ""};
    case 7: return {Dir + "a.mp3", S.Title + " (Instrumental)", S.Artist, "instrumental"};
    case 8: return {Dir + "a.mp3", S.Title + " (伴奏)", S.Artist, "instrumental"};
    case 9: return {Dir + S.Artist + " - " + S.Title + " (Acoustic).mp3", "", "", "acoustic"};
    // Untagged, in a folder that names no artist: only names without an artist fit.
    default:
      return {Dir + "Downloads/" + Number(K) + " " + S.Title + ".mp3", Number(K) + " " + S.Title,
              "", ""};
  }
}

// The song's files in the folder, by the recording they are of.
using TFilesOfSong = std::map<std::string, std::string>;

// The file a play must get: its own recording's, else for a backing track the
// original's, else none.
std::string RightFile(const TFilesOfSong& Files, const TPlay& Play) {
  if (auto It = Files.find(Play.Recording); It != Files.end()) return It->second;
  if (auto It = Files.find(""); Play.Recording == "instrumental" && It != Files.end())
    return It->second;
  return {};
}

// The library's songs in a folder of well over 200 names: most songs have a file in one
// of the styles, many beside a twin of another recording (live, instrumental, DJ), some
// only a file of another artist's song of the same title (a cover, which must never be
// taken), some nothing at all. Plays of other recordings than the song's files' never
// get a file, except an instrumental play, which may take the original's.
TEST(LyricFolder, FindsTheRightFileForNineInTenPlaysAndNeverAWrongOne) {
  test::TTempDir Folder;
  const std::vector<TSong> Songs = Library();
  std::vector<TFilesOfSong> Files(Songs.size());
  for (size_t K = 0; K < Songs.size(); ++K) {
    const TSong& S = Songs[K];
    if (K % 10 == 9) {
      Folder.Write("Cover Band - " + S.Title + ".lrc", "x");
      continue;
    }
    if (K % 10 == 8) continue;
    const std::string Stem = FileStem(S, int(K), int(K));
    Files[K][RecordingOf(Stem)] = Folder.Write(Stem + ".lrc", "x");
    if (K % 4 == 0) Folder.Write(S.Title + " - Tribute Artists.lrc", "x");  // a cover beside it
    // Version twins, in the styles lyric tools write them.
    const std::string Named = S.Artist + " - " + S.Title;
    if (K % 3 == 0 && !Files[K].count("live"))
      Files[K]["live"] = Folder.Write(Named + " (Live).lrc", "x");
    if (K % 3 == 1 && !Files[K].count("")) Files[K][""] = Folder.Write(Named + ".lrc", "x");
    if (K % 5 == 0) Files[K]["instrumental"] = Folder.Write(S.Title + " (伴奏).lrc", "x");
    if (K % 7 == 0) Folder.Write(Named + " (DJ版).lrc", "x");
    if (K % 7 == 1) Folder.Write(S.Title + " - Demo.lrc", "x");
  }
  // Songs that are not in the library, as every real folder has.
  for (int K = 0; K < 60; ++K)
    Folder.Write("Someone " + std::to_string(K) + " - Another Song " + std::to_string(K) + ".lrc",
                 "x");
  size_t Names = 0;
  for ([[maybe_unused]] const auto& Entry : std::filesystem::directory_iterator(Folder.Path()))
    ++Names;
  ASSERT_GE(Names, 200u);

  int WithFile = 0, Found = 0, Wrong = 0;
  std::vector<std::string> Misses;
  for (size_t K = 0; K < Songs.size(); ++K) {
    for (int Variant = 0; Variant < 11; ++Variant) {
      const TPlay Play = PlayOf(Songs[K], Variant + int(K), int(K));
      const std::string Right = RightFile(Files[K], Play);
      const std::string Got =
          FindLocalLrc(Folder.Path().string(), Play.Title, Play.Artist, Play.Path);
      if (!Right.empty()) ++WithFile;
      if (!Right.empty() && Got == Right) ++Found;
      else if (!Got.empty()) {
        ++Wrong;
        ADD_FAILURE() << "wrong file " << Got << " for " << Play.Path << " / " << Play.Title
                      << " / " << Play.Artist;
      } else if (!Right.empty()) {
        Misses.push_back(std::filesystem::path(Right).filename().string() + " for " + Play.Title +
                         " / " + Play.Artist);
      }
    }
  }
  EXPECT_EQ(Wrong, 0);
  EXPECT_GE(Found * 10, WithFile * 9) << Found << " of " << WithFile;
  std::string MissText;
  for (size_t K = 0; K < Misses.size() && K < 10; ++K) MissText += "\n  " + Misses[K];
  std::cout << "found " << Found << " of " << WithFile << ", wrong " << Wrong
            << "; the first misses:" << MissText << "\n";
}

TEST(LyricFolder, SimilarityPassStillComesFirst) {
  test::TTempDir Folder;
  Folder.Write("Band - Song.lrc", "x");
  const std::string Own = Folder.Write("Song Band.lrc", "x");
  EXPECT_EQ(FindLocalLrc(Folder.Path().string(), "Song", "Band", "/m/a.mp3"), Own);
}

}  // namespace
}  // namespace vemro
