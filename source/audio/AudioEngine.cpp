/*
 * Plays songs through the BASS library and reports their progress. Play hands the source to a
 * worker thread, which tries it as a file and then as a URL. The result is posted back through the
 * dispatcher to OpenFinished, which sets up the equalizer, volume and end sync and starts
 * playback. At most one open is in flight in FOpener; a Play during it cancels that open and waits
 * in FNextSource. A 50 ms timer, on only while an open runs or the state is not Stopped, feeds
 * OnTick with position, length and wave data. ChangeState is the path that also updates the timer
 * and notifies, while SetState only stores.
 */
#include "audio/AudioEngine.h"

#include "audio/backend/StreamTable.h"
#include "base/Log.h"
#include "base/Numbers.h"

#include <glob.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <utility>

namespace vemro {

namespace {

constexpr const char* BaseFileFilter =
    "所有音乐|*.mp1;*.mp2;*.mp3;*.wav;*.ogg;*.mod;*.s3m;*.it;*.umx;*.mo3;*.mtm;*.xm;*.aif";
constexpr int32_t EqPriority = 1;
constexpr float EqBandwidth = 5.0f;

// Seconds to whole milliseconds in 32-bit float, truncated; errors and negatives give 0.
int32_t SecondsToMs(double Seconds) {
  const float Ms = static_cast<float>(Seconds) * 1000.0f;
  // For 1.5 seconds this gives 1500.
  return ClampToInteger<int32_t>(Ms, 0, std::numeric_limits<int32_t>::max()).value_or(0);
}

// Once a run, however many songs fail to reach a device.
void SayNoAudioDevice() {
  static std::atomic_flag Said;
  // test_and_set returns the earlier value, so only the first call logs.
  if (Said.test_and_set()) return;
  LogError(
      "no audio device could be opened: songs will not sound. Check that a sound card or "
      "a sound server (PulseAudio, PipeWire) is there and that this user may use it (the "
      "audio group), and SDL_AUDIODRIVER if it is set; --verbose shows the sound "
      "library's own messages");
}

}  // namespace

// This is shared between the worker and the posted completion. StopRequested is set by CancelOpen
// and polled by BASS through the URL cancel flag.
struct TAudioEngine::TOpener {
  std::string Source;
  std::atomic<bool> StopRequested{false};
  HSTREAM Stream = 0;
  int64_t DownloadTotal = 0;  // of a network song; 0 for an endless stream
  int32_t Error = 0;
  std::thread Thread;
};

TAudioEngine::TAudioEngine(IDispatcher& Dispatcher, const std::string& AppFolder)
    : FDispatcher(Dispatcher) {
  // The high word of the loaded library's version must equal the header's. Otherwise nothing is
  // initialized and FLibraryReady stays false, so the destructor skips BASS_Free.
  if ((BASS_GetVersion() >> 16) != BASSVERSION) {
    FStartupError = -1;
    ReportError(TEngineState::Ended, -1);
  } else if (!BASS_Init(-1, 44100, 0, nullptr, nullptr)) {
    FStartupError = -2;
    SayNoAudioDevice();
    ReportError(State(), -2);
  } else {
    FLibraryReady = true;
    FFileFilter = BaseFileFilter;
    LoadPlugins(AppFolder);
    // Playlist URLs are followed, no prebuffering is waited for, and a connection times out after
    // 2000 ms.
    BASS_SetConfig(BASS_CONFIG_NET_PLAYLIST, 1);
    BASS_SetConfig(BASS_CONFIG_NET_PREBUF, 0);
    BASS_SetConfig(BASS_CONFIG_NET_TIMEOUT, 2000);
    BASS_Start();
  }
  // The timer exists even after a failed start.
  FTimer = FDispatcher.CreateTimer();
  FTimer->SetInterval(50);
  FTimer->SetHandler([this] { TimerTick(); });
}

TAudioEngine::~TAudioEngine() {
  // The timer goes first, so no tick runs during teardown.
  FTimer.reset();
  if (FOpener) {
    CancelOpen();
    FOpener->Thread.join();
    // An open that completed but whose completion has not run yet.
    BASS_StreamFree(FOpener->Stream);
    // Zeroing makes the completion still queued, which finds Alive expired and frees
    // Opener->Stream, free 0 rather than this stream again.
    FOpener->Stream = 0;
  }
  Stop();
  BASS_StreamFree(FHandle);
  if (FLibraryReady) {
    BASS_PluginFree(FLastPlugin);
    BASS_Stop();
    BASS_Free();
  }
}

void TAudioEngine::ConnectOutputEarly() { audio::TStreamTable::Get().ConnectEarly(); }

std::string TAudioEngine::FixedFileFilter() {
  return "mp1/mp2/mp3/wav/ogg/mod/s3m/it/umx/mo3/mtm/"
         "xm|*.mp1;*.mp2;*.mp3;*.wav;*.ogg;*.mod;*.s3m;*.it;*.umx;*.mo3;"
         "*.mtm;*.xm|Streams (mp1/mp2/mp3/wav/ogg)|*.mp1;*.mp2;*.mp3;*.wav;*.ogg|Trackers "
         "(mod/s3m/it/umx/mo3/mtm/xm)|*.mod;*.s3m;*.it;*.umx;*.mo3;*.mtm;*.xm";
}

void TAudioEngine::LoadPlugins(const std::string& AppFolder) {
  glob_t Found{};
  if (glob((AppFolder + "b_*.so").c_str(), 0, nullptr, &Found) == 0) {
    for (size_t I = 0; I < Found.gl_pathc; ++I) {
      FLastPlugin = BASS_PluginLoad(Found.gl_pathv[I], 0);
      if (!FLastPlugin)
        LogWarning(std::string("format add-in refused: ") + Found.gl_pathv[I] + " (error " +
                   std::to_string(BASS_ErrorGetCode()) + ")");
      const BASS_PLUGININFO* Info = FLastPlugin ? BASS_PluginGetInfo(FLastPlugin) : nullptr;
      // A refused add-in leaves Info null and adds no extensions. A loaded one appends its
      // patterns, such as ";*.flac".
      for (DWORD F = 0; Info && F < Info->formatc; ++F)
        FFileFilter += std::string(";") + Info->formats[F].exts;
    }
  }
  globfree(&Found);
}

void TAudioEngine::Play(const std::string& Source) {
  if (FOpener) {
    // The open in flight gives way; this source opens as soon as it has ended.
    CancelOpen();
    FNextSource = Source;
    return;
  }
  FSource = Source;
  // The previous stream is freed before the new open, so nothing plays while it runs.
  BASS_StreamFree(FHandle);
  auto Opener = std::make_shared<TOpener>();
  Opener->Source = FSource;
  FOpener = Opener;
  UpdateTimer();
  // The thread holds the shared Opener, so it outlives FOpener.reset(). Alive expires with
  // FLifetime, telling the posted completion whether the engine still exists.
  Opener->Thread = std::thread([this, Opener, Alive = std::weak_ptr<int>(FLifetime)] {
    RunOpener(*Opener);
    FDispatcher.Post([this, Opener, Alive] {
      if (Alive.expired()) {
        BASS_StreamFree(Opener->Stream);
        return;
      }
      OpenFinished(Opener);
    });
  });
}

void TAudioEngine::CancelOpen() {
  FOpener->StopRequested = true;
  BASS_StreamCancelURLOpens();
}

void TAudioEngine::RunOpener(TOpener& Opener) {
  // This runs on the worker thread, and Connecting is reported from there.
  HSTREAM Stream = BASS_StreamCreateFile(false, Opener.Source.c_str(), 0, 0, 0);
  if (!Stream && !Opener.StopRequested) {
    SetState(TEngineState::Connecting);
    if (OnStateChange) OnStateChange(TEngineState::Connecting);
    // The flag is set only around the URL create, so CancelOpen stops this open alone.
    BASS_StreamSetURLCancel(&Opener.StopRequested);
    Stream = BASS_StreamCreateURL(Opener.Source.c_str(), 0, 0, &TAudioEngine::DownloadProc, this);
    BASS_StreamSetURLCancel(nullptr);
    if (Stream)
      Opener.DownloadTotal = std::max<int64_t>(
          0, static_cast<int64_t>(BASS_StreamGetFilePosition(Stream, BASS_FILEPOS_END)));
    else Opener.Error = BASS_ErrorGetCode();
  }
  if (Opener.StopRequested) {
    BASS_StreamFree(Stream);
    Stream = 0;
    // A cancelled open reports no error code.
    Opener.Error = 0;  // discarded, not failed
  }
  Opener.Stream = Stream;
}

void TAudioEngine::OpenFinished(const std::shared_ptr<TOpener>& Opener) {
  // The worker has already posted this, so the join only waits for its return.
  Opener->Thread.join();
  // Cleared before the events, so that a handler may start the next open.
  FOpener.reset();
  if (FNextSource) {
    BASS_StreamFree(Opener->Stream);
    // FOpener is empty by now, so Play starts a new open instead of queuing again.
    Play(*std::exchange(FNextSource, std::nullopt));
    return;
  }
  FHandle = Opener->Stream;
  // FDownloadTotal is zeroed on failure, so it never holds a stale total.
  FDownloadTotal = FHandle ? Opener->DownloadTotal : 0;
  if (!FHandle) {
    SetState(TEngineState::OpenFailed);
    UpdateTimer();
    ReportError(TEngineState::OpenFailed, Opener->Error);
    return;
  }
  const QWORD Length = BASS_ChannelGetLength(FHandle, BASS_POS_BYTE);
  // An unknown length is stored as 0, and GetLength then reports 0.
  FLengthBytes = Length == QWORD(-1) ? 0 : static_cast<int64_t>(Length);
  // Effects belong to a channel, so each new stream gets new equalizer bands, and the stored gains
  // are applied to them.
  CreateEqualizer();
  ApplyEqualizer();
  // The volume 0..100 maps to 0..1, so 65 gives 0.65.
  BASS_ChannelSetAttribute(FHandle, BASS_ATTRIB_VOL, FVolume / 100.0f);
  // The sync goes in before playback starts, so that no end can slip past it.
  BASS_ChannelSetSync(FHandle, BASS_SYNC_END, 0, &TAudioEngine::EndSync, this);
  PlayChannel();
  ChangeState(TEngineState::Playing);
}

void TAudioEngine::Pause() {
  BASS_ChannelPause(FHandle);
  ChangeState(TEngineState::Paused);
}

void TAudioEngine::Resume() {
  PlayChannel();
  ChangeState(TEngineState::Playing);
}

void TAudioEngine::PlayChannel() {
  if (!BASS_ChannelPlay(FHandle, false) && BASS_ErrorGetCode() == BASS_ERROR_DRIVER)
    SayNoAudioDevice();
}

void TAudioEngine::Stop() {
  FNextSource.reset();
  if (FOpener) CancelOpen();
  BASS_ChannelStop(FHandle);
  ChangeState(TEngineState::Stopped);
}

int32_t TAudioEngine::GetPosition() const {
  const QWORD Bytes = BASS_ChannelGetPosition(FHandle, BASS_POS_BYTE);
  if (Bytes == QWORD(-1)) return 0;
  return SecondsToMs(BASS_ChannelBytes2Seconds(FHandle, Bytes));
}

void TAudioEngine::SetPosition(int32_t Ms) {
  // 90000 ms is asked for as 90.0 s. An unconvertible value leaves the position unchanged.
  const QWORD Bytes = BASS_ChannelSeconds2Bytes(FHandle, static_cast<float>(Ms) / 1000.0f);
  if (Bytes != QWORD(-1)) BASS_ChannelSetPosition(FHandle, Bytes, BASS_POS_BYTE);
}

int32_t TAudioEngine::GetLength() const {
  if (FLengthBytes <= 0) return 0;
  return SecondsToMs(BASS_ChannelBytes2Seconds(FHandle, static_cast<QWORD>(FLengthBytes)));
}

void TAudioEngine::SetVolume(float Value) {
  FVolume = Value;
  BASS_ChannelSetAttribute(FHandle, BASS_ATTRIB_VOL, FVolume / 100.0f);
}

void TAudioEngine::CreateEqualizer() {
  for (size_t I = 0; I < FEqHandles.size(); ++I) {
    FEqHandles[I] = BASS_ChannelSetFX(FHandle, BASS_FX_DX8_PARAMEQ, EqPriority);
    // Each band starts at gain 0, centred on FEqCenters[I], with bandwidth 5.
    const BASS_DX8_PARAMEQ Params{static_cast<float>(FEqCenters[I]), EqBandwidth, 0.0f};
    BASS_FXSetParameters(FEqHandles[I], &Params);
  }
}

void TAudioEngine::ApplyEqualizer() { SetEqualizer(FEqGains); }

void TAudioEngine::SetEqualizer(const TEqGains& Gains) {
  FEqGains = Gains;
  for (size_t I = 0; I < FEqHandles.size(); ++I) {
    BASS_DX8_PARAMEQ Params{};
    // The band's current parameters are read back, so its centre and bandwidth stay and only the
    // gain changes.
    BASS_FXGetParameters(FEqHandles[I], &Params);
    Params.fGain = static_cast<float>(Gains[I]);
    BASS_FXSetParameters(FEqHandles[I], &Params);
  }
}

void TAudioEngine::ResetEqualizer() { SetEqualizer(TEqGains{}); }

void TAudioEngine::ReadTags(const std::string& FileName, TTags& Tags) {
  Tags = TTags{};
  // A decoding stream never reaches the output, so the playing one is undisturbed.
  const HSTREAM Stream = BASS_StreamCreateFile(false, FileName.c_str(), 0, 0, BASS_STREAM_DECODE);
  if (!Stream) return;
  const QWORD Bytes = BASS_ChannelGetLength(Stream, BASS_POS_BYTE);
  // 180 s of sound gives 180 / 86400, about 0.00208.
  const float Days = Bytes == QWORD(-1)
                         ? 0.0f
                         : static_cast<float>(BASS_ChannelBytes2Seconds(Stream, Bytes)) / 86400.0f;
  // A negative or non-finite length becomes 0.
  Tags.Length = std::isfinite(Days) && Days >= 0 ? Days : 0.0;  // 0: unknown
  Tags.Title = TAGS_Read(Stream, "%TITL");
  Tags.Artist = TAGS_Read(Stream, "%ARTI");
  Tags.Album = TAGS_Read(Stream, "%ALBM");
  BASS_StreamFree(Stream);
}

void TAudioEngine::TimerTick() {
  const TEngineState Now = State();
  // Nothing is read or reported without a handler or while stopped.
  if (!OnTick || Now == TEngineState::Stopped) return;
  const int32_t PositionMs = GetPosition();
  FillWaveData(Now == TEngineState::Playing && FWaveWanted);
  OnTick(Now, GetLength(), PositionMs, FAuxData, FWaveData);
}

// Only the first 2048 bytes ever change; the rest stays zero from the start.
void TAudioEngine::FillWaveData(bool Sound) {
  constexpr DWORD kWaveBytes = 2048;
  auto* Bytes = reinterpret_cast<char*>(FWaveData.data());
  // Wave bytes are fetched only while playing with FWaveWanted. Otherwise Got is 0 and the whole
  // block is zeroed.
  const DWORD Got = Sound ? BASS_ChannelGetData(FHandle, Bytes, kWaveBytes) : 0;
  const DWORD Kept = Got == DWORD(-1) ? 0 : std::min(Got, kWaveBytes);
  // If 1024 bytes come back, bytes 1024..2047 are cleared. An error (-1) clears all 2048.
  std::fill(Bytes + Kept, Bytes + kWaveBytes, char{0});
}

void TAudioEngine::SetState(TEngineState State) { FState = State; }

void TAudioEngine::ChangeState(TEngineState State) {
  SetState(State);
  UpdateTimer();
  if (OnStateChange) OnStateChange(State);
}

// The tick has nothing to do while stopped, so the timer does not wake the UI thread
// then. Every way out of the stopped state starts on the UI thread (Play, Resume, an
// open's completion), and only Stop leads back into it.
void TAudioEngine::UpdateTimer() {
  // Ended and OpenFailed keep the timer running, because neither is Stopped.
  if (FTimer) FTimer->SetEnabled(FOpener || State() != TEngineState::Stopped);
}

void TAudioEngine::ReportError(TEngineState Code, int32_t Detail) {
  if (OnError) OnError(Code, Detail);
}

void TAudioEngine::EndSync(HSYNC, DWORD, DWORD, void* User) {
  auto& Engine = *static_cast<TAudioEngine*>(User);
  // Only SetState is used, so the timer and OnStateChange are left untouched. OnTrackEnd receives
  // Ended.
  Engine.SetState(TEngineState::Ended);
  if (Engine.OnTrackEnd) Engine.OnTrackEnd(TEngineState::Ended);
}

void TAudioEngine::DownloadProc(const void* Buffer, DWORD Length, void* User) {
  auto& Engine = *static_cast<TAudioEngine*>(User);
  try {
    // Exceptions are caught here, so none leaves this callback into the library.
    if (Engine.OnDownload) Engine.OnDownload(Buffer, Length, nullptr);
  } catch (...) {
    // The download goes on whatever the handler met.
    LogDebug("a download block's handler failed");
  }
}

}  // namespace vemro
