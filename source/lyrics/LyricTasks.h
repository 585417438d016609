#pragma once
// Finding lyrics without blocking the UI: the lookup for a track that starts playing
// (the file the user chose for it, its copy in the lyrics folder made when an offset could
// not be saved beside it, a file beside the track, the best file of its recording in the
// lyrics folder, else the lyrics service; what the user refused left out), the search
// of the lyrics dialog and its download. Each task starts working on its own thread when it is
// made and then runs its completion handler on the UI thread.
//
// The owner keeps the task while it runs and usually drops it in the handler.
// Destroying a task (UI thread) before its handler has run cancels the
// handler and waits for the work to end: at most the service's network timeouts.

#include "base/Dispatcher.h"
#include "lyrics/LrcService.h"
#include "lyrics/LyricChoices.h"
#include "lyrics/LyricFiles.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace vemro {

// A text from the lyrics service and the id of the result it came from.
struct TDownloadedLrc {
  std::string Text;  // normalised; empty when nothing was found
  int32_t Id = -1;
};
// Searches the service and downloads the best-matching result that has text, among the
// results of the song's Recording (lyrics/SongNames.h) whose ids are not in RefusedIds;
// an instrumental song takes the original's after its own.
TDownloadedLrc DownloadLrc(TLrcService::TSession& Service, const std::string& Title,
                           const std::string& Artist, const std::string& Extra,
                           const std::string& Recording = "",
                           const std::vector<int32_t>& RefusedIds = {});
// Runs one piece of work on its own thread, then its completion handler on the UI thread.
class TLyricWorker {
public:
  explicit TLyricWorker(IDispatcher& Dispatcher);
  // Cancels a handler that has not run yet, releases a SendToUi and joins the thread.
  ~TLyricWorker();
  TLyricWorker(const TLyricWorker&) = delete;
  TLyricWorker& operator=(const TLyricWorker&) = delete;

  // Failures of Work end it silently; OnDone runs all the same.
  void Start(std::function<void()> Work, std::function<void()> OnDone);
  // UI thread. Nothing sent by SendToUi runs after this returns.
  void RequestStop();
  bool StopRequested() const;
  // From the work: runs Task on the UI thread and waits for it. Unlike a plain Send it
  // gives up when a stop is requested, so the UI thread can stop and join this worker
  // while it waits. False when Task did not run.
  bool SendToUi(std::function<void()> Task);

private:
  struct TLink;
  IDispatcher& FDispatcher;
  std::shared_ptr<TLink> FLink;
  std::thread FThread;
};

// The lookup for a track that starts playing.
class TLyricLookupTask {
public:
  using THandler = std::function<void(TLyricLookupTask&)>;
  // Choice: what the user said about the song's lyrics. A song without lyrics is not
  // looked up; a chosen file wins over every other; refused files and results are skipped.
  TLyricLookupTask(IDispatcher& Dispatcher, TLrcService& Service, std::string FileName,
                   std::string Title, std::string Artist, std::string Extra, std::string LyricsDir,
                   bool AllowDownload, THandler OnDone, TSongLyricChoice Choice = {});

  const std::string& FileName() const { return FFileName; }
  const std::string& Title() const { return FTitle; }
  const std::string& Artist() const { return FArtist; }
  // Results, for the handler.
  const std::string& LrcText() const { return FLrcText; }
  bool Downloaded() const { return FDownloaded; }
  // The service's id of the result LrcText was downloaded from; -1 when none was.
  int32_t DownloadedId() const { return FDownloadedId; }
  const TSongLyricChoice& Choice() const { return FChoice; }
  // The file LrcText was read from; empty when it was downloaded or nothing was found.
  const std::string& SourceFile() const { return FSourceFile; }

private:
  void FindLyric();

  TLrcService& FService;
  const std::string FFileName, FTitle, FArtist, FExtra, FLyricsDir;
  const bool FAllowDownload;
  const TSongLyricChoice FChoice;
  std::string FLrcText;
  std::string FSourceFile;
  bool FDownloaded = false;
  int32_t FDownloadedId = -1;
  TLyricWorker FWorker;  // last: joined before the fields go
};

// Receives the rows of a search on the UI thread; Number counts from 1, and
// Result.Id is what TLyricDownloadTask downloads for that row.
class ILrcRowSink {
public:
  virtual void AddRow(int32_t Number, const TLrcResult& Result) = 0;

protected:
  ~ILrcRowSink() = default;
};

// The dialog's search: one row per service result.
class TLyricSearchTask {
public:
  using THandler = std::function<void(TLyricSearchTask&)>;
  // Sink may be null (rows are dropped); it must outlive the task.
  TLyricSearchTask(IDispatcher& Dispatcher, TLrcService& Service, ILrcRowSink* Sink,
                   std::string Title, std::string Artist, std::string Extra, THandler OnDone);
  // UI thread: the search ends after the row being added, keeping the rows added so
  // far; no row reaches the sink after this returns. The handler still runs.
  void Stop() { FWorker.RequestStop(); }
  int32_t RowsAdded() const { return FRowsAdded; }

private:
  void Search();

  TLrcService& FService;
  ILrcRowSink* const FSink;
  const std::string FTitle, FArtist, FExtra;
  std::atomic<int32_t> FRowsAdded{0};
  TLyricWorker FWorker;
};

// The dialog's download of the result a row stands for.
class TLyricDownloadTask {
public:
  using THandler = std::function<void(TLyricDownloadTask&)>;
  // Id: the row's Result.Id. It stays valid whatever other searches ran meanwhile.
  TLyricDownloadTask(IDispatcher& Dispatcher, TLrcService& Service, int32_t Id, THandler OnDone);
  int32_t Id() const { return FId; }
  const std::string& LrcText() const { return FLrcText; }

private:
  TLrcService& FService;
  const int32_t FId;
  std::string FLrcText;
  TLyricWorker FWorker;
};

}  // namespace vemro
