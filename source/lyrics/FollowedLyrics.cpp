/*
 * Chooses which of two lyric sources the one lyrics window shows, and drives the followed player's
 * synchronisation. Each TSourceLine keeps the last line its source produced and forwards it to the
 * window only while that source is shown, so a switch redraws the kept line at once. PlayerChanged
 * runs from the followed player's change callback: it notes a new or vanished track, tells the
 * sync, re-chooses the shown source and updates the ticker, which calls Tick every 50 ms to feed
 * the player's position to the sync.
 */
#include "lyrics/FollowedLyrics.h"

#include "lyrics/LrcParser.h"

#include <string_view>

namespace vemro {
namespace {
// Half the 100 ms a shown line may lag behind the player.
constexpr int32_t kTickMs = 50;
constexpr std::string_view kMprisPrefix = "org.mpris.MediaPlayer2.";
}  // namespace

bool IsFollowableName(const std::string& BusName) {
  const std::string_view Own = kOwnMprisName;
  // The length check rejects the bare prefix with no player name after it.
  if (BusName.size() <= kMprisPrefix.size() || !BusName.starts_with(kMprisPrefix)) return false;
  // Excludes "org.mpris.MediaPlayer2.vemro" and its ".instance…" forms, while a name such as
  // "org.mpris.MediaPlayer2.vemrox" stays followable.
  return BusName != Own && !BusName.starts_with(std::string(Own) + ".");
}

std::string SoundLyricsFor(const std::string& Value) {
  if (Value == kLyricsForAuto || IsFollowableName(Value)) return Value;
  return kLyricsForVemro;
}

bool IsTimedLrc(const std::string& Text) {
  TLrcDocument Document;
  Document.ParseText(Text);
  return Document.Count() > 0;
}

std::vector<TLyricsForChoice> LyricsForChoices(const std::vector<TBusPlayer>& Players,
                                               const std::string& Current) {
  const std::string Chosen = SoundLyricsFor(Current);
  std::vector<TLyricsForChoice> Choices{{kLyricsForVemro, "", Chosen == kLyricsForVemro},
                                        {kLyricsForAuto, "", Chosen == kLyricsForAuto}};
  bool Listed = Chosen == kLyricsForVemro || Chosen == kLyricsForAuto;
  for (const TBusPlayer& Player : Players) {
    const bool Is = Player.BusName == Chosen;
    Listed = Listed || Is;
    Choices.push_back(
        {Player.BusName, Player.Identity.empty() ? Player.BusName : Player.Identity, Is});
  }
  // A chosen bus name not among Players is still appended, labelled with its own name.
  if (!Listed) Choices.push_back({Chosen, Chosen, true});
  return Choices;
}

void TFollowedLyrics::TSourceLine::ShowLine(const std::string& Line) {
  FLine = Line;
  // The line is kept whichever source is shown, so ChooseShown can redraw it later.
  if (FOwner.FFollowedShown == FFollowed) FOwner.FWindow.ShowLine(Line);
}

void TFollowedLyrics::TSourceLine::ShowTiming(const TLineTiming& Timing, int32_t PositionMs,
                                              bool Playing) {
  if (FOwner.FFollowedShown == FFollowed) FOwner.FWindow.ShowTiming(Timing, PositionMs, Playing);
}

TFollowedLyrics::TFollowedLyrics(IDispatcher& Dispatcher, TLrcService& Service, ILyricLine& Window,
                                 const ILyricPlayer& Own)
    : FWindow(Window),
      FOwn(Own),
      FTicker(Dispatcher.CreateTimer()),
      FSync(Dispatcher, Service, FStore, FFollowedLine, *this) {
  FTicker->SetInterval(kTickMs);
  FTicker->SetHandler([this] { Tick(); });
}

TFollowedLyrics::~TFollowedLyrics() { Detach(); }

void TFollowedLyrics::Detach() {
  if (!FPlayer) return;
  // The callback goes first so that Follow and anything after it cannot call back into this while
  // it is letting go of the player.
  FPlayer->OnChange(nullptr);
  FPlayer->Follow(kLyricsForVemro);
  FPlayer = nullptr;
}

void TFollowedLyrics::Attach(IFollowedPlayer* Player, const std::string& LyricsFor) {
  Detach();
  FPlayer = Player;
  if (FPlayer) FPlayer->OnChange([this] { PlayerChanged(); });
  // SetLyricsFor ends in PlayerChanged, so the new player's track is picked up at once.
  SetLyricsFor(LyricsFor);
}

void TFollowedLyrics::SetLyricsFor(const std::string& LyricsFor) {
  FLyricsFor = SoundLyricsFor(LyricsFor);
  if (FPlayer) FPlayer->Follow(FLyricsFor);
  PlayerChanged();
}

std::optional<TLyricTrack> TFollowedLyrics::CurrentTrack() const {
  if (!FTrack) return std::nullopt;
  return TLyricTrack{FTrack->Path, FTrack->Title, FTrack->Artist};
}

std::string TFollowedLyrics::PublishedLyrics() const {
  return FTrack && IsTimedLrc(FTrack->Text) ? FTrack->Text : std::string();
}

void TFollowedLyrics::PlayerChanged() {
  std::optional<TFollowedTrack> Track = FPlayer ? FPlayer->Track() : std::nullopt;
  // The whole track is compared, text and length included, so any change in what the player
  // reports restarts the song in the sync.
  if (Track != FTrack) {
    FTrack = std::move(Track);
    if (FTrack) {
      FSync.LyricSongStarted();
    } else {
      // The player went away: nothing of its lyrics stays on the window.
      FSync.LyricSongFinished();
      FFollowedLine.ShowLine("");
    }
  }
  ChooseShown();
  UpdateTicker();
  // Shows the right line at once instead of waiting for the next tick.
  if (FFollowedShown && FTrack) Tick();
  if (FShownPlayingChanged) FShownPlayingChanged();
}

void TFollowedLyrics::ShowLyricsChanged() {
  UpdateTicker();
  if (FFollowedShown && FTrack) Tick();
}

void TFollowedLyrics::UpdateTicker() {
  FTicker->SetEnabled(FFollowedShown && IsPlaying() && FOwn.ShowLyrics());
}

// With "auto", the current choice stays when neither Vemro nor the followed player plays: pausing
// both leaves the window on whichever source it showed.
void TFollowedLyrics::ChooseShown() {
  bool Followed = FFollowedShown;
  if (!FPlayer || FLyricsFor == kLyricsForVemro) Followed = false;
  else if (FLyricsFor != kLyricsForAuto) Followed = true;
  else if (FOwn.IsPlaying()) Followed = false;
  else if (IsPlaying()) Followed = true;
  if (Followed == FFollowedShown) return;
  FFollowedShown = Followed;
  FWindow.ShowLine(Followed ? FFollowedLine.Line() : FOwnLine.Line());
  UpdateTicker();
  if (FShownPlayingChanged) FShownPlayingChanged();
}

// Relies on FFollowedShown implying a player, as ChooseShown never sets it without one.
void TFollowedLyrics::Tick() { FSync.LyricTick(FPlayer->PositionMs()); }

}  // namespace vemro
