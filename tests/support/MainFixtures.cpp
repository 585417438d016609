/*
 * Builds test inputs and a controller fixture. WavBytes and TaggedMp3Bytes assemble whole audio
 * files in memory from little-endian and sync-safe integer writers. TControllerHome points HOME
 * and the XDG variables into its own temp folder and opens a command record named after the
 * process and the fixture. Start replaces the controller, always unbinding the view from the old
 * one before destroying it. The destructor does the same, then unlinks the record's shared-memory
 * name.
 */
#include "MainFixtures.h"
#include "HttpTestServer.h"

#include "app/CommandRecord.h"
#include "app/PlayerController.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include <sys/mman.h>
#include <unistd.h>

namespace vemro::test {
namespace {

// Writes the low Bytes bytes of Value, least significant first: 0x1234 with Bytes 2 appends 0x34,
// then 0x12.
void PutLe(std::string& Out, uint32_t Value, int Bytes) {
  for (int I = 0; I < Bytes; ++I) Out += static_cast<char>((Value >> (8 * I)) & 0xFF);
}

// ID3v2 sizes keep seven bits a byte.
void PutSyncSafe(std::string& Out, uint32_t Value) {
  // Four bytes of 7 bits each, from the top: 200 becomes 0, 0, 1, 72. Values of 2^28 or more lose
  // their high bits.
  for (int Shift = 21; Shift >= 0; Shift -= 7) Out += static_cast<char>((Value >> Shift) & 0x7F);
}

std::string TextFrame(const char* Id, const std::string& Utf8) {
  std::string Frame = Id;
  // The size counts the encoding byte plus the text. It leaves out the 10-byte header of ID, size
  // and the two zero flag bytes.
  PutSyncSafe(Frame, static_cast<uint32_t>(Utf8.size() + 1));
  Frame += std::string(2, '\0');
  Frame += '\x03';  // UTF-8
  return Frame + Utf8;
}

}  // namespace

std::string WavBytes(double Seconds) {
  const uint32_t Rate = 44100;
  const auto Samples = static_cast<uint32_t>(Seconds * Rate);
  std::string Out = "RIFF";
  // The RIFF size is the 36 header bytes after it plus 2 bytes a sample: 0.5 s gives 22050
  // samples, 44100 data bytes and a size of 44136.
  PutLe(Out, 36 + Samples * 2, 4);
  Out += "WAVEfmt ";
  PutLe(Out, 16, 4);
  PutLe(Out, 1, 2);  // PCM
  PutLe(Out, 1, 2);  // mono
  PutLe(Out, Rate, 4);
  PutLe(Out, Rate * 2, 4);
  PutLe(Out, 2, 2);
  PutLe(Out, 16, 2);
  Out += "data";
  PutLe(Out, Samples * 2, 4);
  // A 440 Hz sine at amplitude 800 of 32767. The cast to int16 and then uint16 keeps the
  // two's-complement bits of negative samples.
  for (uint32_t I = 0; I < Samples; ++I)
    PutLe(Out,
          static_cast<uint16_t>(static_cast<int16_t>(800 * std::sin(I * 2 * M_PI * 440 / Rate))),
          2);
  return Out;
}

std::string TaggedMp3Bytes(double Seconds, const std::string& Title, const std::string& Artist) {
  std::string Out;
  if (!Title.empty() || !Artist.empty()) {
    std::string Frames;
    if (!Title.empty()) Frames += TextFrame("TIT2", Title);
    if (!Artist.empty()) Frames += TextFrame("TPE1", Artist);
    Out = std::string("ID3\x04\x00\x00", 6);
    // The tag size leaves out the tag's own 10-byte header.
    PutSyncSafe(Out, static_cast<uint32_t>(Frames.size()));
    Out += Frames;
  }
  // MPEG-1 Layer I, 32 kbit/s, 44100 Hz, mono; zero allocations decode as silence.
  std::string Frame(32, '\0');
  Frame[0] = '\xFF';
  Frame[1] = '\xFF';
  Frame[2] = '\x10';
  Frame[3] = '\xC0';
  for (int I = 0, N = static_cast<int>(Seconds * 44100 / 384); I < N; ++I) Out += Frame;
  return Out;
}

// The name joins the process id and the fixture's address, so fixtures alive at the same time, or
// in parallel test processes, get distinct records.
TControllerHome::TControllerHome()
    : RecordName("/vemro-test-" + std::to_string(getpid()) + "-" +
                 std::to_string(reinterpret_cast<uintptr_t>(this))) {
  // The environment points into this home before anything is opened; setenv changes it for the
  // whole test process.
  setenv("HOME", Home.Path().c_str(), 1);
  unsetenv("XDG_CONFIG_HOME");
  unsetenv("XDG_DOCUMENTS_DIR");
  setenv("XDG_RUNTIME_DIR", Home.Path().c_str(), 1);
  // Lyrics are never fetched from the internet in a test, nor is the service checked there.
  setenv("VEMRO_LYRICS_URL",
         ("http://127.0.0.1:" + std::to_string(test::THttpTestServer::UnusedPort())).c_str(), 1);
  // Where shared memory cannot be opened the record lives in the home, as the player's does.
  std::string Refused;
  Record = OpenCommandRecord(RecordName, Home.Path().string() + "/", Refused);
  // Clearing starts each fixture from an empty record, even if the name already existed.
  Record->Clear();
  View.SetInteractive(true);
}

TControllerHome::~TControllerHome() {
  // Unbinding first keeps the view from reaching the controller while it is torn down.
  View.Bind(nullptr);
  Main.reset();
  shm_unlink(RecordName.c_str());
}

std::string TControllerHome::ProgramFolder() {
  const char* Bin = std::getenv("VEMRO_PROGRAM_DIR");
  return std::string(Bin ? Bin : ".") + "/";
}

void TControllerHome::Start(std::vector<std::string> Args, const std::string& ExeFolder) {
  View.Bind(nullptr);
  Main.reset();
  // The old controller is unbound and destroyed before the new one is built on the same record and
  // view, so two never hold them at once. RunPending then runs what construction and the network
  // checks posted.
  Main = std::make_unique<TPlayerController>(D, View, Desktop, *Record,
                                             TStartup{std::move(Args), ExeFolder});
  View.Bind(Main.get());
  Main->StartNetworkChecks();
  D.RunPending();
}

int TControllerHome::Marker(int Row) const {
  const TPlaylistModel& List = Main->ListModel();
  // Needs Start first, since Main is dereferenced.
  return List.data(List.index(Row), TPlaylistModel::MarkerRole).toInt();
}

void TControllerHome::ChooseFiles(const std::vector<std::string>& Files) {
  // The dialog request must come first, so that filesChosen answers a question the controller
  // asked. An empty Files answers it as cancelled.
  Main->AddFilesFromDialog();
  QStringList List;
  for (const std::string& File : Files) List.append(QString::fromStdString(File));
  View.filesChosen(List);
}

}  // namespace vemro::test
