// Which recording a title or a lyrics file name stands for.
#include "lyrics/SongNames.h"

#include <gtest/gtest.h>

namespace vemro {
namespace {

// Each pair is a title or file name and the mark RecordingOf must return for it. An empty mark
// means the original recording. Where several kinds meet, the expected mark joins them with "+" in
// alphabetical order, whatever order the title gives, as "Hello (Live) (Instrumental)" shows.
TEST(VersionMarks, RecordingOfNames) {
  // Cases such as "Oliver", "Delivery - Olive" and "Oasis - Live Forever" expect no mark: the
  // letters of a mark inside another word, or a mark followed by more of the title, must not
  // count.
  const std::pair<const char*, const char*> Cases[] = {
      // The original, and marks of the same recording.
      {"Hello", ""},
      {"Hello (Remastered)", ""},
      {"Hello - Remastered 2011", ""},
      {"Hello - 2015 Remaster", ""},
      {"Hello [Mono]", ""},
      {"Hello (Single Version)", ""},
      {"Hello (Album Version) [Explicit]", ""},
      {"Hello (Deluxe) - Bonus Track", ""},
      {"Hello (feat. Someone)", ""},
      {"Hello (with Someone)", ""},
      {"Adele feat. Someone - Hello", ""},
      // Another recording: brackets, dash, any case, nested.
      {"Hello (Live)", "live"},
      {"Hello [LIVE]", "live"},
      {"Hello （Live）", "live"},
      {"Hello【Live】", "live"},
      {"Hello - Live", "live"},
      {"Adele - Hello - Live at Wembley 2016", "live"},
      {"Hello (Live at Wembley (2011 Remaster))", "live"},
      {"Hello (Acoustic Version) - Remastered", "acoustic"},
      {"Hello (Unplugged)", "acoustic"},
      {"Hello (Demo)", "demo"},
      {"Hello (Daft Punk Remix)", "remix"},
      {"Hello - Daft Punk Remix", "remix"},
      {"Hello (Extended Mix)", "extended+remix"},
      {"Hello (Radio Edit)", "edit"},
      {"Hello (Cover)", "cover"},
      {"Hello (Instrumental)", "instrumental"},
      {"Hello (Inst.)", "instrumental"},
      {"Hello (Karaoke)", "instrumental"},
      {"Hello (Off Vocal)", "instrumental"},
      {"Hello (Live) (Instrumental)", "instrumental+live"},
      // Chinese and Japanese spellings, in brackets and at the end.
      {"晴天 (Live版)", "live"},
      {"晴天（现场）", "live"},
      {"晴天 (現場)", "live"},
      {"晴天 ライブ", "live"},
      {"晴天现场版", "live"},
      {"晴天 (DJ版)", "dj"},
      {"晴天 (翻唱)", "cover"},
      {"晴天 (伴奏)", "instrumental"},
      {"晴天伴奏", "instrumental"},
      {"晴天 - 纯音乐", "instrumental"},
      // Unmistakable English marks at the end; others are words of the title.
      {"Hello Instrumental", "instrumental"},
      {"Hello Live Version", "live"},
      {"Long Live", ""},
      {"Hello Demo", ""},
      // A title that is only a mark, and words that merely hold one.
      {"Live", ""},
      {"(Live)", ""},
      {"伴奏", ""},
      {"Instrumental", ""},
      {"Oasis - Live Forever", ""},
      {"Oliver", ""},
      {"Delivery (Oliver's Edit)", "edit"},
      {"Delivery - Olive", ""},
      {"Daft Punk - Get Lucky", ""},
      {"Clean Bandit - Rather Be", ""},
      {"(I Can't Get No) Satisfaction", ""},
      {"Hello (unclosed", ""},
  };
  // Streaming Name into the failure message shows which case went wrong, and the loop keeps
  // checking the remaining cases after a failed EXPECT.
  for (const auto& [Name, Recording] : Cases) EXPECT_EQ(RecordingOf(Name), Recording) << Name;
}

// The first two checks show that a mark in either the file name or the title is enough. The last
// shows that for an http address neither the host nor the "(live)" in its file name is read, which
// leaves only the title.
TEST(VersionMarks, RecordingOfATrackReadsTitleAndFileName) {
  EXPECT_EQ(RecordingOfTrack("/m/Hello (Live).mp3", "Hello"), "live");
  EXPECT_EQ(RecordingOfTrack("/m/a.mp3", "Hello (Live)"), "live");
  EXPECT_EQ(RecordingOfTrack("/m/Adele - Hello.mp3", ""), "");
  EXPECT_EQ(RecordingOfTrack("http://radio.example/live (live).mp3", "Hello"), "");
}

TEST(VersionMarks, FitOfRecordings) {
  EXPECT_EQ(FitOfRecording("", ""), kSameRecording);
  EXPECT_EQ(FitOfRecording("live", "live"), kSameRecording);
  EXPECT_EQ(FitOfRecording("", "live"), kOtherRecording);
  EXPECT_EQ(FitOfRecording("live", ""), kOtherRecording);
  // The backing-track fit needs the first mark to be the second plus "instrumental":
  // "instrumental+live" fits "live" but not "", and the reversed order gives kOtherRecording.
  EXPECT_EQ(FitOfRecording("instrumental", ""), kOriginalForBackingTrack);
  EXPECT_EQ(FitOfRecording("instrumental+live", "live"), kOriginalForBackingTrack);
  EXPECT_EQ(FitOfRecording("instrumental+live", ""), kOtherRecording);
  EXPECT_EQ(FitOfRecording("", "instrumental"), kOtherRecording);
  EXPECT_EQ(FitOfRecording("remix", "acoustic"), kOtherRecording);
}

}  // namespace
}  // namespace vemro
