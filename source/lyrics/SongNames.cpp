#include "lyrics/SongNames.h"

#include <algorithm>
#include <filesystem>
#include <optional>

namespace vemro {
namespace {

bool IsAsciiAlnum(char C) {
  return (C >= '0' && C <= '9') || (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z');
}

// The words of a folded text, split at blanks.
std::vector<std::string_view> Words(std::string_view Text) {
  std::vector<std::string_view> Result;
  size_t Pos = 0;
  while (Pos < Text.size()) {
    size_t End = Text.find(' ', Pos);
    if (End == std::string_view::npos) End = Text.size();
    if (End > Pos) Result.push_back(Text.substr(Pos, End - Pos));
    Pos = End + 1;
  }
  return Result;
}

std::string_view TrimBlanks(std::string_view S) {
  while (!S.empty() && S.front() == ' ') S.remove_prefix(1);
  while (!S.empty() && S.back() == ' ') S.remove_suffix(1);
  return S;
}

bool IsFeatWord(std::string_view Word) {
  static constexpr std::string_view Feat[] = {"feat", "feat.", "ft", "ft.", "featuring"};
  return std::find(std::begin(Feat), std::end(Feat), Word) != std::end(Feat);
}

// Text up to its first "feat." word (a whole word: "daft punk remix" has none).
std::string_view BeforeFeat(std::string_view Text) {
  for (std::string_view Word : Words(Text))
    if (IsFeatWord(Word)) return TrimBlanks(Text.substr(0, Word.data() - Text.data()));
  return Text;
}

// One spelling of a version mark, in the words RecordingWords makes of it, and the kind of
// recording it names: empty for the same recording.
struct TVersionMark {
  std::vector<std::string_view> Words;
  std::string_view Kind;
};

const std::vector<TVersionMark>& VersionMarks() {
  static const std::vector<TVersionMark> Marks = {{{"remastered"}, ""},
                                                  {{"remaster"}, ""},
                                                  {{"mono"}, ""},
                                                  {{"stereo"}, ""},
                                                  {{"single", "version"}, ""},
                                                  {{"album", "version"}, ""},
                                                  {{"deluxe"}, ""},
                                                  {{"bonus", "track"}, ""},
                                                  {{"explicit"}, ""},
                                                  {{"clean"}, ""},
                                                  {{"feat"}, ""},
                                                  {{"ft"}, ""},
                                                  {{"featuring"}, ""},
                                                  {{"live"}, "live"},
                                                  {{"现场"}, "live"},
                                                  {{"現場"}, "live"},
                                                  {{"ライブ"}, "live"},
                                                  {{"acoustic"}, "acoustic"},
                                                  {{"unplugged"}, "acoustic"},
                                                  {{"demo"}, "demo"},
                                                  {{"remix"}, "remix"},
                                                  {{"mix"}, "remix"},
                                                  {{"dj"}, "dj"},
                                                  {{"radio", "edit"}, "edit"},
                                                  {{"edit"}, "edit"},
                                                  {{"extended"}, "extended"},
                                                  {{"cover"}, "cover"},
                                                  {{"翻唱"}, "cover"},
                                                  {{"instrumental"}, "instrumental"},
                                                  {{"inst"}, "instrumental"},
                                                  {{"karaoke"}, "instrumental"},
                                                  {{"off", "vocal"}, "instrumental"},
                                                  {{"伴奏"}, "instrumental"},
                                                  {{"纯音乐"}, "instrumental"}};
  return Marks;
}

constexpr std::string_view kBackingTrack = "instrumental";
constexpr std::string_view kEditionWord = "\xE7\x89\x88";  // 版, as in "Live版", "DJ版"

bool IsNonAscii(char C) { return static_cast<unsigned char>(C) >= 0x80; }

// The words of a folded name: runs of ASCII letters and digits, and runs of other
// (non-ASCII) characters; everything else separates them.
std::vector<std::string_view> RecordingWords(std::string_view Text) {
  std::vector<std::string_view> Result;
  size_t Pos = 0;
  while (Pos < Text.size()) {
    const bool Wide = IsNonAscii(Text[Pos]);
    if (!Wide && !IsAsciiAlnum(Text[Pos])) {
      ++Pos;
      continue;
    }
    size_t End = Pos;
    while (End < Text.size() && (Wide ? IsNonAscii(Text[End]) : IsAsciiAlnum(Text[End]))) ++End;
    Result.push_back(Text.substr(Pos, End - Pos));
    Pos = End;
  }
  return Result;
}

// A word of non-ASCII characters carries a mark at its end ("稻香现场版" is a live
// recording of 稻香); an ASCII word is the mark or not.
bool WordEndsWithMark(std::string_view Word, std::string_view Mark) {
  if (!IsNonAscii(Mark.front())) return Word == Mark;
  if (Word.ends_with(kEditionWord) && Word.size() > kEditionWord.size())
    Word.remove_suffix(kEditionWord.size());
  return Word.ends_with(Mark);
}

// The mark whose words start at Words[At], longest first; nullptr when none does.
const TVersionMark* MarkAt(const std::vector<std::string_view>& Words, size_t At) {
  const TVersionMark* Found = nullptr;
  for (const TVersionMark& Mark : VersionMarks()) {
    if (At + Mark.Words.size() > Words.size()) continue;
    bool Same = true;
    for (size_t K = 0; K < Mark.Words.size() && Same; ++K)
      Same = WordEndsWithMark(Words[At + K], Mark.Words[K]);
    if (Same && (!Found || Mark.Words.size() > Found->Words.size())) Found = &Mark;
  }
  return Found;
}

bool IsNumber(std::string_view Word) {
  return std::all_of(Word.begin(), Word.end(), [](char C) { return C >= '0' && C <= '9'; });
}

// Words that may stand beside a mark without naming anything: "Live Version 2",
// "Acoustic Ver.", "DJ版".
bool IsFillerWord(std::string_view Word) {
  return IsNumber(Word) || Word == "version" || Word == "ver" || Word == "edition" ||
         Word == kEditionWord;
}

// "Live at Wembley", "Live in Tokyo", "Live from ...".
bool IsPlaceWord(std::string_view Word) {
  return Word == "at" || Word == "in" || Word == "from" || Word == "on";
}

using TKinds = std::vector<std::string_view>;

// The kinds of every mark among Words; false when there is none.
bool ReadAnyMarks(const std::vector<std::string_view>& Words, TKinds& Kinds) {
  bool Found = Words.size() > 1 && Words.front() == "with";  // "(with Someone)"
  for (size_t At = 0; At < Words.size(); ++At)
    if (const TVersionMark* Mark = MarkAt(Words, At)) {
      Kinds.push_back(Mark->Kind);
      At += Mark->Words.size() - 1;
      Found = true;
    }
  return Found;
}

// A part after " - " that is a version mark and nothing else: marks and filler words
// ("Remastered 2011", "Live Version"), a mark and a place ("Live at Wembley"), or some
// name and then a remix, edit or remaster ("Daft Punk Remix", "2015 Remaster"). "Live
// Forever" is a title.
bool ReadMarkPart(std::string_view Part, TKinds& Kinds) {
  const std::vector<std::string_view> Words = RecordingWords(Part);
  TKinds Found;
  for (size_t At = 0; At < Words.size(); ++At) {
    if (IsFillerWord(Words[At])) continue;
    if (!Found.empty() && IsPlaceWord(Words[At])) break;
    const TVersionMark* Mark = MarkAt(Words, At);
    if (!Mark) {
      const std::string_view Last = Words.back();
      const bool NamedVersion = Last == "remix" || Last == "mix" || Last == "edit" ||
                                Last == "remaster" || Last == "remastered";
      if (!NamedVersion) return false;
      Found.push_back(MarkAt(Words, Words.size() - 1)->Kind);
      break;
    }
    Found.push_back(Mark->Kind);
    At += Mark->Words.size() - 1;
  }
  Kinds.insert(Kinds.end(), Found.begin(), Found.end());
  return !Found.empty();
}

// A mark at the very end of a title, without brackets or dash: Chinese and Japanese
// spellings ("稻香 现场版", "晴天伴奏") and the English ones no title ends with
// ("... Instrumental", "... Live Version"). Not when it is the whole title.
void ReadEndMark(std::string_view Part, TKinds& Kinds) {
  std::vector<std::string_view> Words = RecordingWords(Part);
  const bool Version = !Words.empty() && (Words.back() == "version" || Words.back() == "ver");
  if (Version) Words.pop_back();
  for (const TVersionMark& Mark : VersionMarks()) {
    const size_t Count = Mark.Words.size();
    if (Mark.Kind.empty() || Words.size() < Count || MarkAt(Words, Words.size() - Count) != &Mark)
      continue;
    const std::string_view Spelling = Mark.Words.back();
    const bool Wide = IsNonAscii(Spelling.front());
    const bool Unmistakable = Wide || Version || Spelling == "instrumental" ||
                              Spelling == "karaoke" || Spelling == "vocal" || Spelling == "remix" ||
                              Spelling == "unplugged";
    // A wide word holds the title before its mark ("晴天伴奏"); else the mark must not be all.
    const std::string_view Last = Words.back();
    const bool TitleBefore =
        Words.size() > Count ||
        (Wide && Last != Spelling && Last != std::string(Spelling).append(kEditionWord));
    if (Unmistakable && TitleBefore) Kinds.push_back(Mark.Kind);
    return;
  }
}

// Reads the bracketed groups of Text (nested ones too) into Kinds and returns Text
// without the groups that hold a mark.
std::string ReadBracketMarks(std::string_view Text, TKinds& Kinds) {
  std::string Rest;
  size_t Pos = 0;
  while (Pos < Text.size()) {
    const char C = Text[Pos];
    if (C != '(' && C != '[') {
      Rest += C;
      ++Pos;
      continue;
    }
    int Depth = 0;
    size_t End = Pos;
    for (; End < Text.size(); ++End) {
      if (Text[End] == '(' || Text[End] == '[') ++Depth;
      if ((Text[End] == ')' || Text[End] == ']') && --Depth == 0) break;
    }
    if (End == Text.size()) {  // never closed: an ordinary character
      Rest += C;
      ++Pos;
      continue;
    }
    const std::string_view Inside = Text.substr(Pos + 1, End - Pos - 1);
    const std::string Outer = ReadBracketMarks(Inside, Kinds);
    const bool Marked = ReadAnyMarks(RecordingWords(Outer), Kinds) || Outer.size() != Inside.size();
    if (!Marked) Rest.append(Text.substr(Pos, End + 1 - Pos));
    Rest += ' ';
    Pos = End + 1;
  }
  return Rest;
}

std::string JoinKinds(TKinds Kinds) {
  Kinds.erase(std::remove(Kinds.begin(), Kinds.end(), std::string_view()), Kinds.end());
  std::sort(Kinds.begin(), Kinds.end());
  Kinds.erase(std::unique(Kinds.begin(), Kinds.end()), Kinds.end());
  std::string Joined;
  for (std::string_view Kind : Kinds) Joined.append(Joined.empty() ? "" : "+").append(Kind);
  return Joined;
}

// A last part that names a version of the song rather than the song: "Remastered
// 2011", "2015 Remaster", "Live at Wembley", "Radio Edit"; its first word that is not a
// year says so ("Daft Punk Remix" names a remix by someone, but is no version mark).
bool IsVersionPart(std::string_view Part) {
  for (std::string_view Word : Words(Part)) {
    const std::string Key = NameKey(Word);
    if (Key.empty() || IsNumber(Key)) continue;
    // Whole words: "Lively", "Instant Crush" and "Democracy" name no version.
    if (Key == "version" || Key == "original") return true;
    return std::any_of(VersionMarks().begin(), VersionMarks().end(), [&](const TVersionMark& Mark) {
      return WordEndsWithMark(Key, Mark.Words.front());
    });
  }
  return false;
}

std::string_view WithoutTrailingBrackets(std::string_view Text) {
  while (!Text.empty() && (Text.back() == ')' || Text.back() == ']')) {
    const size_t Open = Text.find_last_of(Text.back() == ')' ? '(' : '[');
    if (Open == std::string_view::npos) break;
    std::string_view Rest = TrimBlanks(Text.substr(0, Open));
    if (Rest.empty()) break;
    Text = Rest;
  }
  return Text;
}

// The parts of a folded name split at " - ".
std::vector<std::string_view> DashParts(std::string_view Text) {
  std::vector<std::string_view> Parts;
  size_t Pos = 0;
  while (true) {
    const size_t Dash = Text.find(" - ", Pos);
    std::string_view Part =
        TrimBlanks(Text.substr(Pos, Dash == std::string_view::npos ? Dash : Dash - Pos));
    if (!Part.empty()) Parts.push_back(Part);
    if (Dash == std::string_view::npos) return Parts;
    Pos = Dash + 3;
  }
}

// A leading track number: "01 ", "01. ", "01 - ", "1) ". Its length, 0 when none.
size_t TrackNumberLength(std::string_view Text) {
  size_t Pos = 0;
  while (Pos < Text.size() && Pos < 4 && Text[Pos] >= '0' && Text[Pos] <= '9') ++Pos;
  if (Pos == 0 || Pos == Text.size()) return 0;
  const size_t Digits = Pos;
  while (Pos < Text.size() &&
         (Text[Pos] == '.' || Text[Pos] == '-' || Text[Pos] == ')' || Text[Pos] == ' '))
    ++Pos;
  if (Pos == Digits) return 0;  // "99luftballons" is a word, not a number and a title
  return Pos < Text.size() ? Pos : 0;
}

// Appends the UTF-8 sequence at Pos folded, and returns the position after it.
size_t FoldCharacter(std::string_view S, size_t Pos, std::string& Out) {
  const auto B = [&](size_t I) { return static_cast<unsigned char>(S[I]); };
  if (Pos + 2 < S.size() && B(Pos) == 0xEF && (B(Pos + 1) == 0xBC || B(Pos + 1) == 0xBD)) {
    // U+FF01..U+FF5E are the full-width forms of "!".."~".
    const unsigned Code = 0xFF00 + ((B(Pos + 1) & 0x03) << 6) + (B(Pos + 2) & 0x3F);
    if (Code >= 0xFF01 && Code <= 0xFF5E) {
      Out += static_cast<char>(Code - 0xFEE0);
      return Pos + 3;
    }
  }
  if (Pos + 2 < S.size() && B(Pos) == 0xE3 && B(Pos + 1) == 0x80) {
    const unsigned char Low = B(Pos + 2);
    if (Low == 0x80) Out += ' ';       // ideographic space
    else if (Low == 0x90) Out += '[';  // 【
    else if (Low == 0x91) Out += ']';  // 】
    if (Low == 0x80 || Low == 0x90 || Low == 0x91) return Pos + 3;
  }
  if (Pos + 2 < S.size() && B(Pos) == 0xE2 && B(Pos + 1) == 0x80 &&
      (B(Pos + 2) == 0x93 || B(Pos + 2) == 0x94)) {
    Out += '-';  // en and em dash
    return Pos + 3;
  }
  const char C = S[Pos];
  Out += (C >= 'A' && C <= 'Z') ? char(C + 32) : (C == '_' || C == '\t') ? ' ' : C;
  return Pos + 1;
}

struct TSongKeys {
  std::string Title, Artist, FirstArtist;
  std::vector<std::string> FolderArtists;
  explicit TSongKeys(const TSongName& Song)
      : Title(NameKey(CoreTitle(FoldName(Song.Title)))),
        Artist(NameKey(CoreArtist(FoldName(Song.Artist)))),
        FirstArtist(NameKey(vemro::FirstArtist(FoldName(Song.Artist)))) {
    for (const std::string& Folder : Song.Folders) {
      const std::string Folded = FoldName(Folder);
      const std::vector<std::string_view> Parts = DashParts(Folded);
      if (!Parts.empty()) FolderArtists.push_back(NameKey(Parts.front()));  // "Artist - Album"
      FolderArtists.push_back(NameKey(Folded));
    }
  }
};

bool SameTitle(std::string_view Part, const TSongKeys& Song) {
  return !Song.Title.empty() && NameKey(CoreTitle(std::string(Part))) == Song.Title;
}

bool SameArtist(std::string_view Part, const TSongKeys& Song) {
  const std::string Folded(Part);
  if (Song.Artist.empty()) {
    // An untagged track: its folders may name the artist ("Artist/Album/01 Title.mp3").
    const std::string Key = NameKey(CoreArtist(Folded));
    return !Key.empty() && std::find(Song.FolderArtists.begin(), Song.FolderArtists.end(), Key) !=
                               Song.FolderArtists.end();
  }
  return NameKey(CoreArtist(Folded)) == Song.Artist ||
         NameKey(FirstArtist(Folded)) == Song.FirstArtist;
}

// The player's own "Title Artist", or "Artist Title", whatever the blanks and signs.
bool IsTitleAndArtist(std::string_view Reading, const TSongKeys& Song) {
  if (Song.Title.empty()) return false;
  const std::string Key = NameKey(CoreTitle(std::string(Reading)));
  auto Joins = [&](const std::string& Artist) {
    return !Artist.empty() && (Key == Song.Title + Artist || Key == Artist + Song.Title);
  };
  if (!Song.Artist.empty()) return Joins(Song.Artist) || Joins(Song.FirstArtist);
  return std::any_of(Song.FolderArtists.begin(), Song.FolderArtists.end(), Joins);
}

// The fit of one reading of a name: its parts, version parts already set aside.
TNameFit FitOfParts(const std::vector<std::string_view>& Parts, const TSongKeys& Song) {
  if (Parts.empty()) return TNameFit::None;
  if (Parts.size() == 1) return SameTitle(Parts[0], Song) ? TNameFit::Title : TNameFit::None;
  const std::string_view First = Parts.front(), Last = Parts.back();
  if ((SameTitle(Last, Song) && SameArtist(First, Song)) ||
      (SameTitle(First, Song) && SameArtist(Last, Song)))
    return TNameFit::ArtistAndTitle;
  return TNameFit::None;  // another artist's song of that title, or another song
}

TNameFit FitOfName(const std::string& Stem, const TSongKeys& Song) {
  const std::string Folded = FoldName(Stem);
  std::string_view Readings[] = {Folded,
                                 std::string_view(Folded).substr(TrackNumberLength(Folded))};
  TNameFit Best = TNameFit::None;
  for (std::string_view Reading : Readings) {
    // A title may hold " - " itself.
    if (SameTitle(Reading, Song)) Best = std::max(Best, TNameFit::Title);
    if (IsTitleAndArtist(Reading, Song)) return TNameFit::ArtistAndTitle;
    // Read with and without a version part at the end: "Oasis - Live Forever" names no
    // live version.
    std::vector<std::string_view> Parts = DashParts(Reading);
    Best = std::max(Best, FitOfParts(Parts, Song));
    while (Parts.size() > 1 && IsVersionPart(Parts.back())) {
      Parts.pop_back();
      Best = std::max(Best, FitOfParts(Parts, Song));
    }
  }
  return Best;
}

}  // namespace

std::string FoldName(std::string_view Name) {
  std::string Out;
  Out.reserve(Name.size());
  for (size_t Pos = 0; Pos < Name.size();) Pos = FoldCharacter(Name, Pos, Out);
  std::string Collapsed;
  Collapsed.reserve(Out.size());
  for (char C : Out)
    if (C != ' ' || (!Collapsed.empty() && Collapsed.back() != ' ')) Collapsed += C;
  return std::string(TrimBlanks(Collapsed));
}

std::string CoreTitle(const std::string& Folded) {
  std::string_view Text = WithoutTrailingBrackets(Folded);
  std::vector<std::string_view> Parts = DashParts(Text);
  if (Parts.size() > 1 && IsVersionPart(Parts.back()))
    Text = TrimBlanks(Text.substr(0, Parts.back().data() - Text.data() - 2));
  Text = WithoutTrailingBrackets(Text);
  std::string_view Core = BeforeFeat(Text);
  return std::string(Core.empty() ? Text : Core);
}

std::string CoreArtist(const std::string& Folded) {
  std::string_view Core = BeforeFeat(WithoutTrailingBrackets(Folded));
  return std::string(Core.empty() ? std::string_view(Folded) : Core);
}

std::string FirstArtist(const std::string& Folded) {
  const std::string Core = CoreArtist(Folded);
  std::string_view First = TrimBlanks(std::string_view(Core).substr(0, Core.find_first_of("&,;")));
  // "、" separates names in Chinese lists.
  First = TrimBlanks(First.substr(0, First.find("\xE3\x80\x81")));
  return std::string(First.empty() ? std::string_view(Core) : First);
}

std::string NameKey(std::string_view Text) {
  std::string Key;
  Key.reserve(Text.size());
  for (char C : Text)
    if (IsAsciiAlnum(C) || static_cast<unsigned char>(C) >= 0x80)
      Key += (C >= 'A' && C <= 'Z') ? char(C + 32) : C;
  return Key;
}

TSongName SongOfTrack(const std::string& Path, const std::string& Title,
                      const std::string& Artist) {
  if (!Artist.empty()) return {Title, Artist, {}};
  std::string Name = Title;
  if (Name.empty() && Path.find("://") == std::string::npos)
    Name = std::filesystem::path(Path).stem().string();
  const std::string Folded = FoldName(Name);
  std::string_view Text = std::string_view(Folded).substr(TrackNumberLength(Folded));
  std::vector<std::string_view> Parts = DashParts(Text);
  // "Artist - Title - Remastered 2011"; a second part is the title ("Oasis - Live Forever").
  while (Parts.size() > 2 && IsVersionPart(Parts.back())) Parts.pop_back();
  if (Parts.size() >= 2)
    return {std::string(Parts.back()), std::string(Parts.front()), {}};  // "Artist - Title"
  TSongName Song{Parts.empty() ? Name : std::string(Parts[0]), "", {}};
  if (Path.find("://") == std::string::npos) {
    const std::filesystem::path Folder = std::filesystem::path(Path).parent_path();
    for (const std::filesystem::path& Named : {Folder, Folder.parent_path()})
      if (Named.has_filename()) Song.Folders.push_back(Named.filename().string());
  }
  return Song;
}

TNameFit FitOfName(const std::string& Stem, const TSongName& Song) {
  return FitOfName(Stem, TSongKeys(Song));
}

int BestFittingName(const std::vector<std::string>& Stems, const TSongName& Song,
                    const std::function<bool(size_t)>& Accept) {
  const TSongKeys Keys(Song);
  int Best = -1;
  TNameFit BestFit = TNameFit::None;
  for (size_t K = 0; K < Stems.size() && BestFit != TNameFit::ArtistAndTitle; ++K) {
    const TNameFit Fit = FitOfName(Stems[K], Keys);
    if (Fit > BestFit && (!Accept || Accept(K))) {
      BestFit = Fit;
      Best = static_cast<int>(K);
    }
  }
  return Best;
}

namespace {

void ReadRecordingKinds(std::string_view Name, TKinds& Kinds) {
  const std::string Folded = FoldName(Name);
  TKinds Found;
  const std::string Rest = ReadBracketMarks(Folded, Found);
  // A name that is nothing but marks is a title.
  if (RecordingWords(Rest).empty()) return;
  std::vector<std::string_view> Parts = DashParts(Rest);
  while (Parts.size() > 1 && ReadMarkPart(Parts.back(), Found)) Parts.pop_back();
  if (!Parts.empty()) ReadEndMark(Parts.back(), Found);
  Kinds.insert(Kinds.end(), Found.begin(), Found.end());
}

}  // namespace

std::string RecordingOf(std::string_view Name) {
  TKinds Kinds;
  ReadRecordingKinds(Name, Kinds);
  return JoinKinds(std::move(Kinds));
}

std::string RecordingOfTrack(const std::string& Path, const std::string& Title) {
  TKinds Kinds;
  ReadRecordingKinds(Title, Kinds);
  if (Path.find("://") == std::string::npos)
    ReadRecordingKinds(std::filesystem::path(Path).stem().string(), Kinds);
  return JoinKinds(std::move(Kinds));
}

std::optional<std::string> OriginalOfBackingTrack(const std::string& Song) {
  TKinds Kinds;
  std::string_view Rest = Song;
  bool Backing = false;
  while (!Rest.empty()) {
    const size_t Plus = std::min(Rest.find('+'), Rest.size());
    if (Rest.substr(0, Plus) == kBackingTrack) Backing = true;
    else Kinds.push_back(Rest.substr(0, Plus));
    Rest.remove_prefix(std::min(Plus + 1, Rest.size()));
  }
  if (!Backing) return std::nullopt;
  return JoinKinds(std::move(Kinds));
}

TRecordingFit FitOfRecording(const std::string& Song, const std::string& Candidate) {
  if (Song == Candidate) return kSameRecording;
  return OriginalOfBackingTrack(Song) == Candidate ? kOriginalForBackingTrack : kOtherRecording;
}

}  // namespace vemro
