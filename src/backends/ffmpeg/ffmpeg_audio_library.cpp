/*
 * Maps stream handles to a decoder and an optional encoder sink, and passes every block a caller
 * reads on to that sink. OpenStream decodes the file and remembers its container format per path,
 * so that reopening an unchanged file skips probing. StartEncoder picks the output rate, channels
 * and depth, sets the decoder's sample width to match, and stacks sinks around a WAV writer or an
 * encoder program. Free and StopEncoder end the sink, cancelling it when the stream was stopped.
 * The mutex guards only the map and the format cache.
 */
#include "backends/ffmpeg/ffmpeg_audio_library.h"

#include <QDateTime>
#include <QFileInfo>
#include <algorithm>

#include "backends/ffmpeg/decode_stream.h"
#include "backends/ffmpeg/encoder_feed.h"
#include "backends/ffmpeg/pack24_sink.h"
#include "backends/ffmpeg/pcm_convert_sink.h"
#include "backends/ffmpeg/wav_writer.h"
#include "core/engine/formats.h"

extern "C" {
#include <libavutil/log.h>
}

namespace vorlind {

namespace {
constexpr quint32 kFlagWriteWavFile = 64;
}  // namespace

FfmpegAudioLibrary::FfmpegAudioLibrary() : stallMs_(EncoderFeed::kDefaultStallMs) {
  // Damaged sources are reported through handle 0, not through FFmpeg's console chatter.
  av_log_set_level(AV_LOG_FATAL);
}

FfmpegAudioLibrary::~FfmpegAudioLibrary() {
  // Any encoder still attached is ended as cancelled, so its program is stopped rather than left
  // to finish.
  for (auto& [handle, channel] : channels_)
    if (channel.encoder) channel.encoder->Finish(true);
}

// Elements of an unordered map stay where they are while others come and go.
FfmpegAudioLibrary::Channel* FfmpegAudioLibrary::Find(StreamHandle stream) {
  const std::lock_guard lock(mutex_);
  auto it = channels_.find(stream);
  return it == channels_.end() ? nullptr : &it->second;
}

const FfmpegAudioLibrary::Channel* FfmpegAudioLibrary::Find(StreamHandle stream) const {
  const std::lock_guard lock(mutex_);
  auto it = channels_.find(stream);
  return it == channels_.end() ? nullptr : &it->second;
}

StreamHandle FfmpegAudioLibrary::OpenStream(const QString& path) {
  const QFileInfo file(path);
  if (!file.isFile()) return 0;
  Probed probed{file.size(), file.lastModified().toMSecsSinceEpoch(), nullptr};
  {
    const std::lock_guard lock(mutex_);
    // An unknown path yields a Probed with size -1, which never matches a real file's size, so
    // that file is probed.
    const Probed before = formats_.value(path);
    if (before.Size == probed.Size && before.Modified == probed.Modified)
      probed.Format = before.Format;
  }
  std::unique_ptr<DecodeStream> decoded = DecodeStream::Open(path, probed.Format);
  if (!decoded) return 0;
  // Stored even when the hint was passed in, since Open may have probed again if the file changed.
  probed.Format = decoded->Format();
  const std::lock_guard lock(mutex_);
  constexpr qsizetype kFormatsKept = 100000;  // a few MB at most
  // The whole cache is dropped at the cap rather than trimmed; losing an entry only costs a fresh
  // probe.
  if (formats_.size() >= kFormatsKept) formats_.clear();
  formats_.insert(path, probed);
  // Handles count up from 1, so 0 stays free for the failures returned above.
  const StreamHandle handle = nextHandle_++;
  channels_[handle].stream = std::move(decoded);
  return handle;
}

qint64 FfmpegAudioLibrary::Length(StreamHandle stream) {
  const Channel* channel = Find(stream);
  return channel ? channel->stream->Length() : 0;
}

qint64 FfmpegAudioLibrary::Position(StreamHandle stream) {
  const Channel* channel = Find(stream);
  return channel ? channel->stream->Position() : 0;
}

bool FfmpegAudioLibrary::IsActive(StreamHandle stream) {
  Channel* channel = Find(stream);
  return channel && channel->stream->IsActive();
}

qint64 FfmpegAudioLibrary::Read(StreamHandle stream, char* buffer, qint64 size) {
  Channel* channel = Find(stream);
  if (!channel) return 0;
  const qint64 got = channel->stream->Read(buffer, size);
  // The encoder gets exactly the bytes the caller got, in the width chosen by SetWideOutput.
  if (got > 0 && channel->encoder) channel->encoder->Write(buffer, got);
  return got;
}

void FfmpegAudioLibrary::Stop(StreamHandle stream) {
  if (Channel* channel = Find(stream)) channel->stream->Stop();
}

void FfmpegAudioLibrary::Free(StreamHandle stream) {
  std::unordered_map<StreamHandle, Channel>::node_type node;
  {
    const std::lock_guard lock(mutex_);
    auto it = channels_.find(stream);
    if (it == channels_.end()) return;
    // Extracting the node takes the channel out of the map under the lock, so no other thread
    // finds it while its encoder ends.
    node = channels_.extract(it);
  }
  // Outside the lock: ending an encoder may take a while.
  Channel& channel = node.mapped();
  if (channel.encoder) channel.encoder->Finish(channel.stream->Stopped());
}

void FfmpegAudioLibrary::SetWaitHook(StreamHandle stream, EncoderWaitHook hook) {
  if (Channel* channel = Find(stream)) channel->waitHook = std::move(hook);
}

double FfmpegAudioLibrary::BytesToSeconds(StreamHandle stream, qint64 bytes) {
  const Channel* channel = Find(stream);
  if (!channel) return 0;
  // Length and Position count 16-bit bytes, hence two bytes per sample: 44,100 Hz stereo gives
  // 176,400 bytes per second.
  const double perSecond = double(channel->stream->SampleRate()) * channel->stream->Channels() * 2;
  return perSecond > 0 ? double(bytes) / perSecond : 0;
}

TCommonTagsData FfmpegAudioLibrary::StreamTags(StreamHandle stream) {
  const Channel* channel = Find(stream);
  return channel ? channel->stream->Tags() : TCommonTagsData{};
}

int FfmpegAudioLibrary::SampleRate(StreamHandle stream) const {
  const Channel* channel = Find(stream);
  return channel ? channel->stream->SampleRate() : 0;
}

int FfmpegAudioLibrary::Channels(StreamHandle stream) const {
  const Channel* channel = Find(stream);
  return channel ? channel->stream->Channels() : 0;
}

EncoderResult FfmpegAudioLibrary::StartEncoder(StreamHandle stream, const EncoderCommand& command) {
  EncoderResult result;
  Channel* channel = Find(stream);
  if (!channel) {
    result.Ok = false;
    result.StartFailed = true;
    result.ErrorText = QStringLiteral("No open stream");
    return result;
  }
  // One encoder per stream: a second start replaces the first.
  if (channel->encoder) {
    // The replaced encoder is finished normally, not cancelled, so its output is completed.
    channel->encoder->Finish(false);
    channel->encoder.reset();
  }
  DecodeStream& source = *channel->stream;
  if (command.Flags & kFlagWriteWavFile) {
    // A WAV copy keeps the source's depth: its blocks are read wide for as long as it is attached.
    const int bits = source.SourceBits();
    source.SetWideOutput(bits > 16);
    // Without an output path, command.Text is taken as the file's path.
    const QString path = command.OutputPath.isEmpty() ? command.Text : command.OutputPath;
    QString error;
    channel->encoder = WavWriter::Create(path, source.SampleRate(), source.Channels(),
                                         source.ChannelMask(), bits, &error);
    if (!channel->encoder) {
      // With no writer left to read wide blocks, 16-bit delivery is restored.
      source.SetWideOutput(false);
      result.Ok = false;
      result.StartFailed = true;
      result.ErrorText = error;
    }
    return result;
  }
  // An encoder program gets 16-bit samples at a rate it takes, with no more channels than it
  // takes (surround is then mixed down to stereo). A lossless one gets a deeper source's own
  // samples, up to the depth it takes, when they need no conversion.
  const PcmConvertSink::Format in{source.SampleRate(), source.Channels(), source.ChannelMask()};
  PcmConvertSink::Format out = in;
  out.Rate = EncoderRateFor(in.Rate, command.SampleRates);
  // Too many channels means stereo with mask 0, the default order: a 6-channel source with
  // MaxChannels 2 is mixed down to 2.
  if (command.MaxChannels > 0 && in.Channels > command.MaxChannels) out = {out.Rate, 2, 0};
  const bool converted = out.Rate != in.Rate || out.Channels != in.Channels;
  // A 24-bit source with MaxBits 0 gets 16, because max lifts it to 16; with MaxBits 24 it gets
  // 24, and a 32-bit source with MaxBits 24 also gets 24. Any resampling or mixdown forces 16.
  const int bits = converted ? 16 : std::min(source.SourceBits(), std::max(command.MaxBits, 16));
  source.SetWideOutput(bits > 16);
  const QByteArray header =
      WavWriter::Header(out.Rate, out.Channels, out.ChannelMask, WavWriter::kUnknownSize, bits);
  std::unique_ptr<EncoderSink> feed =
      EncoderFeed::Start(command, header, &result, channel->waitHook, stallMs_);
  if (!feed) source.SetWideOutput(false);
  // At 24 bits the decoder delivers 32-bit samples while the header declares 24, so Pack24Sink
  // sits in front of the feed.
  if (feed && bits == 24) feed = std::make_unique<Pack24Sink>(std::move(feed));
  if (feed && converted) {
    // Reached only with bits at 16, so the converter receives 16-bit blocks; it wraps the feed,
    // which gets the converted data.
    feed = PcmConvertSink::Create(std::move(feed), in, out);
    if (!feed) {
      result.Ok = false;
      result.StartFailed = true;
      result.ErrorText = QStringLiteral(
                             "Cannot convert the source's %1 Hz, %2 channels to %3 Hz, "
                             "%4 channels for the encoder")
                             .arg(in.Rate)
                             .arg(in.Channels)
                             .arg(out.Rate)
                             .arg(out.Channels);
    }
  }
  // A failed start leaves encoder null, so Read passes nothing on.
  channel->encoder = std::move(feed);
  return result;
}

EncoderResult FfmpegAudioLibrary::StopEncoder(StreamHandle stream) {
  Channel* channel = Find(stream);
  if (!channel || !channel->encoder) return {};
  // A stream stopped beforehand counts as a cancel, which ends the program at once.
  const EncoderResult result = channel->encoder->Finish(channel->stream->Stopped());
  channel->encoder.reset();
  // Back to 16-bit blocks now that no sink reads the wide ones.
  channel->stream->SetWideOutput(false);
  return result;
}

}  // namespace vorlind
