#pragma once
// Song names as people write them in file names: "Artist - Title", "Title - Artist",
// "Title", "01 Title", "01. Title", in any letter case, in full-width letters, with
// suffixes such as "(Live)" or "- Remastered 2011" and "feat." parts. The lyrics-folder
// lookup compares names by these rules when the similarity of "Title Artist" finds
// nothing; a wrong file is worse than none, so a name that matches the title but names
// another artist is refused.
//
// Version marks say which recording a name stands for. "Remastered 2011", "Mono",
// "feat. X" name the same recording; "Live", "Acoustic", "Remix", "伴奏" another one, with
// other timings, whose lyrics would scroll out of step: every lookup takes a file or a
// result of the song's own recording only.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vemro {

struct TSongName {
  std::string Title;
  std::string Artist;  // empty when unknown
  // Without an artist: the names of the track's folder and the one above it, one of
  // which may name the artist ("Artist/Album/01 Title.mp3", "Artist - Album/...").
  std::vector<std::string> Folders;
};

// The song a track stands for: its tags, or, without an artist, what its title (else
// its file name) says: "Artist - Title.mp3", "01. Title.mp3" (and its folders).
TSongName SongOfTrack(const std::string& Path, const std::string& Title, const std::string& Artist);

// Full-width ASCII forms and the ideographic space as ASCII, ASCII letters in lower
// case, "_" as a blank, en and em dashes as "-", runs of blanks as one, trimmed.
std::string FoldName(std::string_view Name);
// A folded title without trailing bracketed parts ("(live)", "[remastered]"), a
// " - remastered 2011"-like last part and a "feat." part; unchanged when nothing would
// be left.
std::string CoreTitle(const std::string& Folded);
// A folded artist without its "feat." part.
std::string CoreArtist(const std::string& Folded);
// The first artist of a folded list "a & b", "a, b", "a feat. b".
std::string FirstArtist(const std::string& Folded);
// Letters, digits and every non-ASCII byte of Text: the form in which names compare,
// so that "What's Up?" and the file name "What's Up_" agree.
std::string NameKey(std::string_view Text);

// How well a lyrics file name (without ".lrc") fits Song.
enum class TNameFit { None, Title, ArtistAndTitle };
TNameFit FitOfName(const std::string& Stem, const TSongName& Song);

// The name in Stems that fits Song best: artist and title over the title alone, the
// first in Stems among equals; only names whose index Accept takes, when it is given.
// -1 when none fits.
int BestFittingName(const std::vector<std::string>& Stems, const TSongName& Song,
                    const std::function<bool(size_t)>& Accept = nullptr);

// The recording a title or file name stands for, by its version marks in round or square
// brackets, after " - " or (Chinese and Japanese spellings, and a few unmistakable English
// ones) at the end: "" for the original, else the kinds of another recording it names,
// sorted and joined by "+" ("live", "acoustic+live", "instrumental"). A name that is
// nothing but a mark is a title ("Live" is the original of the song "Live").
std::string RecordingOf(std::string_view Name);
// The recording of a track: its title's marks and those of its file name (a stream: of
// its title only).
std::string RecordingOfTrack(const std::string& Path, const std::string& Title);
// How a lyrics file or search result of recording Candidate serves a song of recording
// Song: kSameRecording, kOriginalForBackingTrack (an instrumental, karaoke or 伴奏 song
// may take the original's lyrics: same timing, and karaoke users want the words), or
// kOtherRecording, which no lookup takes.
enum TRecordingFit { kSameRecording, kOriginalForBackingTrack, kOtherRecording };
TRecordingFit FitOfRecording(const std::string& Song, const std::string& Candidate);
// The original's recording for a backing-track Song ("instrumental+live" gives "live");
// nullopt for any other recording.
std::optional<std::string> OriginalOfBackingTrack(const std::string& Song);

}  // namespace vemro
