/*
 * Tests TPluginHost, which loads shared-library plug-ins from a folder, keeps them in a table of
 * at most kMaxPlugins entries and passes messages to them. Each test copies prebuilt test plug-ins
 * into a temporary plugins folder. Those plug-ins append their messages to a log named by
 * environment variables, and the tests read that log to see which messages each plug-in received
 * and in what order. The logs show message 100 sent on acceptance and 101 on unloading. IsMapped
 * checks through the dynamic loader whether the host still has a library loaded.
 */
#include "plugins/PluginHost.h"

#include "TempDir.h"

#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace vemro {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A program folder whose plugins/ holds copies of the built test plug-ins, and a
// log that every test plug-in appends its messages to.
class PluginHostTest : public ::testing::Test {
protected:
  void SetUp() override {
    fs::create_directories(Folder());
    // Both variables name the same log, so the messages of every kind of test plug-in land in one
    // file in the order they were sent.
    setenv("VEMRO_TEST_PLUGIN_LOG", Dir.File("log").c_str(), 1);
    setenv("VEMRO_SAMPLE_PLUGIN_LOG", Dir.File("log").c_str(), 1);
  }

  std::string Folder() const { return Dir.File("plugins"); }
  std::string InFolder(const std::string& Name) const { return Folder() + "/" + Name; }

  // Copies the built plug-in Plugin into plugins/ as Name.
  std::string Install(const std::string& Plugin, const std::string& Name) const {
    // VEMRO_TEST_PLUGIN_DIR holds the built test plug-ins. copy_file with default options fails if
    // the target exists, so each name may be installed only once per test.
    fs::copy_file(std::string(VEMRO_TEST_PLUGIN_DIR) + "/" + Plugin + ".so", InFolder(Name));
    return InFolder(Name);
  }

  std::vector<std::string> Log() const {
    std::istringstream Text(test::ReadFileBytes(Dir.File("log")));
    std::vector<std::string> Lines;
    for (std::string Line; std::getline(Text, Line);) Lines.push_back(Line);
    return Lines;
  }

  static bool IsMapped(const std::string& FileName) {
    // RTLD_NOLOAD returns a handle only for a library that is already loaded, and that handle
    // raises its reference count. It is closed right away so that the check itself does not keep
    // the library loaded.
    void* Handle = dlopen(FileName.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (Handle) dlclose(Handle);
    return Handle != nullptr;
  }

  test::TTempDir Dir;
};

// Another user could have put code into a plug-in others can write, or into its folder.
TEST_F(PluginHostTest, RefusesAPluginOthersCanWrite) {
  const std::string Open = Install("answer5", "open.so");
  // Group and others get write permission on the file; the host must refuse it and leave it
  // unmapped.
  fs::permissions(Open, fs::perms::group_write | fs::perms::others_write, fs::perm_options::add);
  {
    // The host lives in its own scope so that it is destroyed before the library is checked for
    // being unmapped.
    TPluginHost Host(Folder());
    EXPECT_EQ(Host.Count(), 0);
  }
  EXPECT_FALSE(IsMapped(Open));
  fs::permissions(Open, fs::perms::group_write | fs::perms::others_write, fs::perm_options::remove);
  // Now the file is private again, but the folder is writable by others, which is enough for the
  // whole folder to be refused.
  fs::permissions(Folder(), fs::perms::others_write, fs::perm_options::add);
  EXPECT_EQ(TPluginHost(Folder()).Count(), 0);
  fs::permissions(Folder(), fs::perms::others_write, fs::perm_options::remove);
  // With both permissions restored, the same plug-in loads, so the refusals above came from the
  // permissions alone.
  EXPECT_EQ(TPluginHost(Folder()).Count(), 1);
}

TEST_F(PluginHostTest, KeepsTheValidPluginAndUnloadsTheLibraryWithoutTheExport) {
  std::string Sample = Install("sample", "a.so");
  std::string NoExport = Install("no_export", "b.so");
  {
    TPluginHost Host(Folder());
    ASSERT_EQ(Host.Count(), 1);
    EXPECT_NE(Host.Plugin(0), nullptr);
    EXPECT_TRUE(IsMapped(Sample));
    // A library without the export is loaded to be examined and then unloaded at once, while the
    // valid one stays mapped for as long as the host lives.
    EXPECT_FALSE(IsMapped(NoExport));
    EXPECT_THAT(Log(), ElementsAre("100 accepted"));
  }
  // Destroying the host sends 101 to the plug-in before unmapping it.
  EXPECT_THAT(Log(), ElementsAre("100 accepted", "101 unloading"));
  EXPECT_FALSE(IsMapped(Sample));
}

TEST_F(PluginHostTest, RefusesWhatIsNotAPluginOfThisInterface) {
  // An empty folder name loads nothing, so each plug-in here is given to LoadPlugin one at a time.
  TPluginHost Host("");
  for (const char* Plugin :
       {"no_export", "wrong_version", "wrong_interface", "null_record", "info_throws"}) {
    SCOPED_TRACE(Plugin);
    std::string File = Install(Plugin, std::string(Plugin) + ".so");
    EXPECT_FALSE(Host.LoadPlugin(File));
    EXPECT_FALSE(IsMapped(File));
  }
  Dir.Write("plugins/text.so", "not a library");
  fs::create_directories(InFolder("folder.so"));
  for (const std::string& File :
       {InFolder("text.so"), InFolder("folder.so"), InFolder("missing.so"), std::string()}) {
    SCOPED_TRACE(File);
    EXPECT_FALSE(Host.LoadPlugin(File));
  }
  EXPECT_EQ(Host.Count(), 0);
  // The empty log shows that no refused plug-in received message 100, even those whose export
  // could be called.
  EXPECT_THAT(Log(), IsEmpty());
}

TEST_F(PluginHostTest, TheSameLibraryUnderTwoNamesIsLoadedOnce) {
  std::string Sample = Install("sample", "a.so");
  // The hard link and the symbolic link lead to the same file as a.so. The host counts them as one
  // plug-in and refuses to load that file again under its first name.
  fs::create_hard_link(Sample, InFolder("b.so"));
  fs::create_symlink(Sample, InFolder("c.so"));
  TPluginHost Host(Folder());
  EXPECT_EQ(Host.Count(), 1);
  EXPECT_FALSE(Host.LoadPlugin(Sample));
  EXPECT_EQ(Host.Count(), 1);
  EXPECT_THAT(Log(), ElementsAre("100 accepted"));
}

TEST_F(PluginHostTest, NotifyAnswersWithTheLastPluginThatAnswered) {
  TPluginHost Host("");
  // With no plug-ins the answer stays at its starting value, 1.
  EXPECT_EQ(Host.Notify(108, nullptr, 0), 1);

  ASSERT_TRUE(Host.LoadPlugin(Install("answer5", "1.so")));
  ASSERT_TRUE(Host.LoadPlugin(Install("answer7", "2.so")));
  EXPECT_EQ(Host.Notify(109, nullptr, 0), 7);
  ASSERT_TRUE(Host.LoadPlugin(Install("throwing", "3.so")));
  ASSERT_TRUE(Host.LoadPlugin(Install("answer5", "4.so")));
  // The throwing plug-in keeps 7 as the answer; the one after it still hears.
  EXPECT_EQ(Host.Notify(108, nullptr, 0), 5);
  // Each LoadPlugin sends 100 only to the plug-in just loaded, and Notify visits the plug-ins in
  // load order.
  EXPECT_THAT(Log(), ElementsAre("answer5 100", "answer7 100", "answer5 109", "answer7 109",
                                 "throwing 100", "answer5 100", "answer5 108", "answer7 108",
                                 "throwing 108", "answer5 108"));
}

TEST_F(PluginHostTest, APluginThatThrowsOnEveryMessageIsKeptAndUnloaded) {
  std::string Throwing = Install("throwing", "a.so");
  {
    TPluginHost Host(Folder());
    ASSERT_EQ(Host.Count(), 1);
    // The only plug-in throws, so the starting value 1 is returned.
    EXPECT_EQ(Host.Notify(108, nullptr, 0), 1);
  }
  // The plug-in throws on every message, yet it still receives 101 when the host is destroyed.
  EXPECT_THAT(Log(), ElementsAre("throwing 100", "throwing 108", "throwing 101"));
  EXPECT_FALSE(IsMapped(Throwing));
}

TEST_F(PluginHostTest, APluginWithoutProcedureIsAcceptedAndHearsNothing) {
  Install("null_proc", "a.so");
  Install("answer5", "b.so");
  TPluginHost Host(Folder());
  ASSERT_EQ(Host.Count(), 2);
  EXPECT_EQ(Host.Plugin(0)->Proc, nullptr);
  // The entry without a procedure is skipped, so only answer5 answers and logs.
  EXPECT_EQ(Host.Notify(108, nullptr, 0), 5);
  EXPECT_THAT(Log(), ElementsAre("answer5 100", "answer5 108"));
}

TEST_F(PluginHostTest, TheSixtyFifthPluginIsRefused) {
  for (int Index = 0; Index < 65; ++Index)
    Install("sample", "p" + std::to_string(100 + Index) + ".so");
  TPluginHost Host(Folder());
  EXPECT_EQ(Host.Count(), TPluginHost::kMaxPlugins);
  EXPECT_FALSE(IsMapped(InFolder("p164.so")));
  EXPECT_TRUE(IsMapped(InFolder("p163.so")));
  // One acceptance line for each of the 64 loaded plug-ins; the 65th received nothing.
  EXPECT_EQ(Log().size(), 64u);
}

TEST_F(PluginHostTest, UnloadingOneEntryLeavesItCountedButSilent) {
  Install("answer5", "a.so");
  Install("answer7", "b.so");
  TPluginHost Host(Folder());
  // Unloading entry 1 sends 101 to answer7 and empties its slot but keeps the slot in the count.
  Host.UnloadPlugin(1);
  Host.UnloadPlugin(2);  // beyond the table: nothing
  EXPECT_EQ(Host.Count(), 2);
  EXPECT_EQ(Host.Plugin(1), nullptr);
  EXPECT_EQ(Host.Notify(108, nullptr, 0), 5);
  // UnloadAll sends 101 only to the plug-ins still loaded, here answer5, and then empties the
  // table.
  Host.UnloadAll();
  EXPECT_EQ(Host.Count(), 0);
  EXPECT_THAT(Log(), ElementsAre("answer5 100", "answer7 100", "answer7 101", "answer5 108",
                                 "answer5 101"));
}

TEST_F(PluginHostTest, TrackNotificationsCarryTheEntry) {
  Install("sample", "a.so");
  TPluginHost Host(Folder());
  // The time value is 3000 divided by the 86,400,000 milliseconds in a day. The sample plug-in
  // logs it with nine decimals as 0.000034722, followed by title, artist and path.
  Host.NotifyTrack(108, "/音乐/歌.mp3", "月亮代表我的心", "邓丽君", 3000 / 86400000.0);
  Host.NotifyTrack(109, "http://example.com/s.mp3", "", "", 0);
  EXPECT_THAT(Log(), ElementsAre("100 accepted",
                                 "108 started 0.000034722|月亮代表我的心|邓丽君|/音乐/歌.mp3",
                                 "109 ended 0.000000000|||http://example.com/s.mp3"));
}

TEST_F(PluginHostTest, AMissingFolderGivesAnEmptyTable) {
  // A folder that does not exist gives an empty table rather than an error, and Plugin on an empty
  // table returns null.
  TPluginHost Host(Dir.File("nowhere"));
  EXPECT_EQ(Host.Count(), 0);
  EXPECT_EQ(Host.Plugin(0), nullptr);
}

}  // namespace
}  // namespace vemro
