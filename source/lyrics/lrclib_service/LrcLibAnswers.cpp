/*
 * Reads LRCLIB answers for one song, taking its length and its recording into account.
 * RankSearchAnswer drops entries whose duration is more than kFarSeconds off, keeps those that
 * ResultOf accepts, and orders them by recording fit, then by duration gap. It also reports when a
 * close-duration entry says the song has no synced lyrics. ReadExactAnswer checks a single entry,
 * which must be the song's own recording. All parsing is non-throwing, so bad JSON gives an empty
 * outcome.
 */
#include "lyrics/lrclib_service/LrcLibAnswers.h"

#include "base/Numbers.h"
#include "lyrics/SongNames.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

namespace vemro {
namespace {

using TJson = nlohmann::json;

// Gaps up to kCloseSeconds count as a match; gaps beyond kFarSeconds are dropped.
constexpr double kCloseSeconds = 2;
constexpr double kFarSeconds = 10;

std::string TextField(const TJson& Object, const char* Name) {
  auto It = Object.find(Name);
  return It != Object.end() && It->is_string() ? It->get<std::string>() : std::string();
}

// "3:45" for 225 seconds, empty when unknown.
std::string DurationText(const TJson& Object) {
  auto It = Object.find("duration");
  if (It == Object.end() || !It->is_number()) return {};
  // When ToInteger yields nothing, the duration text is left empty.
  const auto Whole = ToInteger<long>(std::round(It->get<double>()), 0, 9'999'999);
  if (!Whole) return {};
  char Text[32];
  std::snprintf(Text, sizeof(Text), "%ld:%02ld", *Whole / 60, *Whole % 60);
  return Text;
}

bool HasSyncedLyrics(const TJson& Object) {
  std::string Synced = TextField(Object, "syncedLyrics");
  return Synced.find_first_not_of(" \t\r\n") != std::string::npos;
}

std::optional<TLrcLibResult> ResultOf(const TJson& Item) {
  if (!Item.is_object() || !HasSyncedLyrics(Item)) return std::nullopt;
  auto Id = Item.find("id");
  if (Id == Item.end() || !Id->is_number_integer()) return std::nullopt;
  // An id that ToInteger does not turn into an int32_t drops the entry.
  const auto Value = ToInteger<int32_t>(Id->get<int64_t>(), 0);
  if (!Value) return std::nullopt;
  std::string Album = TextField(Item, "albumName"), Duration = DurationText(Item);
  std::string SS = Album.empty() || Duration.empty() ? Album + Duration : Album + " " + Duration;
  return TLrcLibResult{TextField(Item, "trackName"), TextField(Item, "artistName"), SS, *Value};
}

// An answer for the song that has no synced lyrics and never will: instrumental, or
// plain lyrics only.
bool HasNoSyncedLyrics(const TJson& Item) {
  // An entry with synced lyrics never counts as lacking them; otherwise it does if it is marked
  // instrumental or has non-blank plain lyrics.
  if (!Item.is_object() || HasSyncedLyrics(Item)) return false;
  auto Instrumental = Item.find("instrumental");
  if (Instrumental != Item.end() && Instrumental->is_boolean() && Instrumental->get<bool>())
    return true;
  return TextField(Item, "plainLyrics").find_first_not_of(" \t\r\n") != std::string::npos;
}

// Seconds between the item's duration and the song's length; nullopt when either is
// unknown.
std::optional<double> DurationGap(const TJson& Item, double LengthSeconds) {
  auto It = Item.find("duration");
  // A song length of zero or less counts as unknown, so no entry is dropped or ranked by duration.
  if (LengthSeconds <= 0 || !Item.is_object() || It == Item.end() || !It->is_number())
    return std::nullopt;
  return std::fabs(It->get<double>() - LengthSeconds);
}

}  // namespace

TLrcLibOutcome RankSearchAnswer(const std::string& Json, double LengthSeconds,
                                const std::string& Recording) {
  TJson Answer = TJson::parse(Json, nullptr, false);
  TLrcLibOutcome Outcome;
  if (!Answer.is_array()) return Outcome;
  std::vector<std::pair<std::pair<TRecordingFit, double>, TLrcLibResult>> Ranked;
  bool SongWithoutSynced = false;
  for (const TJson& Item : Answer) {
    const std::optional<double> Gap = DurationGap(Item, LengthSeconds);
    if (Gap && *Gap > kFarSeconds) continue;
    // For a song of 200 s: 201 s ranks 0, 206 s ranks 6, and 215 s was skipped above.
    const double Rank = !Gap || *Gap <= kCloseSeconds ? 0 : *Gap;
    // Other recordings stay for the search dialog, where the user chooses; the lookup
    // refuses them.
    const TRecordingFit Fit = FitOfRecording(Recording, RecordingOf(TextField(Item, "trackName")));
    if (std::optional<TLrcLibResult> Result = ResultOf(Item))
      Ranked.emplace_back(std::make_pair(Fit, Rank), std::move(*Result));
    else if (Gap && *Gap <= kCloseSeconds && HasNoSyncedLyrics(Item)) SongWithoutSynced = true;
  }
  // The pair compares the fit first, in the enum's order kSameRecording, kOriginalForBackingTrack,
  // kOtherRecording, then the rank; the stable sort keeps the server's order among equals.
  std::stable_sort(Ranked.begin(), Ranked.end(),
                   [](const auto& A, const auto& B) { return A.first < B.first; });
  for (auto& [Rank, Result] : Ranked) Outcome.Results.push_back(std::move(Result));
  // The no-synced report counts only when no result at all was kept.
  Outcome.NoSyncedLyrics = Outcome.Results.empty() && SongWithoutSynced;
  return Outcome;
}

TLrcLibOutcome ReadExactAnswer(const std::string& Json, const std::string& Recording) {
  TJson Answer = TJson::parse(Json, nullptr, false);
  TLrcLibOutcome Outcome;
  // Only the song's own recording is taken here. Another recording, even the original of a backing
  // track, gives an empty outcome without the no-synced flag.
  if (Answer.is_object() &&
      FitOfRecording(Recording, RecordingOf(TextField(Answer, "trackName"))) != kSameRecording)
    return Outcome;
  if (std::optional<TLrcLibResult> Result = ResultOf(Answer))
    Outcome.Results.push_back(std::move(*Result));
  else Outcome.NoSyncedLyrics = HasNoSyncedLyrics(Answer);
  return Outcome;
}

std::string ParseGetAnswer(const std::string& Json) {
  TJson Answer = TJson::parse(Json, nullptr, false);
  // A non-object answer, including unparsable text, gives an empty string.
  return Answer.is_object() ? TextField(Answer, "syncedLyrics") : std::string();
}

}  // namespace vemro
