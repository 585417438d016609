/*
 * Finds the lyrics files that belong to a track and reads their text. CharsMatch and StrSimilarity
 * score names loosely. TFolderLyrics scans the lyrics folder once and caches each file's recording
 * as it is first needed. FindLocalLrc may search that scan twice, first for the track's recording
 * and then for a backing track's original, and the cached recordings are reused by both searches.
 * Further helpers find the file beside a track, name the copy the player writes, and normalize
 * line endings.
 */
#include "lyrics/LyricFiles.h"

#include "base/TextEncoding.h"
#include "lyrics/SongNames.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

namespace vemro {
namespace fs = std::filesystem;

namespace {

constexpr int kGoodMatch = 96;

char UpperAscii(char C) { return (C >= 'a' && C <= 'z') ? char(C - 32) : C; }
char LowerAsciiChar(char C) { return (C >= 'A' && C <= 'Z') ? char(C + 32) : C; }

bool SameIgnoringCase(const std::string& A, const std::string& B) {
  return A.size() == B.size() && LowerAscii(A) == LowerAscii(B);
}

bool HasLrcExtension(const std::string& Name) {
  // Any letter case of the extension passes, and a name that is just ".lrc" passes too, with an
  // empty stem.
  return Name.size() >= 4 && SameIgnoringCase(Name.substr(Name.size() - 4), ".lrc");
}

bool IsFile(const fs::path& Path) {
  std::error_code Error;
  return fs::is_regular_file(Path, Error);
}

}  // namespace

bool CharsMatch(char X, char Y, bool Fuzzy) {
  if (X == Y) return true;
  if (!Fuzzy) return false;
  X = UpperAscii(X);
  Y = UpperAscii(Y);
  if (X == Y) return true;
  // The group of each upper-case letter, 0 for none: a table, as every pair of bytes
  // of every name in the lyrics folder comes here.
  static constexpr std::array<uint8_t, 256> Groups = [] {
    std::array<uint8_t, 256> Table{};
    constexpr std::string_view Members[] = {"AE", "BP", "CZ", "DT", "FV", "GK", "IJY"};
    for (size_t K = 0; K < std::size(Members); ++K)
      for (char C : Members[K]) Table[static_cast<unsigned char>(C)] = static_cast<uint8_t>(K + 1);
    return Table;
  }();
  // Bytes outside the groups have group 0 and never match here. Bytes that are not letters match
  // only when they are identical, which was tested above.
  const uint8_t Group = Groups[static_cast<unsigned char>(X)];
  return Group != 0 && Group == Groups[static_cast<unsigned char>(Y)];
}

int StrSimilarity(const std::string& A, const std::string& B, bool Fuzzy) {
  if (A.empty() || B.empty()) return 0;
  const std::string& Long = A.size() >= B.size() ? A : B;
  const std::string& Short = A.size() >= B.size() ? B : A;
  const size_t N = Long.size(), M = Short.size();
  // The window grows with the length difference. For example, N=9 and M=6 give 9/3+3=6.
  const size_t Window = N / 3 + (N - M);
  std::vector<bool> Taken(N + 1, false);  // positions count from 1
  size_t I = 1, J = 1, Hits = 0;
  auto Distance = [](size_t X, size_t Y) { return X > Y ? X - Y : Y - X; };
  while (J <= M) {
    if (!Taken[I] && CharsMatch(Long[I - 1], Short[J - 1], Fuzzy) && Distance(I, J) <= Window) {
      Taken[I] = true;
      ++Hits;
      ++J;
      // After a match, the next search starts just past it, wrapping to 1 after the last byte.
      if (++I > N) I = 1;
    } else if (++I > N) {
      // Give Short[J] up and go on from the last match.
      I = 1;
      // The loop stops at K=2, so a match only at position 1 also restarts from 1. The restart
      // position is already taken and is skipped on the next comparison.
      for (size_t K = N; K >= 2; --K)
        if (Taken[K]) {
          I = K;
          break;
        }
      ++J;
    }
  }
  // Hits never exceed M, and M is at most N, so the score stays within 0..100. Dividing by the
  // longer length caps "abc" against "abcd" at 75.
  return static_cast<int>(Hits * 100 / N);
}

namespace {

// The ".lrc" files of the lyrics folder. Their recordings are read only for the names
// that match: reading 10,000 names would double the lookup.
class TFolderLyrics {
public:
  TFolderLyrics(const std::string& LyricsDir, const std::vector<std::string>& Skip) {
    std::error_code Error;
    for (fs::directory_iterator It(LyricsDir, Error), End; !Error && It != End;
         It.increment(Error)) {
      std::string Name = It->path().filename().string();
      // Errors end the scan quietly. Skip entries must equal the full path string exactly.
      if (!HasLrcExtension(Name) || !It->is_regular_file(Error)) continue;
      if (std::find(Skip.begin(), Skip.end(), It->path().string()) != Skip.end()) continue;
      Name.resize(Name.size() - 4);
      FFiles.push_back(It->path());
      FStems.push_back(std::move(Name));
    }
    FRecordings.resize(FStems.size());
  }

  // Both passes over the files of one recording: the similarity of the name to Key,
  // then the name rules.
  std::string Find(const std::string& Recording, const std::string& Key, const TSongName& Song) {
    auto OfRecording = [&](size_t K) {
      // RecordingOf runs at most once per file, and the result is shared by both Find calls.
      if (!FRecordings[K]) FRecordings[K] = RecordingOf(FStems[K]);
      return *FRecordings[K] == Recording;
    };
    int Best = -1;
    for (size_t K = 0; K < FStems.size(); ++K) {
      const int Score = StrSimilarity(LowerAscii(FStems[K]), Key, true);
      // Names scoring below 96 are rejected before their recording is read. A later 96..99
      // replaces an earlier one, and the first 100 stops the loop.
      if (Score < kGoodMatch || !OfRecording(K)) continue;
      Best = static_cast<int>(K);
      if (Score >= kPerfectSimilarity) break;
    }
    if (Best < 0) Best = BestFittingName(FStems, Song, OfRecording);
    return Best < 0 ? std::string() : FFiles[Best].string();
  }

private:
  std::vector<fs::path> FFiles;
  std::vector<std::string> FStems;  // the names without ".lrc"
  std::vector<std::optional<std::string>> FRecordings;
};

}  // namespace

std::string FindLocalLrc(const std::string& LyricsDir, const std::string& Title,
                         const std::string& Artist, const std::string& TrackPath,
                         const std::vector<std::string>& Skip) {
  TFolderLyrics Lyrics(LyricsDir, Skip);
  // Title and Artist are joined with a space and lowered. With an empty Artist, the key ends in a
  // space.
  const std::string Key = LowerAscii(Title + " " + Artist);
  const TSongName Song = SongOfTrack(TrackPath, Title, Artist);
  const std::string Recording = RecordingOfTrack(TrackPath, Title);
  std::string Found = Lyrics.Find(Recording, Key, Song);
  // A backing track takes the original's file when it has none of its own.
  const std::optional<std::string> Original = OriginalOfBackingTrack(Recording);
  if (Found.empty() && Original) Found = Lyrics.Find(*Original, Key, Song);
  return Found;
}

std::string LyricCopyName(const std::string& TrackPath) {
  // FNV-1a: stable across runs and builds, unlike std::hash.
  uint64_t Hash = 14695981039346656037ull;
  for (unsigned char C : TrackPath) Hash = (Hash ^ C) * 1099511628211ull;
  char Hex[17];
  // The 17 bytes hold 16 hex digits and the NUL. Only the first 8 digits are used, giving for
  // example "Song.1a2b3c4d.lrc" for "/music/Song.mp3".
  std::snprintf(Hex, sizeof Hex, "%016llx", static_cast<unsigned long long>(Hash));
  const std::string Stem = FirstUtf8Chars(fs::path(TrackPath).stem().string(), 100);
  return Stem + "." + std::string(Hex, 8) + ".lrc";
}

std::string FindLrcBeside(const std::string& TrackPath) {
  // A network stream has nothing beside it.
  if (TrackPath.empty() || TrackPath.find("://") != std::string::npos) return {};
  // "/m/a.mp3" becomes "/m/a.lrc", and a name without an extension gets ".lrc" appended. When
  // several names differ only in case, directory order decides which one is returned.
  fs::path Wanted = fs::path(TrackPath).replace_extension(".lrc");
  if (IsFile(Wanted)) return Wanted.string();
  const std::string WantedName = Wanted.filename().string();
  fs::path Folder = Wanted.parent_path();
  std::error_code Error;
  for (fs::directory_iterator It(Folder.empty() ? fs::path(".") : Folder, Error), End;
       !Error && It != End; It.increment(Error)) {
    if (SameIgnoringCase(It->path().filename().string(), WantedName) && IsFile(It->path()))
      return It->path().string();
  }
  return {};
}

std::string NormalizeLrcText(const std::string& Text) {
  // When there is no NUL, find returns npos and the whole text is kept.
  std::string_view S(Text.data(), std::min(Text.find('\0'), Text.size()));
  std::string Result;
  Result.reserve(S.size() + S.size() / 16);
  size_t Start = 0;
  while (Start < S.size()) {
    // A plain loop: find_first_of runs a memchr over its set for every byte.
    size_t End = Start;
    while (End < S.size() && S[End] != '\r' && S[End] != '\n') ++End;
    Result.append(S.substr(Start, End - Start)).append("\r\n");
    // A CR LF pair counts as one line break, while a lone CR or LF counts as one break each. So
    // "a\r\r\nb" becomes "a", "", "b", and "a\n" gives just "a\r\n", with no empty line after it.
    if (End + 1 < S.size() && S[End] == '\r' && S[End + 1] == '\n') ++End;
    Start = End + 1;
  }
  return Result;
}

bool IsBlankText(const std::string& Text) {
  // An empty text counts as blank.
  return std::all_of(Text.begin(), Text.end(), [](char C) { return (unsigned char)C <= 32; });
}

std::string ReadLrcFile(const std::string& FileName) {
  std::ifstream In(FileName, std::ios::binary);
  if (!In) return {};
  std::string Bytes{std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
  return DecodeLyricBytes(Bytes);
}

bool IsLyricFile(const std::string& Path) { return IsFile(Path); }

std::string LowerAscii(std::string Text) {
  // Only A..Z change, so bytes of multibyte UTF-8 characters stay as they are.
  std::transform(Text.begin(), Text.end(), Text.begin(), LowerAsciiChar);
  return Text;
}

}  // namespace vemro
