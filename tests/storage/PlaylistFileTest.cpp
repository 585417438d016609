/*
 * Tests TPlaylistFile, which keeps a playlist as an XML document opened with a root name.
 * LoadItems appends the children of a list element as items, while ClearList and AddItem change
 * the document, which Save writes back under a GB2312 declaration. A save also happens when a
 * changed list is destroyed. Entries whose Ltime is not a number are left out: the load goes on
 * and throws TXmlConversionError at the end. A broken file throws TXmlParseError when opened
 * unless Recover mode is asked for, and a failed save leaves the old file as it was.
 */
#include "storage/PlaylistFile.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

namespace vemro {
namespace {

using test::ReadFileBytes;
using test::TTempDir;

// Only these three fields are round-tripped and compared by the tests.
struct TEntry {
  std::string Title, Artist, Path;
};

// Each save clears the list first, then adds every entry with Url "0" and Ltime 0, so the file
// holds exactly Entries.
void SavePlaylist(const std::string& File, const std::vector<TEntry>& Entries) {
  TPlaylistFile List(File, "DefaultList");
  List.ClearList("PlayerList");
  for (const auto& E : Entries) List.AddItem("PlayerList/LIST", E.Title, E.Artist, "0", E.Path, 0);
  List.Save();
}

std::vector<TEntry> LoadPlaylist(const std::string& File) {
  TPlaylistFile List(File, "DefaultList");
  List.LoadItems("PlayerList");
  std::vector<TEntry> Entries;
  for (int32_t I = 0; I < List.Count(); ++I)
    Entries.push_back({List.Items(I)->Title, List.Items(I)->Artist, List.Items(I)->Path});
  return Entries;
}

bool operator==(const TEntry& A, const TEntry& B) {
  return A.Title == B.Title && A.Artist == B.Artist && A.Path == B.Path;
}

TEST(PlaylistFile, SavesEntriesInListOrderWithTheirAttributesInOrder) {
  TTempDir Dir;
  const std::string File = Dir.File("Default.pls");
  SavePlaylist(
      File, {{"One", "A", "/m/1.mp3"}, {"Two", "B & C", "/m/2.ogg"}, {"Three", "", "http://r/3"}});
  // The attributes come out as Path, Title, Artist, Url, Ltime whatever order AddItem takes them
  // in, and an ampersand is escaped.
  EXPECT_EQ(
      ReadFileBytes(File),
      "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n"
      "<DefaultList>\n"
      "  <PlayerList>\n"
      "    <LIST Path=\"/m/1.mp3\" Title=\"One\" Artist=\"A\" Url=\"0\" Ltime=\"0\"/>\n"
      "    <LIST Path=\"/m/2.ogg\" Title=\"Two\" Artist=\"B &amp; C\" Url=\"0\" Ltime=\"0\"/>\n"
      "    <LIST Path=\"http://r/3\" Title=\"Three\" Artist=\"\" Url=\"0\" Ltime=\"0\"/>\n"
      "  </PlayerList>\n"
      "</DefaultList>\n");
  TPlaylistFile List(File, "DefaultList");
  List.LoadItems("PlayerList");
  ASSERT_EQ(List.Count(), 3);
  EXPECT_EQ(List.Items(1)->Artist, "B & C");
  EXPECT_EQ(List.Items(1)->Url, "0");
  EXPECT_EQ(List.Items(1)->Ltime, 0.0);
  // Indexes outside 0 to Count()-1 give null instead of failing.
  EXPECT_EQ(List.Items(-1), nullptr);
  EXPECT_EQ(List.Items(3), nullptr);
  // A list that has only been read is not modified, so destroying it writes nothing.
  EXPECT_FALSE(List.Modified());
}

TEST(PlaylistFile, RewritingReplacesTheEntriesAndKeepsTheRest) {
  TTempDir Dir;
  const std::string File = Dir.Write(
      "Default.pls",
      "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n"
      "<MyRoot><Other keep=\"1\"/><PlayerList>"
      "<LIST Path=\"/a\" Title=\"a\" Artist=\"\" Url=\"0\" Ltime=\"0\"/>"
      "</PlayerList><PlayerList><LIST Path=\"/second\" Ltime=\"0\"/></PlayerList></MyRoot>");
  SavePlaylist(File, {{"New", "N", "/n"}});
  EXPECT_EQ(LoadPlaylist(File), (std::vector<TEntry>{{"New", "N", "/n"}}));
  SavePlaylist(File, {});
  const std::string Text = ReadFileBytes(File);
  // Only the first PlayerList is cleared and refilled; an empty one is written as a self-closing
  // element. The other element and the second list are kept, and the second list is never read.
  EXPECT_NE(Text.find("<MyRoot>\n  <Other keep=\"1\"/>\n  <PlayerList/>\n  <PlayerList>"),
            std::string::npos);
  EXPECT_NE(Text.find("/second"), std::string::npos);
  EXPECT_TRUE(LoadPlaylist(File).empty());
}

TEST(PlaylistFile, LoadsEveryChildElementWhateverItsName) {
  TTempDir Dir;
  const std::string File = Dir.Write("Default.pls",
                                     "<DefaultList><PlayerList>\n"
                                     "  <ITEM Path=\"/1\" Title=\"t1\" Ltime=\"0\"/>\n"
                                     "  <!-- a comment -->\n"
                                     "  <Song Path=\"/2\" Artist=\"s2\" Ltime=\"1.5\" Url=\"u\"/>\n"
                                     "</PlayerList></DefaultList>");
  TPlaylistFile List(File, "DefaultList");
  List.LoadItems("PlayerList");
  // The second load appends the same two items again, giving four.
  List.LoadItems("PlayerList");  // appends again
  ASSERT_EQ(List.Count(), 4);
  EXPECT_EQ(List.Items(0)->Title, "t1");
  EXPECT_EQ(List.Items(0)->Artist, "");
  EXPECT_EQ(List.Items(1)->Path, "/2");
  EXPECT_EQ(List.Items(1)->Url, "u");
  EXPECT_EQ(List.Items(1)->Ltime, 1.5);
  EXPECT_EQ(List.Items(3)->Path, "/2");
  List.ClearItems();
  EXPECT_EQ(List.Count(), 0);
  EXPECT_EQ(List.Items(0), nullptr);
}

TEST(PlaylistFile, AnEntryWithoutANumericLtimeIsLeftOutAndTheLoadGoesOn) {
  TTempDir Dir;
  // The four cases are no Ltime at all, an empty one, a word, and a number with trailing text;
  // each one must be refused.
  for (const std::string Bad : {"", " Ltime=\"\"", " Ltime=\"zero\"", " Ltime=\"1.5s\""}) {
    const std::string File =
        Dir.Write("Default.pls",
                  "<DefaultList><PlayerList>"
                  "<LIST Path=\"/1\" Ltime=\"0\"/><LIST Path=\"/2\"" +
                      Bad +
                      "/>"
                      "<LIST Path=\"/3\" Ltime=\"0\"/></PlayerList></DefaultList>");
    TPlaylistFile List(File, "DefaultList");
    EXPECT_THROW(List.LoadItems("PlayerList"), TXmlConversionError) << Bad;
    // Entries on both sides of the bad one are loaded, so the exception is thrown only after the
    // whole list has been read.
    ASSERT_EQ(List.Count(), 2);
    EXPECT_EQ(List.Items(0)->Path, "/1");
    EXPECT_EQ(List.Items(1)->Path, "/3");
  }
  static_assert(std::is_base_of_v<std::runtime_error, TXmlConversionError>);
}

TEST(PlaylistFile, MissingFileOrListLoadsNothing) {
  TTempDir Dir;
  const std::string Missing = Dir.File("Default.pls");
  EXPECT_TRUE(LoadPlaylist(Missing).empty());
  // Loading from a missing file does not create it.
  EXPECT_FALSE(std::filesystem::exists(Missing));

  const std::string Bare = Dir.Write("Bare.pls", "<DefaultList/>");
  EXPECT_TRUE(LoadPlaylist(Bare).empty());
  {
    TPlaylistFile List(Bare, "DefaultList");
    // ClearList marks the list modified even when there is nothing to clear, so destroying it
    // writes the file with the declaration added.
    List.ClearList("PlayerList");  // nothing to clear, but the file is written
    EXPECT_TRUE(List.Modified());
  }
  EXPECT_EQ(ReadFileBytes(Bare), "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<DefaultList/>\n");
  // An unclosed document fails in the constructor, before any list is read.
  EXPECT_THROW(TPlaylistFile(Dir.Write("Broken.pls", "<DefaultList><PlayerList>"), "DefaultList"),
               TXmlParseError);
}

// Titles and artists the test name says GB2312 cannot hold, as well as markup characters, tabs and
// newlines, must all load back unchanged.
TEST(PlaylistFile, KeepsTitlesGb2312CannotHoldAndOddValues) {
  TTempDir Dir;
  const std::string File = Dir.File("Default.pls");
  const std::vector<TEntry> Entries = {
      {"\xE9\x84\xA7\xE9\xBA\x97\xE5\x90\x9B \xF0\x9F\x8E\xB5",
       "\xED\x85\x8C\xEC\x8A\xA4\xED\x8A\xB8", "/m/\xE6\xAD\x8C.mp3"},
      {"<\"quoted\" & 'apostrophe'>", "tab\there", "/m/line\nbreak.mp3"},
  };
  SavePlaylist(File, Entries);
  EXPECT_EQ(LoadPlaylist(File), Entries);
  {
    TPlaylistFile List(File, "DefaultList");
    // The list is not saved explicitly here; the destructor writes the added item, as the count of
    // three below shows.
    List.AddItem("PlayerList/LIST", "t", "s", "x", "/p", 0.25);
  }
  TPlaylistFile List(File, "DefaultList");
  List.LoadItems("PlayerList");
  ASSERT_EQ(List.Count(), 3);
  EXPECT_EQ(List.Items(2)->Ltime, 0.25);
}

TEST(PlaylistFile, ABrokenFileGivesEveryEntryThatCanBeReadWhenRecovering) {
  TTempDir Dir;
  std::string Text = "<DefaultList><PlayerList>";
  for (int I = 0; I < 50; ++I)
    Text += "<LIST Path=\"/m/" + std::to_string(I) + "\" Title=\"t\" Ltime=\"0\"/>";
  const std::string File = Dir.Write("Default.pls", Text + "<LIST Path=\"/m/cut");
  // The last entry is cut off in the middle, so a strict open fails.
  EXPECT_THROW(TPlaylistFile(File, "DefaultList"), TXmlParseError);
  TPlaylistFile List(File, "DefaultList", TXmlOpen::Recover);
  EXPECT_TRUE(List.Recovered());
  // Recover mode opens the file and reports it. The cut entry has no Ltime, so loading throws, but
  // the 50 complete entries before it are kept.
  EXPECT_THROW(List.LoadItems("PlayerList"), TXmlConversionError);  // the cut entry
  ASSERT_EQ(List.Count(), 50);
  EXPECT_EQ(List.Items(49)->Path, "/m/49");
  EXPECT_FALSE(TPlaylistFile(Dir.Write("Good.pls", Text + "</PlayerList></DefaultList>"),
                             "DefaultList", TXmlOpen::Recover)
                   .Recovered());
  // Two control bytes give nothing to recover, so even Recover mode throws.
  EXPECT_THROW(
      TPlaylistFile(Dir.Write("Nothing.pls", "\x01\x02"), "DefaultList", TXmlOpen::Recover),
      TXmlParseError);
}

// Whatever a title holds (it may come from another program's command or a tag), the list
// that was saved loads again.
TEST(PlaylistFile, ASavedListAlwaysLoadsAgain) {
  TTempDir Dir;
  const std::string File = Dir.File("Default.pls");
  // A fixed seed makes the random titles the same on every run.
  std::mt19937 Random(14);
  std::vector<TEntry> Entries;
  const std::vector<std::string> Pieces = {
      "\xEF\xBF\xBF", "\xEF\xBF\xBE", "\xED\xA0\x80", "\x01",
      "\x1F",         "\x7F",         "\xC3\xA4",     "\xF0\x9F\x8E\xB5",
      "\xE6\xAD\x8C", "]]>",          "&#65535;",     "\xFF",
      "\xC3",         "\r\n",         "\"<'>",        "a"};
  for (int I = 0; I < 500; ++I) {
    std::string Title;
    for (int J = Random() % 6; J >= 0; --J) Title += Pieces[Random() % Pieces.size()];
    Entries.push_back({Title, Pieces[Random() % Pieces.size()], "/m/" + Title});
  }
  SavePlaylist(File, Entries);
  const std::vector<TEntry> Loaded = LoadPlaylist(File);
  ASSERT_EQ(Loaded.size(), Entries.size());
  // The second save stores what the first load gave, not the original entries, so conversions made
  // to what the file cannot hold are allowed, as long as they are stable from one save to the
  // next.
  SavePlaylist(File, Loaded);
  EXPECT_EQ(LoadPlaylist(File), Loaded);  // what was stored once is stored as it is
}

TEST(PlaylistFile, AFailedSaveKeepsTheOldFile) {
  TTempDir Dir;
  const std::string File = Dir.File("Default.pls");
  SavePlaylist(File, {{"Old", "O", "/o"}});
  const std::string Before = ReadFileBytes(File);
  // Moving the temporary folder away makes the file's folder disappear, so Save cannot write. The
  // list opened afterwards finds no file and starts empty.
  std::filesystem::rename(Dir.Path(), Dir.Path().string() + ".moved");
  TPlaylistFile List(File, "DefaultList");
  List.ClearList("PlayerList");
  List.AddItem("PlayerList/LIST", "New", "N", "0", "/n", 0);
  EXPECT_THROW(List.Save(), TXmlSaveError);
  EXPECT_TRUE(List.Modified());
  // The folder is moved back before the old bytes are checked; this also lets the temporary folder
  // be removed at the end.
  std::filesystem::rename(Dir.Path().string() + ".moved", Dir.Path());
  EXPECT_EQ(ReadFileBytes(File), Before);
  // The same object, still modified, saves successfully once the folder is back.
  List.Save();
  EXPECT_EQ(LoadPlaylist(File), (std::vector<TEntry>{{"New", "N", "/n"}}));
}

}  // namespace
}  // namespace vemro
