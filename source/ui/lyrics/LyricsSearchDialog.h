#pragma once
// The lyrics search dialog: the user searches the lyrics service by title and singer,
// picks a result and downloads it for the song that is current at that moment. Search
// and download run on their own threads; each button stops its thread while it runs.
// Closing the dialog never waits for them: what they still deliver is dropped.

#include "base/Dispatcher.h"
#include "lyrics/LyricTasks.h"
#include "lyrics/LyricsUiInterfaces.h"

#include <QDialog>

#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace vemro {

// Holds the threads a closed dialog left running until each has ended.
class TLyricThreadKeeper {
public:
  template <class TThread>
  void Keep(std::unique_ptr<TThread> Thread) {
    if (Thread) FThreads.emplace_back(std::move(Thread));
  }
  // From a kept thread's own completion handler.
  void Drop(const void* Thread);
  size_t Count() const { return FThreads.size(); }

private:
  std::vector<std::shared_ptr<void>> FThreads;
};

class TLyricsSearchDialog : public QDialog, private ILrcRowSink {
  Q_OBJECT
public:
  // Filled from Track; Keeper must outlive the threads, that is the lyrics service's user.
  TLyricsSearchDialog(ILyricsHost& Host, IDispatcher& Dispatcher, TLyricThreadKeeper& Keeper,
                      const TLyricTrack& Track);
  ~TLyricsSearchDialog() override;

  // Shows the dialog, modal, centred, fading in; it deletes itself when closed.
  void Open();

  void Search();
  void DownloadSelected();

  // For the tests.
  QLineEdit* TitleEdit() const { return FTitleEdit; }
  QLineEdit* ArtistEdit() const { return FArtistEdit; }
  QPushButton* SearchButton() const { return FSearchButton; }
  QPushButton* DownloadButton() const { return FDownloadButton; }
  QTreeWidget* ResultList() const { return FResultList; }
  QString StatusText() const;
  bool Searching() const { return FListThread != nullptr; }
  bool Downloading() const { return FTextThread != nullptr; }

protected:
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;

private:
  void FormCreate();
  void AddRow(int32_t Number, const TLrcResult& Result) override;
  void ListThreadDone(TLyricSearchTask& Thread);
  void TextThreadDone(TLyricDownloadTask& Thread);
  template <class TThread>
  typename TThread::THandler Completion(void (TLyricsSearchDialog::*Done)(TThread&));

  ILyricsHost& FHost;
  IDispatcher& FDispatcher;
  TLyricThreadKeeper& FKeeper;
  QLineEdit* FTitleEdit = nullptr;
  QLineEdit* FArtistEdit = nullptr;
  QPushButton* FSearchButton = nullptr;
  QPushButton* FDownloadButton = nullptr;
  QTreeWidget* FResultList = nullptr;
  QLabel* FStatusLabel = nullptr;
  std::optional<QPoint> FDragFrom;
  std::optional<TLyricTrack> FDownloadTrack;
  std::unique_ptr<TLyricSearchTask> FListThread;
  std::unique_ptr<TLyricDownloadTask> FTextThread;
};

}  // namespace vemro
