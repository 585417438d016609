/*
 * Tests TPlaylistSaver, which takes whole lists of records and writes them to a playlist file.
 * Writes run off the calling thread: otherwise the first write's callback, which waits for the
 * test to finish calling Save, would never return. Saves made while a write is busy are merged so
 * that only the latest list is written. Flush waits for pending writes, Written and Failed count
 * writes, and the destructor writes whatever is still pending.
 */
#include "storage/PlaylistSaver.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>

namespace vemro {
namespace {

using test::ReadFileBytes;
using test::TTempDir;

// Each record's path is /m/ followed by Prefix and its index and .mp3, so the lists differ by
// length and prefix.
std::vector<TPlaylistRecord> Entries(int Count, const std::string& Prefix = "song") {
  std::vector<TPlaylistRecord> Result;
  for (int I = 0; I < Count; ++I)
    Result.push_back({Prefix + std::to_string(I), "singer",
                      "/m/" + Prefix + std::to_string(I) + ".mp3", "0", 0});
  return Result;
}

std::vector<std::string> LoadedPaths(const std::string& File) {
  TPlaylistFile List(File, "DefaultList");
  List.LoadItems("PlayerList");
  std::vector<std::string> Paths;
  for (int32_t I = 0; I < List.Count(); ++I) Paths.push_back(List.Items(I)->Path);
  return Paths;
}

std::vector<std::string> PathsOf(const std::vector<TPlaylistRecord>& List) {
  std::vector<std::string> Paths;
  for (const auto& Entry : List) Paths.push_back(Entry.Path);
  return Paths;
}

TEST(PlaylistSaver, CoalescesSavesWritesTheLastAndHandsItsBytesOverFirst) {
  TTempDir Dir;
  const std::string File = Dir.File("Default.pls");
  std::mutex Lock;
  std::condition_variable Changed;
  bool HandedOverAll = false;
  std::string Handed;
  {
    TPlaylistSaver Saver(File, "DefaultList", [&](const std::string& Bytes) {
      std::unique_lock Guard(Lock);
      // The first write holds on until every other save is handed over.
      Changed.wait(Guard, [&] { return HandedOverAll; });
      Handed = Bytes;
    });
    // The lists grow from 10 to 2000 records, so only the last one has 2000.
    for (int Count = 1; Count <= 200; ++Count) Saver.Save(Entries(Count * 10));
    {
      std::lock_guard Guard(Lock);
      HandedOverAll = true;
    }
    Changed.notify_all();
    Saver.Flush();
    // At most two writes: the one blocked in the callback and one for the latest of the lists
    // queued behind it.
    EXPECT_LE(Saver.Written(), 2u);
    EXPECT_EQ(Saver.Failed(), 0u);
    EXPECT_EQ(LoadedPaths(File), PathsOf(Entries(2000)));
    {
      std::lock_guard Guard(Lock);
      // The bytes handed to the callback in the last write are the bytes that ended up in the
      // file.
      EXPECT_EQ(Handed, ReadFileBytes(File));
    }
    Saver.Save(Entries(3, "last"));
  }  // the destructor writes what is still pending
  EXPECT_EQ(LoadedPaths(File), PathsOf(Entries(3, "last")));
}

TEST(PlaylistSaver, KeepsTheRestOfAReadableFileAndReplacesAnUnreadableOne) {
  TTempDir Dir;
  const std::string Readable = Dir.Write("Readable.pls",
                                         "<DefaultList><Other keep=\"1\"/><PlayerList><LIST "
                                         "Path=\"/old\" Ltime=\"0\"/></PlayerList></DefaultList>");
  const std::string Broken =
      Dir.Write("Broken.pls", "<DefaultList><PlayerList><LIST Path=\"/old\"");
  for (const std::string& File : {Readable, Broken}) {
    // A null callback is accepted. The readable file keeps its other element, while the broken one
    // is replaced with a new document.
    TPlaylistSaver Saver(File, "DefaultList", nullptr);
    Saver.Save(Entries(2));
    Saver.Flush();
    EXPECT_EQ(Saver.Failed(), 0u);
    EXPECT_EQ(LoadedPaths(File), PathsOf(Entries(2))) << File;
  }
  EXPECT_NE(ReadFileBytes(Readable).find("<Other keep=\"1\"/>"), std::string::npos);
}

TEST(PlaylistSaver, AFailedWriteKeepsTheOldFileAndTheNextSaveWritesAgain) {
  TTempDir Dir;
  const std::string File = Dir.File("list/Default.pls");
  TPlaylistSaver Saver(File, "DefaultList", nullptr);
  Saver.Save(Entries(1));
  Saver.Flush();
  // The folder does not exist yet, so the write fails and is counted.
  EXPECT_EQ(Saver.Failed(), 1u);  // no folder yet
  std::filesystem::create_directory(Dir.File("list"));
  Saver.Save(Entries(4));
  Saver.Flush();
  // Failed counts every failure so far and is not reset, so it stays at 1 once the folder exists
  // and the write succeeds.
  EXPECT_EQ(Saver.Failed(), 1u);
  EXPECT_EQ(LoadedPaths(File), PathsOf(Entries(4)));
}

}  // namespace
}  // namespace vemro
