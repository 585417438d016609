// Reading "effect.dat": the names for the sound-effect box and applying a preset.

#include "audio/EqualizerPresets.h"

#include "AudioFixtures.h"
#include "TempDir.h"
#include "VirtualDispatcher.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

namespace vemro {
namespace {

// Builds one self-closing element with a name, an id and ten gains q1..q10, each set to Gain times
// its band number, so Preset("1", "b", 2) writes q1="2" through q10="20"; Tag lets a test vary the
// element name.
std::string Preset(const std::string& Id, const std::string& Name, int Gain,
                   const std::string& Tag = "eq") {
  std::string Text = "<" + Tag + " name=\"" + Name + "\" id=\"" + Id + "\"";
  for (int Band = 1; Band <= 10; ++Band)
    Text += " q" + std::to_string(Band) + "=\"" + std::to_string(Gain * Band) + "\"";
  return Text + "/>";
}

// Gives the gains that Preset writes for the same Gain, with index 0 holding q1: Ramp(2) is {2, 4,
// ..., 20}, and Ramp(0) equals the all-zero TEqGains{}.
TEqGains Ramp(int Gain) {
  TEqGains Gains{};
  for (int Band = 0; Band < 10; ++Band) Gains[Band] = Gain * (Band + 1);
  return Gains;
}

class EqualizerPresetsTest : public ::testing::Test {
protected:
  // Each test gets a fresh engine, built from the dispatcher and the temporary directory's path
  // with a trailing "/".
  void SetUp() override { Engine = std::make_unique<TAudioEngine>(Ui, Dir.Path().string() + "/"); }
  // Writes Text as effect.dat in the temporary directory, then reads presets from that path
  // against the fixture's engine.
  TEqualizerPresets With(const std::string& Text) {
    return TEqualizerPresets(*Engine, Dir.Write("effect.dat", Text));
  }

  test::TVirtualDispatcher Ui;
  test::TTempDir Dir;
  std::unique_ptr<TAudioEngine> Engine;
};

TEST_F(EqualizerPresetsTest, ListsEveryEqTagInFileOrder) {
  // The EQ and Eq spellings are listed too, and so is the element nested inside group, all in
  // document order.
  auto Presets = With("<?xml version=\"1.0\"?><all>" + Preset("0", "平坦", 0) + "<group>" +
                      Preset("1", "摇滚", 1, "EQ") + "</group><eq name=\"split\" id=\"2\"></eq>" +
                      Preset("3", "人声", 1, "Eq") + "</all>");
  // The separate end tag counts as a tag of its own, without a name.
  EXPECT_EQ(Presets.LoadEqualizerPresets(),
            (std::vector<std::string>{"平坦", "摇滚", "split", "", "人声"}));
}

TEST_F(EqualizerPresetsTest, ReadsGbkFilesDeclaredAsGb2312) {
  auto Presets = With(
      "<?xml version=\"1.0\" encoding=\"GB2312\"?><all><eq name=\"\xC1\xF7\xD0\xD0\" "
      "id=\"0\"/></all>");
  EXPECT_EQ(Presets.LoadEqualizerPresets(), std::vector<std::string>{"流行"});
}

TEST_F(EqualizerPresetsTest, AppliesThePresetOfTheIdAndTheLastOneWins) {
  // Id 1 appears twice, so applying it must give Ramp(2) from entry "d" and not Ramp(1) from "b".
  auto Presets = With("<all>" + Preset("0", "a", 0) + Preset("1", "b", 1) + Preset("2", "c", -1) +
                      Preset("1", "d", 2) + "</all>");
  EXPECT_EQ(Presets.ApplyPresetById(2, true), TPresetResult::Applied);
  EXPECT_EQ(Engine->EqGains(), Ramp(-1));
  EXPECT_EQ(Presets.ApplyPresetById(1, true), TPresetResult::Applied);
  EXPECT_EQ(Engine->EqGains(), Ramp(2));
  for (int Missing : {-1, 7}) {
    EXPECT_EQ(Presets.ApplyPresetById(Missing, true), TPresetResult::NotFound);
    EXPECT_EQ(Engine->EqGains(), Ramp(2));
  }
  EXPECT_EQ(Presets.ApplyPresetById(0, true), TPresetResult::Applied);
  EXPECT_EQ(Engine->EqGains(), TEqGains{});
  Engine->SetEqualizer(Ramp(1));
  // With false, the file's preset is not applied: the result is Reset, and every gain returns to
  // zero, undoing the Ramp(1) set just before.
  EXPECT_EQ(Presets.ApplyPresetById(1, false), TPresetResult::Reset);
  EXPECT_EQ(Engine->EqGains(), TEqGains{});
}

TEST_F(EqualizerPresetsTest, ConversionErrorsStopThePreset) {
  // Each text puts a faulty entry before or at the one for id 1. The engine starts at Ramp(-1), so
  // any gain written before the error would show.
  struct TCase {
    std::string Text;
    const char* Why;
  } Cases[] = {
      {"<all><eq name=\"x\" id=\"one\"/>" + Preset("1", "b", 1) + "</all>",
       "an id that is no integer comes first"},
      {"<all><eq name=\"x\"/>" + Preset("1", "b", 1) + "</all>",
       "an id is absent before the match"},
      {"<all><eq name=\"x\" id=\"1\" q1=\"1\" q2=\"2.5\"/></all>", "a gain is no integer"},
      {"<all><eq name=\"x\" id=\"1\" q1=\"1\"/></all>", "gains are missing"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Why);
    Engine->SetEqualizer(Ramp(-1));
    EXPECT_EQ(With(Case.Text).ApplyPresetById(1, true), TPresetResult::ConversionError);
    EXPECT_EQ(Engine->EqGains(), Ramp(-1));
  }
}

TEST_F(EqualizerPresetsTest, MissingOrBrokenFilesGiveNothing) {
  // With no such file, there are no names and the result is NotFound rather than ConversionError.
  TEqualizerPresets Missing(*Engine, Dir.File("none.dat"));
  EXPECT_TRUE(Missing.LoadEqualizerPresets().empty());
  EXPECT_EQ(Missing.ApplyPresetById(0, true), TPresetResult::NotFound);
  // What stands before the break still counts.
  auto Broken = With("<all>" + Preset("0", "a", 1) + "<eq id=\"1\" <<<");
  // The document breaks inside its second element, yet the complete first element still loads and
  // applies.
  EXPECT_EQ(Broken.LoadEqualizerPresets(), std::vector<std::string>{"a"});
  EXPECT_EQ(Broken.ApplyPresetById(0, true), TPresetResult::Applied);
}

// The shipped file under VEMRO_PROGRAM_DIR must list at least nine presets, with each of the eight
// names below present exactly once; ids are taken to run from 0 in list order.
TEST_F(EqualizerPresetsTest, ShippedPresetsAreFlatFirstThenTheFamiliarOnes) {
  const char* ProgramDir = std::getenv("VEMRO_PROGRAM_DIR");
  ASSERT_NE(ProgramDir, nullptr);
  TEqualizerPresets Shipped(*Engine, std::string(ProgramDir) + "/effect.dat");
  const auto Names = Shipped.LoadEqualizerPresets();
  ASSERT_GE(Names.size(), 9u);
  for (const char* Wanted : {"流行", "摇滚", "爵士", "古典", "舞曲", "重低音", "人声", "柔和"})
    EXPECT_EQ(std::set<std::string>(Names.begin(), Names.end()).count(Wanted), 1u) << Wanted;
  // Every id from 0 up to the count minus one must apply with each gain within ±12. Id 0 must be
  // all zero, and every other id must change at least one band.
  for (int32_t Id = 0; Id < static_cast<int32_t>(Names.size()); ++Id) {
    SCOPED_TRACE(Names[Id]);
    ASSERT_EQ(Shipped.ApplyPresetById(Id, true), TPresetResult::Applied);
    for (int32_t Gain : Engine->EqGains()) EXPECT_LE(std::abs(Gain), 12);
    if (Id == 0) EXPECT_EQ(Engine->EqGains(), TEqGains{});
    else EXPECT_NE(Engine->EqGains(), TEqGains{});
  }
}

}  // namespace
}  // namespace vemro
