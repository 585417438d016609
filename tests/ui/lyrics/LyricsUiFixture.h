#pragma once
// The lyrics window and its bar on Qt's offscreen platform, bound to the real controller
// on the virtual clock, as the program wires them.

#include "MainFixtures.h"
#include "QtTestApp.h"
#include "app/CommandRecord.h"
#include "app/PlayerController.h"
#include "ui/lyrics/DesktopLyricsControlBar.h"
#include "ui/lyrics/DesktopLyricsWindow.h"

#include <gtest/gtest.h>

#include <QToolButton>

#include <memory>

namespace vemro::test {

class DisplayFixture : public ::testing::Test, protected TControllerHome {
protected:
  void SetUp() override { EnsureWidgetsApp(); }
  void TearDown() override {
    if (Bar) Bar->SetHost(nullptr);
    View.Bind(nullptr);
    Main.reset();
  }
  void StartWithWindows() {
    Window = std::make_unique<TDesktopLyricsWindow>();
    Bar = std::make_unique<TDesktopLyricsControlBar>(*Window, D);
    Main = std::make_unique<TPlayerController>(D, View, *Window, *Record,
                                               TStartup{{}, ProgramFolder()});
    View.Bind(Main.get());
    Main->StartNetworkChecks();
    Bar->SetHost(Main.get());
    D.RunPending();
  }
  // Adds a song with these tags and plays it.
  void AddSong(const std::string& Name, const std::string& Title, const std::string& Artist) {
    Record->Write(
        {TCommandCode::PlayFile, Home.Write("songs/" + Name, TaggedMp3Bytes(30, Title, Artist))});
    Main->HandleMessage({kCommandRecordMessage, 1, 1});
  }
  QToolButton* Button(const QString& Hint) const {
    for (QToolButton* B : Bar->findChildren<QToolButton*>())
      if (B->toolTip() == Hint) return B;
    ADD_FAILURE() << "no button " << Hint.toStdString();
    return nullptr;
  }

  std::unique_ptr<TDesktopLyricsWindow> Window;
  std::unique_ptr<TDesktopLyricsControlBar> Bar;
};

}  // namespace vemro::test
