/*
 * Checks TPlaylistModel the way a list view reads it, with each value fetched through
 * data(index(row), role). The fixture fills five entries titled t1 to t5, with artist "s" on the
 * odd numbers and none on the even ones, and paths /m/1 to /m/5. The tests cover the caption
 * ("title - artist", or the title alone), the 1-based numbers, the single highlight mark and its
 * taller row height, and removal. Removal must carry the mark, the stable ids and the renumbering
 * with the entries. The last test checks that Entries() keeps list order with rebuilt captions.
 */
#include "app/PlaylistModel.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace vemro {
namespace {

// Wraps data(index(Row), R), so a row past the end gives an invalid QVariant instead of failing.
QVariant Role(const TPlaylistModel& Model, int Row, TPlaylistModel::TRole R) {
  return Model.data(Model.index(Row), R);
}

class PlaylistModelTest : public ::testing::Test {
protected:
  void SetUp() override {
    // I % 2 puts the artist "s" on entries 1, 3 and 5 (rows 0, 2 and 4). Rows 1 and 3 get an empty
    // artist, so their caption is the bare title.
    for (int I = 1; I <= 5; ++I)
      Model.AddListEntry("t" + std::to_string(I), I % 2 ? "s" : "", "/m/" + std::to_string(I));
  }
  TPlaylistModel Model;
};

TEST_F(PlaylistModelTest, ItemsCarryWhatTheListViewShows) {
  EXPECT_EQ(Model.rowCount(), 5);
  EXPECT_EQ(Role(Model, 0, TPlaylistModel::CaptionRole).toString(), "t1 - s");
  EXPECT_EQ(Role(Model, 1, TPlaylistModel::CaptionRole).toString(), "t2");
  EXPECT_EQ(Role(Model, 4, TPlaylistModel::NumberRole).toInt(), 5);
  EXPECT_EQ(Role(Model, 2, TPlaylistModel::PathRole).toString(), "/m/3");
  // An unmarked row is 25 high; the highlighted row is 35, as the next test shows.
  EXPECT_EQ(Role(Model, 0, TPlaylistModel::HeightRole).toInt(), 25);
  EXPECT_FALSE(Role(Model, 5, TPlaylistModel::TitleRole).isValid());
  const auto Names = Model.roleNames();
  // The names are the role map's values, because its keys are the integer roles.
  for (const char* Name : {"lno", "caption", "title", "songer", "path", "marker", "itemHeight"})
    EXPECT_TRUE(Names.values().contains(Name)) << Name;
}

TEST_F(PlaylistModelTest, HighlightMovesTheOneMarkAndItsHeight) {
  // The second highlight must clear the first, so only row 3 carries marker 1 and height 35.
  Model.HighlightEntry(1);
  Model.HighlightEntry(3);
  for (int I = 0; I < 5; ++I) {
    EXPECT_EQ(Role(Model, I, TPlaylistModel::MarkerRole).toInt(), I == 3 ? 1 : 0) << I;
    EXPECT_EQ(Role(Model, I, TPlaylistModel::HeightRole).toInt(), I == 3 ? 35 : 25) << I;
  }
  Model.HighlightEntry(-1);  // an index past the list only clears the old mark
  EXPECT_EQ(Role(Model, 3, TPlaylistModel::MarkerRole).toInt(), 0);
}

TEST_F(PlaylistModelTest, RemovalMovesTheMarkAndTheNumbersWithTheirEntries) {
  Model.HighlightEntry(3);
  // The id stays with the entry through removals, unlike its row index.
  const uint64_t Fourth = Model.IdAt(3);
  QSignalSpy Changed(&Model, &QAbstractItemModel::dataChanged);
  // Removing row 1 moves the fourth entry from row 3 to row 2, and its mark must move with it.
  Model.Remove(1);
  EXPECT_EQ(Model.IndexOfId(Fourth), 2);
  EXPECT_EQ(Role(Model, 2, TPlaylistModel::MarkerRole).toInt(), 1);
  EXPECT_EQ(Model.Entry(2).Path, "/m/4");
  for (int I = 0; I < Model.Count(); ++I)
    EXPECT_EQ(Role(Model, I, TPlaylistModel::NumberRole).toInt(), I + 1);
  ASSERT_EQ(Changed.count(), 1);  // the rows below learn their new numbers
  // The one dataChanged starts at row 1, the first row whose number changed: the old third entry
  // is now numbered 2.
  EXPECT_EQ(Changed.at(0).at(0).toModelIndex().row(), 1);
  // Removing the marked entry drops its id, so the lookup gives -1 and no row stays marked.
  Model.Remove(2);
  EXPECT_EQ(Model.IndexOfId(Fourth), -1);
  for (int I = 0; I < Model.Count(); ++I)
    EXPECT_EQ(Role(Model, I, TPlaylistModel::MarkerRole).toInt(), 0);
  // An index past the end is ignored, and the count stays at 3.
  Model.Remove(99);
  EXPECT_EQ(Model.Count(), 3);
}

TEST_F(PlaylistModelTest, EntriesInListOrderWithTheirCaptions) {
  Model.SetPath(4, "/saved/5.mp3");
  // Items are appended with an empty caption field. Entries() still reports a caption built from
  // title and artist: "t6 - x", and "t7" where the artist is empty.
  Model.Append({{"", "t6", "x", "/m/6"}, {"", "t7", "", "/m/7"}});
  const std::vector<TPlaylistItem> Entries = Model.Entries();
  ASSERT_EQ(Entries.size(), 7u);
  EXPECT_EQ(Entries[0].Caption, "t1 - s");
  EXPECT_EQ(Entries[1].Caption, "t2");
  EXPECT_EQ(Entries[1].Artist, "");
  EXPECT_EQ(Entries[4].Path, "/saved/5.mp3");
  EXPECT_EQ(Entries[5].Caption, "t6 - x");
  EXPECT_EQ(Entries[6].Caption, "t7");
  Model.Clear();
  EXPECT_TRUE(Model.Entries().empty());
}

}  // namespace
}  // namespace vemro
