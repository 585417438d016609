/*
 * Writes playlist snapshots on one background thread. Save replaces whatever snapshot is waiting,
 * so a burst of saves writes only the latest, and the thread writes it outside the lock. Flush
 * waits until nothing is queued or being written. The destructor sets FStopping, yet the thread
 * still writes a pending snapshot before it ends.
 */
#include "storage/PlaylistSaver.h"

#include "base/SafeFiles.h"

#include <iostream>

namespace vemro {

TPlaylistSaver::TPlaylistSaver(std::string FileName, std::string RootName, TSerialised OnSerialised)
    : FFileName(std::move(FileName)),
      FRootName(std::move(RootName)),
      FOnSerialised(std::move(OnSerialised)),
      FThread([this] { Run(); }) {}

TPlaylistSaver::~TPlaylistSaver() {
  {
    std::lock_guard Guard(FLock);
    FStopping = true;
  }
  FChanged.notify_all();
  FThread.join();
}

void TPlaylistSaver::Save(std::vector<TPlaylistRecord> Snapshot) {
  {
    std::lock_guard Guard(FLock);
    FPending = std::move(Snapshot);
  }
  FChanged.notify_all();
}

void TPlaylistSaver::Flush() {
  std::unique_lock Guard(FLock);
  FChanged.wait(Guard, [this] { return !FPending && !FWriting; });
}

uint64_t TPlaylistSaver::Written() const {
  std::lock_guard Guard(FLock);
  return FWritten;
}

uint64_t TPlaylistSaver::Failed() const {
  std::lock_guard Guard(FLock);
  return FFailed;
}

void TPlaylistSaver::Run() {
  std::unique_lock Guard(FLock);
  for (;;) {
    FChanged.wait(Guard, [this] { return FPending || FStopping; });
    if (!FPending) return;
    const std::vector<TPlaylistRecord> Snapshot = std::move(*FPending);
    FPending.reset();
    FWriting = true;
    Guard.unlock();
    // The lock is released during the write so Save and the counters do not wait for the disk.
    const std::optional<std::string> Error = Write(Snapshot);
    if (Error) std::cerr << "vemro: the playlist was not saved: " << *Error << "\n";
    Guard.lock();
    FWriting = false;
    // FWritten counts every attempt, failed or not, and FFailed counts the failures among them.
    ++FWritten;
    if (Error) ++FFailed;
    FChanged.notify_all();
  }
}

std::optional<std::string> TPlaylistSaver::Write(
    const std::vector<TPlaylistRecord>& Snapshot) const {
  try {
    // The old file only lends what lies beside the list; one that cannot be read is
    // replaced rather than allowed to stop every save.
    std::optional<TPlaylistFile> File;
    try {
      // A parse error in the old file starts a fresh document; any other error ends this save with
      // its message.
      File.emplace(FFileName, FRootName);
    } catch (const TXmlParseError&) {
      File.emplace(FFileName, FRootName, TXmlOpen::Fresh);
    }
    File->ClearList("PlayerList");
    for (const TPlaylistRecord& Entry : Snapshot)
      File->AddItem("PlayerList/LIST", Entry.Title, Entry.Artist, Entry.Url, Entry.Path,
                    Entry.Ltime);
    const std::string Bytes = File->Bytes();
    if (FOnSerialised) FOnSerialised(Bytes);
    // The callback sees the bytes before they reach disk, even if the write then fails.
    WriteFileAtomically(FFileName, Bytes);
    File->DiscardChanges();
    return std::nullopt;
  } catch (const std::exception& Error) {
    return Error.what();
  }
}

}  // namespace vemro
