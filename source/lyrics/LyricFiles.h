#pragma once
// Where a track's lyrics are on disk: the file beside it, the best-named file in the
// lyrics folder, the copy the player writes when the file beside it cannot be written;
// and how a lyrics file's text is read.

#include <string>
#include <vector>

namespace vemro {

// The score of texts that match in every byte.
constexpr int kPerfectSimilarity = 100;

// Similarity 0..100 of two texts: a greedy in-order match of the shorter against the
// longer, byte by byte; 100 only for texts of equal length matching in every byte.
int StrSimilarity(const std::string& A, const std::string& B, bool Fuzzy);
// Byte equality; with Fuzzy, ASCII letters ignore case and the letters of each group
// A E, B P, C Z, D T, F V, G K, I J Y match one another.
bool CharsMatch(char X, char Y, bool Fuzzy);

// The file in LyricsDir (names ending in ".lrc" in any letter case, those in Skip left
// out) for a track, among the files of the track's own recording (lyrics/SongNames.h:
// a live song takes no studio file, nor the other way round): the one whose name best
// matches Title + " " + Artist (the first scoring 100, else the last scoring 96..99);
// when none does, the one whose name fits the song by the name rules (title and artist
// from the tags, or from TrackPath's file name when Artist is empty). An instrumental or
// karaoke track without a file of its own takes the original's the same way. Else empty.
std::string FindLocalLrc(const std::string& LyricsDir, const std::string& Title,
                         const std::string& Artist, const std::string& TrackPath = "",
                         const std::vector<std::string>& Skip = {});
// The name, in the lyrics folder, of the copy of a track's lyrics that is written
// when the file they came from cannot be (a read-only music folder): the track's file
// name, a hash of its whole path, ".lrc". The lookup takes it before anything else.
std::string LyricCopyName(const std::string& TrackPath);
// The LRC file beside a track: its path without the extension plus ".lrc", the exact
// name first, then the same name in any letter case; empty when there is none.
std::string FindLrcBeside(const std::string& TrackPath);
// The text up to its first NUL, every line (the last included) ended by CR LF.
std::string NormalizeLrcText(const std::string& Text);
// True when Text holds nothing but bytes 0..32.
bool IsBlankText(const std::string& Text);

// The text of a lyrics file decoded to UTF-8; empty when it cannot be read.
std::string ReadLrcFile(const std::string& FileName);
// True for a regular file (or a link to one).
bool IsLyricFile(const std::string& Path);
// ASCII letters of Text in lower case, every other byte as it is.
std::string LowerAscii(std::string Text);

}  // namespace vemro
