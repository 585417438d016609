// The audio library's calls: initialisation, configuration, streams, channels, effects,
// syncs. The table of streams and the output behind them are in StreamTable.

#include "audio/backend/FormatAddins.h"
#include "audio/backend/LibraryInternals.h"
#include "audio/backend/NetSource.h"
#include "audio/backend/Stream.h"
#include "audio/backend/StreamTable.h"
#include "base/Numbers.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vemro {
namespace audio {
namespace {

// Each thread has its own code, so one thread's failure never changes what another reads from
// BASS_ErrorGetCode.
thread_local int LastError = BASS_OK;

// Records the code and passes Result through, so a call ends in one return. The type of Result
// sets the return type: 0u keeps an HSTREAM unsigned.
template <typename T>
T Fail(int Code, T Result) {
  LastError = Code;
  return Result;
}

template <typename T>
T Succeed(T Result) {
  LastError = BASS_OK;
  return Result;
}

TStreamTable& Library() { return TStreamTable::Get(); }

std::string PathPart(const std::string& Url) { return Url.substr(0, Url.find_first_of("?#")); }

// Kinds whose patterns claim the name come first and alone; a name no kind claims
// (a radio URL, a file without extension) tries every kind in order. A decoder whose
// format no stream plays has not opened the file.
std::unique_ptr<IAudioDecoder> OpenDecoder(IByteSource& Source, const std::string& Name) {
  // Kinds is held locally so the pointers in Candidates stay valid through the loop.
  const std::vector<TDecoderKind> Kinds = AllDecoderKinds();
  std::vector<const TDecoderKind*> Candidates;
  for (const auto& Kind : Kinds)
    if (MatchesPatterns(Name, Kind.Patterns)) Candidates.push_back(&Kind);
  if (Candidates.empty())
    for (const auto& Kind : Kinds) Candidates.push_back(&Kind);
  for (const TDecoderKind* Kind : Candidates) {
    // Each try starts at byte 0, because a kind that said no may have read ahead. A source that
    // cannot go back to 0 ends the search with no decoder.
    if (Source.Seek(0, SEEK_SET) != 0) return nullptr;
    // Kinds with an Open function are called directly; add-in kinds have only Addin and go through
    // OpenAddinDecoder.
    auto Decoder = Kind->Open ? Kind->Open(Source) : OpenAddinDecoder(*Kind, Source);
    // A decoder that opened but reports, say, 500 Hz or 0 channels is destroyed here, and the next
    // kind gets its turn.
    if (Decoder && Decoder->Format().Playable()) return Decoder;
  }
  return nullptr;
}

HSTREAM CreateStream(std::unique_ptr<IByteSource> Source, const std::string& Name, DWORD Flags) {
  auto Decoder = OpenDecoder(*Source, Name);
  // On failure the source is released along with the unique_ptr.
  if (!Decoder) return Fail(BASS_ERROR_FILEFORM, 0u);
  // The table now owns the source and the decoder; every later call reaches them through Handle.
  const HSTREAM Handle = Library().AddStream(Flags, std::move(Source), std::move(Decoder));
  // On the opening thread, not the one that will start playback. A local file reads
  // without waiting; a download is left to its own thread.
  if (!(Flags & BASS_STREAM_DECODE)) Library().Find(Handle)->Prime();
  return Succeed(Handle);
}

// Waits for the pre-buffer: a percentage of the network buffer, whose length in
// bytes follows from the stream's byte rate (Content-Length over duration).
void PreBuffer(TNetSource& Source, const IAudioDecoder& Decoder) {
  // A setting above 100 is capped, so 150 waits for the whole buffer.
  const DWORD Percent = std::min<DWORD>(Library().FNetPrebuf, 100);
  if (Percent == 0) return;
  const TAudioFormat Format = Decoder.Format();
  // Example: Content-Length 4,000,000 bytes and Length 11,025,000 frames at 44100 Hz (250 s) give
  // 4,000,000 × 44100 / 11,025,000 = 16,000 bytes per second.
  double BytesPerSecond = 16000;  // 128 kbit/s when the rate cannot be told
  if (Source.ContentLength() > 0 && Decoder.Length() > 0)
    BytesPerSecond = static_cast<double>(Source.ContentLength()) * Format.Rate /
                     static_cast<double>(Decoder.Length());
  // With that rate, a 5000 ms buffer and a pre-buffer of 75, the wait is for 16,000 × 5 × 0.75 =
  // 60,000 bytes.
  const double Want = BytesPerSecond * Library().FNetBuffer / 1000.0 * Percent / 100.0;
  // When ClampToInteger yields no value, the wait is for 0 bytes. The wait is bounded by the
  // network timeout in ms.
  Source.WaitForBytes(ClampToInteger<int64_t>(Want, 0, INT64_MAX).value_or(0),
                      static_cast<int>(Library().FNetTimeout));
}

// The stream of a call, or nullptr with BASS_ERROR_HANDLE.
std::shared_ptr<TStream> Channel(DWORD Handle) {
  // Sets the error only on failure; on success the caller's Succeed resets it.
  auto Stream = Library().Find(Handle);
  if (!Stream) LastError = BASS_ERROR_HANDLE;
  return Stream;
}

}  // namespace

// Lets other parts of the library record an error for the calling thread.
void SetLastError(int Code) { LastError = Code; }

}  // namespace audio

using namespace audio;

// The version goes in the high word and 0x0100 in the low word: 0x02040100.
DWORD BASS_GetVersion() { return Succeed((BASSVERSION << 16) | 0x0100); }
int BASS_ErrorGetCode() { return LastError; }

// Only Device is used; Freq, Flags, Window and ClassId are ignored. Init returns 0 or an error
// code.
BOOL BASS_Init(int Device, DWORD, DWORD, void*, const void*) {
  const int Error = Library().Init(Device);
  return Error ? Fail(Error, 0) : Succeed(1);
}

BOOL BASS_Free() {
  const int Error = Library().Free();
  return Error ? Fail(Error, 0) : Succeed(1);
}

// BASS_Start and BASS_Stop both go through SetRunning; BASS_ChannelPlay fails with
// BASS_ERROR_START while output is not running.
BOOL BASS_Start() {
  const int Error = Library().SetRunning(true);
  return Error ? Fail(Error, 0) : Succeed(1);
}

BOOL BASS_Stop() {
  const int Error = Library().SetRunning(false);
  return Error ? Fail(Error, 0) : Succeed(1);
}

// Values are stored as given, with no range check; PreBuffer later caps the pre-buffer percentage
// at 100.
BOOL BASS_SetConfig(DWORD Option, DWORD Value) {
  auto& L = Library();
  switch (Option) {
    case BASS_CONFIG_NET_TIMEOUT: L.FNetTimeout = Value; break;
    case BASS_CONFIG_NET_BUFFER: L.FNetBuffer = Value; break;
    case BASS_CONFIG_NET_PREBUF: L.FNetPrebuf = Value; break;
    case BASS_CONFIG_NET_PLAYLIST: L.FNetPlaylist = Value; break;
    default: return Fail(BASS_ERROR_ILLTYPE, 0);
  }
  return Succeed(1);
}

DWORD BASS_GetConfig(DWORD Option) {
  auto& L = Library();
  switch (Option) {
    case BASS_CONFIG_NET_TIMEOUT: return Succeed(L.FNetTimeout.load());
    case BASS_CONFIG_NET_BUFFER: return Succeed(L.FNetBuffer.load());
    case BASS_CONFIG_NET_PREBUF: return Succeed(L.FNetPrebuf.load());
    case BASS_CONFIG_NET_PLAYLIST: return Succeed(L.FNetPlaylist.load());
    // DWORD(-1) is the failure value, since 0 could be a real setting.
    default: return Fail(BASS_ERROR_ILLTYPE, DWORD(-1));
  }
}

HSTREAM BASS_StreamCreateFile(BOOL Mem, const void* File, QWORD Offset, QWORD Length, DWORD Flags) {
  if (!Library().Initialised()) return Fail(BASS_ERROR_INIT, 0u);
  if (!File) return Fail(BASS_ERROR_ILLPARAM, 0u);
  // Offset is added to the memory pointer. The empty name matches no pattern, so every kind is
  // tried.
  if (Mem) {
    if (Length == 0) return Fail(BASS_ERROR_ILLPARAM, 0u);
    return CreateStream(
        OpenMemorySource(static_cast<const char*>(File) + Offset, static_cast<int64_t>(Length)), "",
        Flags);
  }
  // A path is always opened as a whole file, with no Offset or Length.
  if (Offset != 0 || Length != 0) return Fail(BASS_ERROR_ILLPARAM, 0u);
  const std::string Name = static_cast<const char*>(File);
  auto Source = OpenFileSource(Name);
  // OpenFileSource refuses a missing path or anything that is not a regular file.
  if (!Source) return Fail(BASS_ERROR_FILEOPEN, 0u);
  // The path goes along as the name, so its extension chooses the first kinds to try.
  return CreateStream(std::move(Source), Name, Flags);
}

HSTREAM BASS_StreamCreateURL(const char* Url, DWORD Offset, DWORD Flags, DOWNLOADPROC Proc,
                             void* User) {
  if (!Library().Initialised()) return Fail(BASS_ERROR_INIT, 0u);
  // Only an Offset of 0 is accepted.
  if (!Url || !*Url || Offset != 0) return Fail(BASS_ERROR_ILLPARAM, 0u);
  const std::string Text = Url;
  // Text without a scheme is refused as a file that could not be opened, before any connection is
  // tried.
  if (Text.find("://") == std::string::npos) return Fail(BASS_ERROR_FILEOPEN, 0u);
  int Error = BASS_OK;
  const TNetOptions Options = Library().NetOptions();
  auto Source = TNetSource::Open(Text, Options, Proc, User, Error);
  if (!Source) return Fail(Error, 0u);
  // Reads are bounded by the network timeout only while the decoders probe the data; once a
  // decoder accepts it, the limit is reset with -1 before the pre-buffer wait.
  Source->SetReadTimeout(Options.TimeoutMs);
  auto Decoder = OpenDecoder(*Source, PathPart(Text));
  if (!Decoder) return Fail(BASS_ERROR_FILEFORM, 0u);
  Source->SetReadTimeout(-1);
  PreBuffer(*Source, *Decoder);
  // If the open cannot finish, it fails with BASS_ERROR_ENDED, the code the header gives for
  // cancelled URL opens.
  if (!Source->FinishOpening()) return Fail(BASS_ERROR_ENDED, 0u);
  // There is no Prime here, unlike CreateStream: the download's own thread supplies the data.
  return Succeed(Library().AddStream(Flags, std::move(Source), std::move(Decoder)));
}

void BASS_StreamCancelURLOpens() { TNetSource::CancelOpens(); }

void BASS_StreamSetURLCancel(const std::atomic<bool>* Cancel) { TNetSource::SetCancelFlag(Cancel); }

QWORD BASS_StreamGetFilePosition(HSTREAM Handle, DWORD Mode) {
  auto Stream = Channel(Handle);
  if (!Stream) return QWORD(-1);
  IByteSource& Source = Stream->Source();
  // Only network sources report download progress and Content-Length; every other source answers
  // both modes with its Size.
  const auto* Net = dynamic_cast<const TNetSource*>(&Source);
  switch (Mode) {
    case BASS_FILEPOS_CURRENT: return Succeed(static_cast<QWORD>(Source.Tell()));
    case BASS_FILEPOS_DOWNLOAD:
      return Succeed(static_cast<QWORD>(Net ? Net->Downloaded() : Source.Size()));
    case BASS_FILEPOS_END:
      return Succeed(static_cast<QWORD>(Net ? Net->ContentLength() : Source.Size()));
    default: return Fail(BASS_ERROR_ILLPARAM, QWORD(-1));
  }
}

BOOL BASS_StreamFree(HSTREAM Handle) {
  // FreeStream is false for 0 and for handles already freed.
  return Library().FreeStream(Handle) ? Succeed(1) : Fail(BASS_ERROR_HANDLE, 0);
}

QWORD BASS_ChannelGetLength(DWORD Handle, DWORD Mode) {
  auto Stream = Channel(Handle);
  if (!Stream) return QWORD(-1);
  if (Mode != BASS_POS_BYTE) return Fail(BASS_ERROR_ILLPARAM, QWORD(-1));
  const int64_t Bytes = Stream->LengthBytes();
  // A negative length, as for an endless network stream, is reported as not available.
  return Bytes < 0 ? Fail(BASS_ERROR_NOTAVAIL, QWORD(-1)) : Succeed(static_cast<QWORD>(Bytes));
}

double BASS_ChannelBytes2Seconds(DWORD Handle, QWORD Pos) {
  auto Stream = Channel(Handle);
  if (!Stream) return -1;
  const TAudioFormat F = Stream->Format();
  // The integer division drops a partial frame: for 16-bit stereo at 44100 Hz, 176,402 bytes
  // become 44,100 frames, or 1.0 s.
  return Succeed(static_cast<double>(Pos / static_cast<QWORD>(Stream->BytesPerFrame())) / F.Rate);
}

QWORD BASS_ChannelSeconds2Bytes(DWORD Handle, double Pos) {
  auto Stream = Channel(Handle);
  if (!Stream) return QWORD(-1);
  // Written as !(Pos >= 0) so that NaN is refused as well.
  if (!(Pos >= 0)) return Fail(BASS_ERROR_ILLPARAM, QWORD(-1));
  // The small margin keeps a frame count that went through a float on its frame.
  const auto Frames = ToInteger<int64_t>(std::floor(Pos * Stream->Format().Rate + 1e-6), 0,
                                         INT64_MAX / Stream->BytesPerFrame());
  if (!Frames) return Fail(BASS_ERROR_ILLPARAM, QWORD(-1));
  return Succeed(static_cast<QWORD>(*Frames * Stream->BytesPerFrame()));
}

QWORD BASS_ChannelGetPosition(DWORD Handle, DWORD Mode) {
  auto Stream = Channel(Handle);
  if (!Stream) return QWORD(-1);
  if (Mode != BASS_POS_BYTE) return Fail(BASS_ERROR_ILLPARAM, QWORD(-1));
  // The output's frames not yet heard are passed in so PositionBytes can take them into account.
  return Succeed(static_cast<QWORD>(Stream->PositionBytes(Library().UnheardFrames())));
}

BOOL BASS_ChannelSetPosition(DWORD Handle, QWORD Pos, DWORD Mode) {
  auto Stream = Channel(Handle);
  if (!Stream) return 0;
  if (Mode != BASS_POS_BYTE) return Fail(BASS_ERROR_ILLPARAM, 0);
  // Positions above INT64_MAX cannot be held in the stream's signed position.
  if (Pos > static_cast<QWORD>(INT64_MAX)) return Fail(BASS_ERROR_POSITION, 0);
  if (!Stream->SetPositionBytes(static_cast<int64_t>(Pos))) return Fail(BASS_ERROR_POSITION, 0);
  // The output is flushed only after the stream has moved; a refused seek leaves queued sound
  // alone.
  Library().FlushOutput();
  return Succeed(1);
}

BOOL BASS_ChannelPlay(DWORD Handle, BOOL Restart) {
  auto Stream = Channel(Handle);
  if (!Stream) return 0;
  // The checks run in order: decoding channels never play, then the device must allow playing
  // (BASS_ERROR_NOPLAY), then output must be running (BASS_ERROR_START).
  if (Stream->IsDecodeChannel()) return Fail(BASS_ERROR_DECODE, 0);
  if (!Library().CanPlay()) return Fail(BASS_ERROR_NOPLAY, 0);
  if (!Library().OutputRunning()) return Fail(BASS_ERROR_START, 0);
  Stream->Play(Restart != 0);
  // If the output cannot be brought up, the stream is stopped again rather than left marked as
  // playing.
  if (!Library().UpdateOutput()) {
    Stream->Stop();
    return Fail(BASS_ERROR_DRIVER, 0);
  }
  return Succeed(1);
}

BOOL BASS_ChannelPause(DWORD Handle) {
  auto Stream = Channel(Handle);
  if (!Stream) return 0;
  // Only a stopped channel is refused, so pausing a paused channel succeeds again.
  if (Stream->Activity() == BASS_ACTIVE_STOPPED) return Fail(BASS_ERROR_NOPLAY, 0);
  Stream->Pause();
  Library().UpdateOutput();
  return Succeed(1);
}

BOOL BASS_ChannelStop(DWORD Handle) {
  auto Stream = Channel(Handle);
  if (!Stream) return 0;
  // Back to what was heard first, so that playing on goes on from there.
  Library().RewriteBuffered();
  Stream->Stop();
  Library().UpdateOutput();
  return Succeed(1);
}

DWORD BASS_ChannelIsActive(DWORD Handle) {
  auto Stream = Channel(Handle);
  // An unknown handle reads as stopped, with BASS_ERROR_HANDLE left by Channel.
  return Stream ? Succeed(Stream->Activity()) : BASS_ACTIVE_STOPPED;
}

BOOL BASS_ChannelSetAttribute(DWORD Handle, DWORD Attrib, float Value) {
  auto Stream = Channel(Handle);
  if (!Stream) return 0;
  if (Attrib != BASS_ATTRIB_VOL) return Fail(BASS_ERROR_ILLTYPE, 0);
  // Negative values and NaN are refused; values above 1 are clamped to 1.0.
  if (!(Value >= 0)) return Fail(BASS_ERROR_ILLPARAM, 0);
  Stream->SetVolume(std::min(Value, 1.0f));
  Library().RewriteBuffered();
  return Succeed(1);
}

BOOL BASS_ChannelGetAttribute(DWORD Handle, DWORD Attrib, float* Value) {
  auto Stream = Channel(Handle);
  if (!Stream) return 0;
  // A null Value is reported as BASS_ERROR_ILLTYPE.
  if (Attrib != BASS_ATTRIB_VOL || !Value) return Fail(BASS_ERROR_ILLTYPE, 0);
  *Value = Stream->Volume();
  return Succeed(1);
}

// Param is ignored and only end syncs are accepted. If AddSync gives 0, the call is reported as a
// bad handle.
HSYNC BASS_ChannelSetSync(DWORD Handle, DWORD Type, QWORD, SYNCPROC Proc, void* User) {
  if (!Channel(Handle)) return 0;
  if (Type != BASS_SYNC_END) return Fail(BASS_ERROR_ILLTYPE, 0u);
  if (!Proc) return Fail(BASS_ERROR_ILLPARAM, 0u);
  const HSYNC Sync = Library().AddSync(Handle, Proc, User);
  return Sync ? Succeed(Sync) : Fail(BASS_ERROR_HANDLE, 0u);
}

DWORD BASS_ChannelGetData(DWORD Handle, void* Buffer, DWORD Length) {
  auto Stream = Channel(Handle);
  if (!Stream) return DWORD(-1);
  if (!Buffer) return Fail(BASS_ERROR_ILLPARAM, DWORD(-1));
  if (!Stream->IsDecodeChannel()) {
    // Capped at 8192 and rounded down to whole 4-byte stereo frames: 10,000 becomes 8192, and
    // 4,099 becomes 4,096.
    Length = std::min<DWORD>(Length, 8192) & ~3u;
    Stream->RecentOutput(static_cast<int16_t*>(Buffer), Length);
    return Succeed(Length);
  }
  // Each thread keeps one buffer, which grows as needed and is reused on its later calls.
  thread_local std::vector<float> Frames;
  const bool Float = Stream->Flags() & BASS_SAMPLE_FLOAT;
  // The pulled sound is two channels: 8 bytes per frame as floats, 4 bytes as 16-bit. Length 1000
  // in 16-bit asks for 250 frames, or 500 floats.
  const size_t FrameBytes = Float ? 8 : 4;
  Frames.resize(Length / FrameBytes * 2);
  const int64_t Got = Stream->Pull(Frames.data(), static_cast<int64_t>(Length / FrameBytes));
  // Nothing pulled with room for a whole frame means the channel has ended. A Length smaller than
  // one frame returns 0 instead.
  if (Got == 0 && Length >= FrameBytes) return Fail(BASS_ERROR_ENDED, DWORD(-1));
  if (Float) {
    std::memcpy(Buffer, Frames.data(), static_cast<size_t>(Got) * FrameBytes);
    return Succeed(static_cast<DWORD>(Got * 8));
  }
  // Converts Got × 2 floats into 16-bit samples in the caller's buffer.
  ToSamples16(Frames.data(), static_cast<int16_t*>(Buffer), static_cast<size_t>(Got) * 2);
  return Succeed(static_cast<DWORD>(Got * 4));
}

HFX BASS_ChannelSetFX(DWORD Handle, DWORD Type, int Priority) {
  if (!Channel(Handle)) return 0;
  if (Type != BASS_FX_DX8_PARAMEQ) return Fail(BASS_ERROR_ILLTYPE, 0u);
  // If AddFx gives 0, the call is reported as a bad handle.
  const HFX Fx = Library().AddFx(Handle, Priority);
  return Fx ? Succeed(Fx) : Fail(BASS_ERROR_HANDLE, 0u);
}

BOOL BASS_ChannelRemoveFX(DWORD Handle, HFX Fx) {
  auto Stream = Channel(Handle);
  if (!Stream) return 0;
  if (!Stream->RemoveFx(Fx)) return Fail(BASS_ERROR_HANDLE, 0);
  // Removed from the stream first, then from the library, so FindByFx no longer finds the handle.
  Library().ForgetFx(Fx);
  return Succeed(1);
}

BOOL BASS_FXSetParameters(HFX Handle, const void* Params) {
  // An effect handle is found through the library, with no channel handle needed.
  auto Stream = Library().FindByFx(Handle);
  if (!Stream) return Fail(BASS_ERROR_HANDLE, 0);
  if (!Params) return Fail(BASS_ERROR_ILLPARAM, 0);
  BASS_DX8_PARAMEQ Eq;
  // Copying into a local lets Params point at any alignment.
  std::memcpy(&Eq, Params, sizeof Eq);
  // The centre must also lie below half OutputRate. Centre 1000, bandwidth 12 and gain -6 pass; a
  // centre of 50 or a gain of 20 fails.
  const bool Valid = Eq.fCenter >= 80 && Eq.fCenter <= 16000 && Eq.fCenter < OutputRate / 2.0f &&
                     Eq.fBandwidth >= 1 && Eq.fBandwidth <= 36 && Eq.fGain >= -15 && Eq.fGain <= 15;
  if (!Valid) return Fail(BASS_ERROR_ILLPARAM, 0);
  if (!Stream->SetFx(Handle, Eq)) return Fail(BASS_ERROR_HANDLE, 0);
  // Equalizer changes go through RewriteBuffered too, as volume changes do.
  Library().RewriteBuffered();
  return Succeed(1);
}

BOOL BASS_FXGetParameters(HFX Handle, void* Params) {
  auto Stream = Library().FindByFx(Handle);
  if (!Stream) return Fail(BASS_ERROR_HANDLE, 0);
  if (!Params) return Fail(BASS_ERROR_ILLPARAM, 0);
  BASS_DX8_PARAMEQ Eq;
  if (!Stream->GetFx(Handle, Eq)) return Fail(BASS_ERROR_HANDLE, 0);
  // Writes exactly sizeof(BASS_DX8_PARAMEQ) bytes to the caller's record.
  std::memcpy(Params, &Eq, sizeof Eq);
  return Succeed(1);
}

}  // namespace vemro
