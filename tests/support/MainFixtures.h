#pragma once
// Real song files made on the spot, and the controller with its view-model and a desktop
// lyrics window that records what it is shown.

#include "TempDir.h"
#include "VirtualDispatcher.h"
#include "app/MainViewModel.h"
#include "lyrics/LyricsUiInterfaces.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace vemro {
class TCommandRecord;
class TPlayerController;
}  // namespace vemro

namespace vemro::test {

// A PCM WAV file of Seconds of a quiet tone (no tags).
std::string WavBytes(double Seconds);
// An MPEG-1 Layer I file of Seconds of silence behind an ID3v2.4 tag with Title and
// Artist (no tag when both are empty).
std::string TaggedMp3Bytes(double Seconds, const std::string& Title, const std::string& Artist);

// The desktop lyrics as the controller drives them, recorded.
class TTestDesktopLyrics : public IDesktopLyrics {
public:
  void ShowLine(const std::string& Line) override { Lines.push_back(Line); }
  bool LyricsShown() const override { return Shown; }
  void SetLyricsShown(bool Value) override { Shown = Value; }
  void CloseControlBar() override { ++BarCloses; }
  void SetLocked(bool Value) override { Locked = Value; }
  void SetTextSize(int32_t Pixels) override { TextSize = Pixels; }
  void SetSecondLine(TSecondLine Look) override { SecondLine = Look; }
  void SetFill(TLyricFill Value) override { Fill = Value; }
  TLyricsPlace Place() const override { return Now; }
  void PlaceFrom(const std::vector<TLyricsPlace>& Remembered) override { PlacedFrom = Remembered; }

  std::vector<std::string> Lines;
  bool Shown = false;
  bool Locked = false;
  int32_t TextSize = 0;
  TSecondLine SecondLine = TSecondLine::Same;
  TLyricFill Fill = TLyricFill::Auto;
  int BarCloses = 0;
  TLyricsPlace Now;                      // what Place answers
  std::vector<TLyricsPlace> PlacedFrom;  // what the window was last placed from
};

// The controller on the virtual clock, in a home folder of its own (HOME and the XDG
// folders point into it) with a command record of its own.
class TControllerHome {
public:
  TControllerHome();
  ~TControllerHome();
  // The program folder of the build (VEMRO_PROGRAM_DIR), ending in "/".
  static std::string ProgramFolder();
  // A new controller, as the program builds it, with Args as its command line.
  void Start(std::vector<std::string> Args = {}, const std::string& ExeFolder = ProgramFolder());
  std::string DataFolder() const { return Home.File("Documents/vemro") + "/"; }

  TTempDir Home;
  std::string RecordName;
  std::unique_ptr<TCommandRecord> Record;
  // The highlight mark of the list row.
  int Marker(int Row) const;
  // The open dialog shows and Files are chosen (none: cancelled).
  void ChooseFiles(const std::vector<std::string>& Files);

  TVirtualDispatcher D;
  TMainViewModel View{D};  // as a window uses it: questions wait for their answers
  TTestDesktopLyrics Desktop;
  std::unique_ptr<TPlayerController> Main;  // last: it goes first
};

}  // namespace vemro::test
