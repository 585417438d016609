/*
 * Turns LRCLIB's JSON answers into plain values: a search answer becomes one TLrcLibResult per
 * entry that has non-blank synced lyrics and a usable id, and a get answer becomes its synced
 * lyrics text. Both parse without exceptions, so malformed text gives a discarded value that is
 * neither array nor object, and therefore an empty result.
 */
#include "lyrics/lrcdown/LrcLibAnswers.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <limits>

namespace vemro {
namespace {

using TJson = nlohmann::json;

// A missing or non-string field reads as empty, so server data of the wrong type never throws
// here.
std::string TextField(const TJson& Object, const char* Name) {
  auto It = Object.find(Name);
  return It != Object.end() && It->is_string() ? It->get<std::string>() : std::string();
}

// "3:45" for 225 seconds, empty when unknown.
std::string DurationText(const TJson& Object) {
  auto It = Object.find("duration");
  if (It == Object.end() || !It->is_number()) return {};
  double Seconds = std::round(It->get<double>());
  // The negated test also rejects NaN; the bound keeps the cast to long in range. 225.4 rounds to
  // 225, giving "3:45".
  if (!(Seconds >= 0 && Seconds < 1e7)) return {};
  long Whole = static_cast<long>(Seconds);
  char Text[32];
  std::snprintf(Text, sizeof(Text), "%ld:%02ld", Whole / 60, Whole % 60);
  return Text;
}

bool HasSyncedLyrics(const TJson& Object) {
  std::string Synced = TextField(Object, "syncedLyrics");
  // Whitespace-only lyrics count as none.
  return Synced.find_first_not_of(" \t\r\n") != std::string::npos;
}

}  // namespace

std::vector<TLrcLibResult> ParseSearchAnswer(const std::string& Json) {
  TJson Answer = TJson::parse(Json, nullptr, false);
  std::vector<TLrcLibResult> Results;
  if (!Answer.is_array()) return Results;
  for (const TJson& Item : Answer) {
    if (!Item.is_object() || !HasSyncedLyrics(Item)) continue;
    auto Id = Item.find("id");
    if (Id == Item.end() || !Id->is_number_integer()) continue;
    int64_t Value = Id->get<int64_t>();
    // Ids outside 0 to the int32_t maximum are skipped, so the cast below loses nothing.
    if (Value < 0 || Value > std::numeric_limits<int32_t>::max()) continue;
    std::string Album = TextField(Item, "albumName"), Duration = DurationText(Item);
    // SS becomes "Album 3:45", only one of the two when the other is empty, or empty.
    std::string SS = Album.empty() || Duration.empty() ? Album + Duration : Album + " " + Duration;
    Results.push_back({TextField(Item, "trackName"), TextField(Item, "artistName"), SS,
                       static_cast<int32_t>(Value)});
  }
  return Results;
}

std::string ParseGetAnswer(const std::string& Json) {
  TJson Answer = TJson::parse(Json, nullptr, false);
  return Answer.is_object() ? TextField(Answer, "syncedLyrics") : std::string();
}

}  // namespace vemro
