#pragma once
// Writes the playlist file on a thread of its own, so that saving a long list never holds
// up the thread that changes it. The caller hands over a snapshot of the entries; while
// one is being written, newer snapshots replace each other and only the last is written
// next. Every snapshot handed over before the saver is destroyed reaches the disk.

#include "storage/PlaylistFile.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vemro {

class TPlaylistSaver {
public:
  // Called on the writer thread with the bytes of each snapshot, just before they are
  // written to the file (the copy a crash writes back).
  using TSerialised = std::function<void(const std::string& Bytes)>;

  // Saves into FileName, as the entries of RootName's "PlayerList". The rest of an old
  // file that can be read is kept; an old file that cannot be read is replaced.
  TPlaylistSaver(std::string FileName, std::string RootName, TSerialised OnSerialised);
  // Writes what is still pending, then ends the thread.
  ~TPlaylistSaver();
  TPlaylistSaver(const TPlaylistSaver&) = delete;
  TPlaylistSaver& operator=(const TPlaylistSaver&) = delete;

  // Returns at once.
  void Save(std::vector<TPlaylistRecord> Snapshot);
  // Waits until every snapshot handed over so far is written (or failed).
  void Flush();
  // How many snapshots were written so far, and how many of them failed.
  uint64_t Written() const;
  uint64_t Failed() const;

private:
  void Run();
  // Writes one snapshot; the error text when it failed.
  std::optional<std::string> Write(const std::vector<TPlaylistRecord>& Snapshot) const;

  const std::string FFileName;
  const std::string FRootName;
  const TSerialised FOnSerialised;
  mutable std::mutex FLock;
  std::condition_variable FChanged;
  std::optional<std::vector<TPlaylistRecord>> FPending;
  bool FWriting = false;
  bool FStopping = false;
  uint64_t FWritten = 0;
  uint64_t FFailed = 0;
  std::thread FThread;  // last: starts when everything above is ready
};

}  // namespace vemro
