/*
 * Runs the lyric lookup, the search-dialog search and a single download, each on its own worker
 * thread, and reports back on the UI thread through the dispatcher. TLyricWorker turns an
 * exception in the work into an empty result and posts OnDone, which its destructor cancels.
 * SendToUi lets the work hand a step to the UI thread and wait for it. What a task's work stores
 * is read in OnDone, which is posted only after the work has returned.
 */
#include "lyrics/LyricTasks.h"

#include "base/Log.h"
#include "lyrics/SongNames.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <vector>

namespace vemro {
namespace fs = std::filesystem;

namespace {

// The ids of the results that raise the best score so far among those of the song's
// recording (or, with Fit kOriginalForBackingTrack, of the original), best first.
std::vector<int32_t> RankedResults(const std::vector<TLrcResult>& Results, const std::string& Key,
                                   const std::string& Recording, TRecordingFit Fit,
                                   const std::vector<int32_t>& RefusedIds) {
  // Only a score above every earlier one is recorded, so the list holds the rising bests, best
  // first. A tie keeps the earlier result, and a score of 0 is never taken. E.g. scores 40, 30,
  // 70, 70 give the first 70's id, then the 40's.
  int Best = 0;
  std::array<std::optional<int32_t>, kPerfectSimilarity + 1> IdOfScore;
  for (const TLrcResult& Result : Results) {
    if (FitOfRecording(Recording, RecordingOf(Result.Title)) != Fit) continue;
    if (std::find(RefusedIds.begin(), RefusedIds.end(), Result.Id) != RefusedIds.end()) continue;
    const int Score = StrSimilarity(LowerAscii(Result.Title + Result.Artist), Key, true);
    if (Score > Best) {
      Best = Score;
      IdOfScore[Score] = Result.Id;
    }
  }
  std::vector<int32_t> Ids;
  for (int Score = Best; Score >= 0; --Score)
    if (IdOfScore[Score]) Ids.push_back(*IdOfScore[Score]);
  return Ids;
}

}  // namespace

TDownloadedLrc DownloadLrc(TLrcService::TSession& Service, const std::string& Title,
                           const std::string& Artist, const std::string& Extra,
                           const std::string& Recording, const std::vector<int32_t>& RefusedIds) {
  Service.Clear();
  Service.Search(Title, Artist, Extra);
  std::vector<TLrcResult> Results;
  for (int32_t K = 0; K < Service.Count(); ++K)
    if (std::optional<TLrcResult> Result = Service.GetItem(K)) Results.push_back(*Result);
  const std::string Key = LowerAscii(Title + Artist);
  // Same-recording results are tried before originals for a backing track. Within each, the first
  // non-blank download in rank order wins; if none is found, an empty result is returned.
  for (TRecordingFit Fit : {kSameRecording, kOriginalForBackingTrack})
    for (int32_t Id : RankedResults(Results, Key, Recording, Fit, RefusedIds)) {
      std::string Text = NormalizeLrcText(Service.Download(Id));
      if (!IsBlankText(Text)) return {std::move(Text), Id};
    }
  return {};
}

// The worker, its owner and every posted closure share this, so a closure still queued after the
// worker is gone can read it.
struct TLyricWorker::TLink {
  std::mutex Lock;
  std::condition_variable Changed;
  std::atomic<bool> Stop{false};
  std::atomic<bool> Cancelled{false};
};

TLyricWorker::TLyricWorker(IDispatcher& Dispatcher)
    : FDispatcher(Dispatcher), FLink(std::make_shared<TLink>()) {}

TLyricWorker::~TLyricWorker() {
  // An OnDone the thread has already posted must not reach a destroyed owner. RequestStop then
  // frees a thread waiting in SendToUi, so the join can end.
  FLink->Cancelled = true;
  RequestStop();
  if (FThread.joinable()) FThread.join();
}

void TLyricWorker::Start(std::function<void()> Work, std::function<void()> OnDone) {
  FThread = std::thread([&Dispatcher = FDispatcher, Link = FLink, Work = std::move(Work),
                         OnDone = std::move(OnDone)] {
    try {
      Work();
    } catch (...) {
      // A failed lookup is an empty result.
      LogDebug("a lyrics lookup failed; it counts as finding nothing");
    }
    Dispatcher.Post([Link, OnDone] {
      if (!Link->Cancelled) OnDone();
    });
  });
}

void TLyricWorker::RequestStop() {
  {
    // Stop is set under the lock, so a waiter between testing its predicate and sleeping cannot
    // miss the notify.
    std::lock_guard<std::mutex> Hold(FLink->Lock);
    FLink->Stop = true;
  }
  FLink->Changed.notify_all();
}

bool TLyricWorker::StopRequested() const { return FLink->Stop; }

bool TLyricWorker::SendToUi(std::function<void()> Task) {
  // Ran is shared because the closure may run after SendToUi has returned on a stop. TRelease sets
  // it even when Task throws, so the worker still wakes; without a run, the result is false.
  auto Ran = std::make_shared<bool>(false);
  FDispatcher.Post([Link = FLink, Ran, Task = std::move(Task)] {
    // Stop is requested on the UI thread, so this test cannot race it.
    if (Link->Stop) return;
    // The worker goes on even when Task throws.
    struct TRelease {
      TLink& Link;
      bool& Ran;
      ~TRelease() {
        {
          std::lock_guard<std::mutex> Hold(Link.Lock);
          Ran = true;
        }
        Link.Changed.notify_all();
      }
    } Release{*Link, *Ran};
    Task();
  });
  std::unique_lock<std::mutex> Hold(FLink->Lock);
  FLink->Changed.wait(Hold, [&] { return *Ran || FLink->Stop; });
  return *Ran;
}

TLyricLookupTask::TLyricLookupTask(IDispatcher& Dispatcher, TLrcService& Service,
                                   std::string FileName, std::string Title, std::string Artist,
                                   std::string Extra, std::string LyricsDir, bool AllowDownload,
                                   THandler OnDone, TSongLyricChoice Choice)
    : FService(Service),
      FFileName(std::move(FileName)),
      FTitle(std::move(Title)),
      FArtist(std::move(Artist)),
      FExtra(std::move(Extra)),
      FLyricsDir(std::move(LyricsDir)),
      FAllowDownload(AllowDownload),
      FChoice(std::move(Choice)),
      FWorker(Dispatcher) {
  FWorker.Start([this] { FindLyric(); }, [this, OnDone = std::move(OnDone)] { OnDone(*this); });
}

void TLyricLookupTask::FindLyric() {
  // A song marked as having no lyrics gets no text and no download.
  if (FChoice.NoLyrics) return;
  const std::vector<std::string>& Refused = FChoice.RefusedFiles;
  auto Usable = [&](const std::string& File) {
    return !File.empty() && std::find(Refused.begin(), Refused.end(), File) == Refused.end() &&
           IsLyricFile(File);
  };
  std::error_code Error;
  const bool HasFolder = !FLyricsDir.empty() && fs::is_directory(FLyricsDir, Error);
  const std::string Copy =
      HasFolder ? (fs::path(FLyricsDir) / LyricCopyName(FFileName)).string() : std::string();
  // The file chosen in the search dialog comes first, then the lyrics folder's copy, then a file
  // beside the track. The first one that is not refused and is a lyric file wins.
  for (const std::string& File : {FChoice.ChosenFile, Copy, FindLrcBeside(FFileName)})
    if (Usable(File)) {
      FSourceFile = File;
      break;
    }
  if (FSourceFile.empty() && HasFolder)
    FSourceFile = FindLocalLrc(FLyricsDir, FTitle, FArtist, FFileName, Refused);
  if (!FSourceFile.empty()) {
    FLrcText = NormalizeLrcText(ReadLrcFile(FSourceFile));
  } else if (FAllowDownload) {
    // This is set before the download, so a download that finds nothing or throws still counts as
    // downloaded, with an empty text.
    FDownloaded = true;
    const TSongName Song = SongOfTrack(FFileName, FTitle, FArtist);
    TLrcService::TSession Session = FService.Session();
    TDownloadedLrc Found = DownloadLrc(Session, Song.Title, Song.Artist, FExtra,
                                       RecordingOfTrack(FFileName, FTitle), FChoice.RefusedIds);
    FLrcText = std::move(Found.Text);
    FDownloadedId = Found.Id;
  }
}

TLyricSearchTask::TLyricSearchTask(IDispatcher& Dispatcher, TLrcService& Service, ILrcRowSink* Sink,
                                   std::string Title, std::string Artist, std::string Extra,
                                   THandler OnDone)
    : FService(Service),
      FSink(Sink),
      FTitle(std::move(Title)),
      FArtist(std::move(Artist)),
      FExtra(std::move(Extra)),
      FWorker(Dispatcher) {
  FWorker.Start([this] { Search(); }, [this, OnDone = std::move(OnDone)] { OnDone(*this); });
}

void TLyricSearchTask::Search() {
  std::vector<TLrcResult> Results;
  {
    // The rows are sent after the session, so that the service is not held while
    // the UI thread is busy.
    TLrcService::TSession Session = FService.Session();
    Session.Clear();
    Session.Search(FTitle, FArtist, FExtra);
    const int32_t Count = Session.Count();
    for (int32_t K = 0; K < Count; ++K) {
      std::optional<TLrcResult> Result = Session.GetItem(K);
      if (!Result) break;
      Results.push_back(std::move(*Result));
    }
  }
  // Each row waits until the UI thread has added it, and a stop ends the rows. Results[K] is held
  // by reference: a closure that runs after a stop sees Stop and returns before reading it.
  for (size_t K = 0; K < Results.size() && !FWorker.StopRequested(); ++K) {
    const int32_t Number = static_cast<int32_t>(K) + 1;
    bool Sent = FWorker.SendToUi([this, Number, &Result = Results[K]] {
      if (FSink) FSink->AddRow(Number, Result);
      ++FRowsAdded;
    });
    if (!Sent) break;
  }
}

TLyricDownloadTask::TLyricDownloadTask(IDispatcher& Dispatcher, TLrcService& Service, int32_t Id,
                                       THandler OnDone)
    : FService(Service), FId(Id), FWorker(Dispatcher) {
  // FLrcText is written on the worker and read only by OnDone, which is posted after the download
  // returns.
  FWorker.Start([this] { FLrcText = FService.Session().Download(FId); },
                [this, OnDone = std::move(OnDone)] { OnDone(*this); });
}

}  // namespace vemro
