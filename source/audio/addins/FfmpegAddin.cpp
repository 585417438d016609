// b_ffmpeg.so: FLAC, Opus and MPEG-4 audio (AAC, ALAC) through FFmpeg's libraries.

#include "abi/AudioAddin.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Size of the buffer FFmpeg reads through. After the open FFmpeg owns it and may replace it, which
// is why the destructor frees FIo->buffer.
constexpr int IoBufferBytes = 64 * 1024;

// Open checks both after FFmpeg has probed the bytes, so a file is accepted only when its probed
// container and codec fit its entry.
struct TFormatRule {
  const char* Containers;  // FFmpeg demuxer names it accepts (any of them, ","-separated)
  AVCodecID Codec;         // AV_CODEC_ID_NONE: any audio codec
};

class TDecoder {
public:
  // Frees whatever Open got to. With custom I/O, closing the input leaves FIo and its buffer to be
  // freed here.
  ~TDecoder() {
    av_frame_free(&FFrame);
    av_packet_free(&FPacket);
    swr_free(&FResampler);
    avcodec_free_context(&FCodec);
    if (FFormat) avformat_close_input(&FFormat);
    if (FIo) {
      av_freep(&FIo->buffer);
      avio_context_free(&FIo);
    }
  }

  // Out gets the decoder's rate and channel count; Read delivers that layout as interleaved 32-bit
  // floats. On false the caller deletes the decoder, and the destructor frees what was allocated
  // so far.
  bool Open(const VemroByteSource& Source, const TFormatRule& Rule, VemroAudioFormat& Out) {
    FSource = Source;
    auto* Buffer = static_cast<unsigned char*>(av_malloc(IoBufferBytes));
    FIo = avio_alloc_context(Buffer, IoBufferBytes, 0, this, &TDecoder::ReadPacket, nullptr,
                             &TDecoder::SeekIo);
    if (!FIo) return false;
    // Streaming sources are marked unseekable, so probing and seeking do not jump around in them.
    if (FSource.Streaming) FIo->seekable = 0;
    FFormat = avformat_alloc_context();
    FFormat->pb = FIo;
    FFormat->flags |= AVFMT_FLAG_CUSTOM_IO;
    // The bytes are reached only through FIo, and no file name or forced format is given, so
    // FFmpeg probes the content.
    if (avformat_open_input(&FFormat, nullptr, nullptr, nullptr) < 0) {
      FFormat = nullptr;  // freed by the failed open
      return false;
    }
    // The demuxer is checked before the costlier stream probing.
    if (!ContainerAllowed(Rule.Containers) || avformat_find_stream_info(FFormat, nullptr) < 0)
      return false;
    FStream = av_find_best_stream(FFormat, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (FStream < 0) return false;
    const AVCodecParameters* Params = FFormat->streams[FStream]->codecpar;
    if (Rule.Codec != AV_CODEC_ID_NONE && Params->codec_id != Rule.Codec) return false;
    const AVCodec* Codec = avcodec_find_decoder(Params->codec_id);
    if (!Codec) return false;
    FCodec = avcodec_alloc_context3(Codec);
    if (!FCodec || avcodec_parameters_to_context(FCodec, Params) < 0 ||
        avcodec_open2(FCodec, Codec, nullptr) < 0)
      return false;
    FChannels = FCodec->ch_layout.nb_channels;
    FRate = FCodec->sample_rate;
    FInFormat = FCodec->sample_fmt;
    if (FChannels <= 0 || FRate <= 0) return false;
    // Only the sample format changes, while layout and rate stay: planar or integer samples become
    // interleaved floats.
    if (swr_alloc_set_opts2(&FResampler, &FCodec->ch_layout, AV_SAMPLE_FMT_FLT, FRate,
                            &FCodec->ch_layout, FCodec->sample_fmt, FRate, 0, nullptr) < 0 ||
        swr_init(FResampler) < 0)
      return false;
    FFrame = av_frame_alloc();
    FPacket = av_packet_alloc();
    Out = {FRate, FChannels};
    return FFrame && FPacket;
  }

  // Returns frames at the output rate. For example, a container duration of 180000000 microseconds
  // at 44100 Hz gives 7938000. Returns -1 when neither the stream nor the container knows the
  // length.
  int64_t Length() const {
    const AVStream* S = FFormat->streams[FStream];
    if (S->duration != AV_NOPTS_VALUE && S->duration > 0)
      return av_rescale_q(S->duration, S->time_base, AVRational{1, FRate});
    if (FFormat->duration != AV_NOPTS_VALUE && FFormat->duration > 0)
      return av_rescale(FFormat->duration, FRate, AV_TIME_BASE);
    return -1;
  }

  // Count and the result are in frames, and buffered samples go out first. With 1152 stereo frames
  // pending and Count 1000, 1000 are copied and 152 wait for the next call. Returns -1 only when
  // an error comes before any frame, and 0 at the end.
  int64_t Read(float* Frames, int64_t Count) {
    int64_t Done = 0;
    while (Done < Count) {
      if (FPendingRead < FPending.size()) {
        const size_t N =
            std::min<size_t>((FPending.size() - FPendingRead) / FChannels, Count - Done);
        std::memcpy(Frames + Done * FChannels, FPending.data() + FPendingRead,
                    N * FChannels * sizeof(float));
        FPendingRead += N * FChannels;
        Done += static_cast<int64_t>(N);
        continue;
      }
      const int Got = NextFrame();
      if (Got < 0) return Done ? Done : -1;
      if (Got == 0) break;
    }
    return Done;
  }

  // AVSEEK_FLAG_BACKWARD lands at or before the target, and FSkipTo makes TakeFrame drop what lies
  // before it. Pending output and the decoder's buffered frames are discarded.
  bool Seek(int64_t Frame) {
    const AVStream* S = FFormat->streams[FStream];
    const int64_t Target = av_rescale_q(Frame, AVRational{1, FRate}, S->time_base);
    if (av_seek_frame(FFormat, FStream, Target, AVSEEK_FLAG_BACKWARD) < 0) return false;
    avcodec_flush_buffers(FCodec);
    FPending.clear();
    FPendingRead = 0;
    FEnded = false;
    FSkipTo = Frame;
    return true;
  }

private:
  // A read of zero bytes is reported to FFmpeg as end of file, and a negative one as an I/O error.
  static int ReadPacket(void* Self, uint8_t* Buffer, int Size) {
    auto& Source = static_cast<TDecoder*>(Self)->FSource;
    const int64_t Got = Source.Read(Source.Context, Buffer, Size);
    if (Got < 0) return AVERROR(EIO);
    return Got == 0 ? AVERROR_EOF : static_cast<int>(Got);
  }

  static int64_t SeekIo(void* Self, int64_t Offset, int Whence) {
    auto& Source = static_cast<TDecoder*>(Self)->FSource;
    // AVSEEK_SIZE asks for the total size; the AVSEEK_FORCE bit is stripped so the source sees
    // only the plain origin.
    if (Whence == AVSEEK_SIZE) return Source.Size(Source.Context);
    return Source.Seek(Source.Context, Offset, Whence & ~AVSEEK_FORCE);
  }

  // The demuxer's name may list several names, as in "matroska,webm". Each one is looked up with
  // commas around it in the rule's list, so a name never matches inside a longer one. For the Opus
  // rule, "matroska" is found in ",ogg,webm,matroska,".
  bool ContainerAllowed(const char* Names) const {
    const std::string Wanted = std::string(",") + Names + ",";
    std::string Found = FFormat->iformat->name;
    size_t Start = 0;
    while (Start <= Found.size()) {
      const size_t End = std::min(Found.find(',', Start), Found.size());
      if (Wanted.find("," + Found.substr(Start, End - Start) + ",") != std::string::npos)
        return true;
      Start = End + 1;
    }
    return false;
  }

  // Decodes the next frame into FPending: 1 when there is one, 0 at the end, -1 on error.
  int NextFrame() {
    // Frames are taken out of the decoder first, and packets are fed only when it asks for more.
    // After the last packet a null packet drains it, so buffered frames still come out before
    // AVERROR_EOF.
    for (;;) {
      const int Received = avcodec_receive_frame(FCodec, FFrame);
      if (Received == 0) return TakeFrame() ? 1 : 0;
      if (Received == AVERROR_EOF) return 0;
      if (Received != AVERROR(EAGAIN)) return -1;
      if (FEnded) return 0;
      const int Read = av_read_frame(FFormat, FPacket);
      if (Read < 0) {
        FEnded = true;
        avcodec_send_packet(FCodec, nullptr);  // drain
        continue;
      }
      // Packets of the container's other streams are dropped.
      if (FPacket->stream_index == FStream) avcodec_send_packet(FCodec, FPacket);
      av_packet_unref(FPacket);
    }
  }

  bool TakeFrame() {
    // The resampler reads the layout the stream began with; a frame in another one (a
    // damaged or crafted file) would be read past its end, so the stream ends there.
    if (FFrame->ch_layout.nb_channels != FChannels || FFrame->format != FInFormat) {
      av_frame_unref(FFrame);
      return false;
    }
    const int Samples = FFrame->nb_samples;
    FPending.resize(static_cast<size_t>(Samples) * FChannels);
    uint8_t* Out[] = {reinterpret_cast<uint8_t*>(FPending.data())};
    const int Converted = swr_convert(FResampler, Out, Samples,
                                      const_cast<const uint8_t**>(FFrame->extended_data), Samples);
    // swr_convert may give fewer samples than asked for; a negative result leaves nothing pending.
    FPending.resize(static_cast<size_t>(std::max(Converted, 0)) * FChannels);
    FPendingRead = 0;
    if (FSkipTo >= 0 && FFrame->best_effort_timestamp != AV_NOPTS_VALUE) {
      // After a seek, drop what lies before the wanted frame.
      const AVStream* S = FFormat->streams[FStream];
      const int64_t Start =
          av_rescale_q(FFrame->best_effort_timestamp, S->time_base, AVRational{1, FRate});
      // For example, with FSkipTo 441000, a frame starting at 440320 with 1152 samples drops 680
      // of them. Since 440320 + 1152 reaches 441000, the skip ends there.
      const int64_t Drop = std::clamp<int64_t>(FSkipTo - Start, 0, Converted);
      FPendingRead = static_cast<size_t>(Drop) * FChannels;
      if (Start + Converted >= FSkipTo) FSkipTo = -1;
    }
    av_frame_unref(FFrame);
    return true;
  }

  VemroByteSource FSource{};
  AVIOContext* FIo = nullptr;
  AVFormatContext* FFormat = nullptr;
  AVCodecContext* FCodec = nullptr;
  SwrContext* FResampler = nullptr;
  AVFrame* FFrame = nullptr;
  AVPacket* FPacket = nullptr;
  int FStream = -1;
  int FChannels = 0;
  int FRate = 0;
  int FInFormat = AV_SAMPLE_FMT_NONE;  // the decoder's sample format the resampler reads
  // Set once the demuxer has run out and the drain packet has been sent.
  bool FEnded = false;
  // A frame index to reach after a seek, or -1 when no seek is being finished.
  int64_t FSkipTo = -1;
  std::vector<float> FPending;
  // Index of the next unread sample in FPending, counted in samples, not frames.
  size_t FPendingRead = 0;
};

// The open callback receives only the source and the format, so each rule is bound as a template
// argument, giving every table entry its own opener.
template <const TFormatRule& Rule>
void* OpenAs(const VemroByteSource* Source, VemroAudioFormat* Format) {
  auto* Decoder = new TDecoder;
  if (Decoder->Open(*Source, Rule, *Format)) return Decoder;
  delete Decoder;
  return nullptr;
}

int64_t ReadFrames(void* D, float* Frames, int64_t Count) {
  return static_cast<TDecoder*>(D)->Read(Frames, Count);
}
int SeekFrame(void* D, int64_t Frame) { return static_cast<TDecoder*>(D)->Seek(Frame) ? 1 : 0; }
int64_t LengthFrames(void* D) { return static_cast<TDecoder*>(D)->Length(); }
void CloseDecoder(void* D) { delete static_cast<TDecoder*>(D); }

// FLAC is accepted in a FLAC or Ogg container; the MPEG-4 rule takes any audio codec its
// containers carry.
constexpr TFormatRule Flac{"flac,ogg", AV_CODEC_ID_FLAC};
constexpr TFormatRule Opus{"ogg,webm,matroska", AV_CODEC_ID_OPUS};
constexpr TFormatRule Mpeg4{"mov,mp4,m4a,3gp,3g2,mj2,aac", AV_CODEC_ID_NONE};

const VemroDecoderApi Formats[] = {
    {"FLAC", "*.flac", &OpenAs<Flac>, &ReadFrames, &SeekFrame, &LengthFrames, &CloseDecoder},
    {"Opus", "*.opus", &OpenAs<Opus>, &ReadFrames, &SeekFrame, &LengthFrames, &CloseDecoder},
    {"MPEG-4 audio", "*.m4a;*.aac;*.mp4", &OpenAs<Mpeg4>, &ReadFrames, &SeekFrame, &LengthFrames,
     &CloseDecoder},
};

// FormatCount comes from the size of the Formats table.
const VemroAudioAddinInfo Info{VEMRO_AUDIO_ADDIN_ABI, 0x0100, sizeof Formats / sizeof Formats[0],
                               Formats};

}  // namespace

// Exported with C linkage under an unmangled name. FFmpeg's logging is silenced before the table
// is handed out, and the table is static, so its pointers stay valid while the library is mapped.
extern "C" __attribute__((visibility("default"))) const VemroAudioAddinInfo* VemroAudioAddin(void) {
  av_log_set_level(AV_LOG_QUIET);
  return &Info;
}
