#include "lyrics/LyricSync.h"

#include "abi/LyricsServiceAbi.h"
#include "base/Log.h"
#include "base/SafeFiles.h"
#include "base/StringUtils.h"
#include "base/TextEncoding.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <stdexcept>

namespace vemro {
namespace {
constexpr size_t kMaxNameChars = 100;
constexpr int32_t kOffsetSaveDelayMs = 1000;
const std::string kLrcExtension = ".lrc";

bool StartsWithOffsetTag(std::string_view Text) {
  constexpr std::string_view Tag = "[offset:";
  return Text.size() >= Tag.size() &&
         std::equal(Tag.begin(), Tag.end(), Text.begin(), [](char A, char B) {
           return A == ((B >= 'A' && B <= 'Z') ? char(B + 32) : B);
         });
}

// Writes Text over File atomically; false when File may not or cannot be written.
bool WriteLyricsFile(const std::string& File, const std::string& Text) {
  // A rename would replace a read-only file all the same.
  if (access(File.c_str(), F_OK) == 0 && faccessat(AT_FDCWD, File.c_str(), W_OK, AT_EACCESS) != 0)
    return false;
  try {
    WriteFileAtomically(File, Text);
    return true;
  } catch (const std::runtime_error&) {
    return false;
  }
}
}  // namespace

std::string WithOffsetTag(const std::string& Text, int32_t OffsetMs) {
  const std::string Tag = "[offset:" + std::to_string(OffsetMs) + "]";
  std::string Lines = NormalizeLrcText(Text);
  for (size_t Start = 0; Start < Lines.size();) {
    const size_t End = Lines.find("\r\n", Start);
    const size_t First = Lines.find_first_not_of(" \t", Start);
    if (First < End && StartsWithOffsetTag(std::string_view(Lines).substr(First, End - First))) {
      const size_t Close = Lines.find(']', First);
      if (Close < End) return Lines.replace(First, Close + 1 - First, Tag);
    }
    Start = End + 2;
  }
  return Tag + "\r\n" + Lines;
}

std::string LyricFileName(const std::string& Title, const std::string& Artist) {
  const std::string Stem = FirstUtf8Chars(SafeFileName(Title + " " + Artist), kMaxNameChars);
  return IsBlankText(Stem) ? std::string() : SafeFileName(Stem, kLrcExtension);
}

TLyricSync::TLyricSync(IDispatcher& Dispatcher, TLrcService& Service, TLyricStore& Store,
                       ILyricLine& Desktop, ILyricPlayer& Player, const std::string& ChoicesFile)
    : FDispatcher(Dispatcher),
      FService(Service),
      FStore(Store),
      FDesktop(Desktop),
      FPlayer(Player),
      FChoices(ChoicesFile),
      FOffsetSave(Dispatcher.CreateTimer()) {
  FOffsetSave->SetInterval(kOffsetSaveDelayMs);
  FOffsetSave->SetHandler([this] { SaveOffset(); });
}

TLyricSync::~TLyricSync() { SaveOffset(); }

void TLyricSync::LyricSongStarted() {
  LyricsLoadedFrom({}, "");
  FStore.LoadText("");
  FDesktop.ShowLine(kLookingUpLine);
  // A lookup from an earlier song is left to end; its handler starts this song's.
  if (FLookup) return;
  if (std::optional<TLyricTrack> Track = FPlayer.CurrentTrack()) StartLookup(*Track);
}

void TLyricSync::LyricSongFinished() {
  LyricsLoadedFrom({}, "");
  FStore.LoadText("");
  FStore.AddSlogan(0);
}

void TLyricSync::LyricTick(int32_t PositionMs) {
  if (!FPlayer.ShowLyrics()) return;
  FStore.SetPosition(PositionMs);
  const std::string& Line = FStore.CurrentLine();
  FDesktop.ShowLine(IsBlankText(Line) ? kBlankLine : Line);
  FDesktop.ShowTiming(FStore.CurrentTiming(), PositionMs, FPlayer.IsPlaying());
}

void TLyricSync::StartLookup(const TLyricTrack& Track) {
  if (const std::string Published = FPlayer.PublishedLyrics(); !Published.empty())
    return LoadLyrics(Track, Published, "");
  FLookup = std::make_unique<TLyricLookupTask>(
      FDispatcher, FService, Track.Path, Track.Title, Track.Artist,
      MakeLrcExtra(FPlayer.TrackLengthMs(), ""), FPlayer.LyricFolder(), FPlayer.Online(),
      [this](TLyricLookupTask& Lookup) { LyricLookupDone(Lookup); }, FChoices.Of(Track.Path));
}

void TLyricSync::LyricLookupDone(TLyricLookupTask& Lookup) {
  const TLyricTrack Track{Lookup.FileName(), Lookup.Title(), Lookup.Artist()};
  const std::string Text = Lookup.LrcText();
  const bool Downloaded = Lookup.Downloaded();
  std::string File = Lookup.SourceFile();
  const int32_t Id = Lookup.DownloadedId();
  // The user refused lyrics (or chose some) while it ran: its result may be what they refused.
  const bool ChoiceChanged = Lookup.Choice() != FChoices.Of(Track.Path);
  FLookup.reset();  // Lookup is gone from here on

  std::optional<TLyricTrack> Current = FPlayer.CurrentTrack();
  if (Current != Track || ChoiceChanged) {
    if (Current && (FPlayer.IsPlaying() || Current == Track)) StartLookup(*Current);
    return;
  }
  if (Downloaded && !IsBlankText(Text)) File = SaveDownloaded(Track, Text);
  LoadLyrics(Track, Text, File, Id);
}

void TLyricSync::LoadLyrics(const TLyricTrack& Track, const std::string& Text,
                            const std::string& File, int32_t Id) {
  LyricsLoadedFrom({}, "");
  FStore.LoadText(Text);
  FStore.AddSlogan(FPlayer.TrackLengthMs());
  LyricsLoadedFrom(Track, File, Id);
}

bool TLyricSync::RefuseShownLyrics() {
  const std::optional<TLyricTrack> Current = FPlayer.CurrentTrack();
  if (!Current || FLyricsTrack != *Current || (FLyricsFile.empty() && FLyricsId < 0)) return false;
  // Downloaded lyrics were saved in the lyrics folder too: both are refused.
  if (!FLyricsFile.empty()) FChoices.RefuseFile(Current->Path, FLyricsFile);
  if (FLyricsId >= 0) FChoices.RefuseId(Current->Path, FLyricsId);
  ClearLyrics(true);
  if (!FLookup) StartLookup(*Current);  // a running one sees the change and runs again
  return true;
}

bool TLyricSync::MarkNoLyrics() {
  const std::optional<TLyricTrack> Current = FPlayer.CurrentTrack();
  if (!Current) return false;
  FChoices.SetNoLyrics(Current->Path, true);
  ClearLyrics(false);
  return true;
}

void TLyricSync::ClearLyrics(bool LookingUp) {
  LyricsLoadedFrom({}, "");
  FStore.LoadText("");
  if (!LookingUp) FStore.AddSlogan(FPlayer.TrackLengthMs());
  FDesktop.ShowLine(LookingUp ? kLookingUpLine : kBlankLine);
}

std::string TLyricSync::FolderFileOf(const TLyricTrack& Track) const {
  const std::string Folder = FPlayer.LyricFolder();
  const std::string Name = LyricFileName(Track.Title, Track.Artist);
  std::error_code Error;
  if (Name.empty() || Folder.empty() || !std::filesystem::is_directory(Folder, Error)) return {};
  return (std::filesystem::path(Folder) / Name).string();
}

std::string TLyricSync::SaveDownloaded(const TLyricTrack& Track, const std::string& Text) {
  const std::string File = FolderFileOf(Track);
  // A file the user refused for this song stays as it is (and refused).
  const std::vector<std::string> Refused = FChoices.Of(Track.Path).RefusedFiles;
  if (std::find(Refused.begin(), Refused.end(), File) != Refused.end()) return {};
  if (!File.empty() && WriteLyricsFile(File, NormalizeLrcText(Text))) return File;
  // The lyrics are loaded all the same.
  LogWarning("downloaded lyrics not saved: " + (File.empty() ? "no lyrics folder" : File));
  return {};
}

TSearchedLyrics TLyricSync::AcceptSearched(const TLyricTrack& Track, const std::string& Text) {
  if (IsBlankText(Text)) return {true, {}};
  const std::string File = FolderFileOf(Track);
  const bool Saved = !File.empty() && WriteLyricsFile(File, NormalizeLrcText(Text));
  // A chosen download is the song's lyrics from now on; without a file it cannot be kept,
  // but the song is looked up again all the same.
  if (Saved) FChoices.Choose(Track.Path, File);
  else if (FChoices.Of(Track.Path).NoLyrics) FChoices.SetNoLyrics(Track.Path, false);
  if (FPlayer.CurrentTrack() == Track) LoadLyrics(Track, Text, Saved ? File : std::string());
  return {Saved, File};
}

void TLyricSync::LyricsLoadedFrom(const TLyricTrack& Track, const std::string& File, int32_t Id) {
  SaveOffset();  // a change still waiting belongs to the lyrics shown until now
  FLyricsTrack = Track;
  FLyricsFile = File;
  FLyricsId = Id;
  FLoadedText = File.empty() ? std::string() : FStore.SourceText();
}

void TLyricSync::ShiftOffset(int32_t DeltaMs) {
  const int64_t Offset = int64_t(FStore.Offset()) + DeltaMs;
  FStore.SetOffset(static_cast<int32_t>(std::clamp<int64_t>(
      Offset, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max())));
  if (FLyricsFile.empty()) return;
  FOffsetSave->SetEnabled(false);  // counts the second from this press
  FOffsetSave->SetEnabled(true);
}

void TLyricSync::SaveOffset() {
  if (!FOffsetSave->Enabled()) return;
  FOffsetSave->SetEnabled(false);
  // Lyrics loaded by someone else since (the search dialog) are not this file's.
  if (FLyricsFile.empty() || FStore.SourceText() != FLoadedText) return;
  const std::string Text = WithOffsetTag(FLoadedText, FStore.Offset());
  if (WriteLyricsFile(FLyricsFile, Text)) return;
  const std::string Folder = FPlayer.LyricFolder();
  std::error_code Error;
  if (Folder.empty() || !std::filesystem::is_directory(Folder, Error)) return;
  const std::string Copy =
      (std::filesystem::path(Folder) / LyricCopyName(FLyricsTrack.Path)).string();
  if (WriteLyricsFile(Copy, Text)) FLyricsFile = Copy;
}

}  // namespace vemro
