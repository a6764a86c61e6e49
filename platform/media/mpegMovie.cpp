// MPEG movies through FFmpeg's libavformat, libavcodec, libswscale and libswresample.
#include <algorithm>
#include <deque>
#include <mutex>

#include "core/plCore.h"
#include "media/plMpeg.h"

#if KORV3_HAVE_LIBAV
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}
#endif

#if KORV3_HAVE_LIBAV

namespace {

// Plays a movie from one demuxer that feeds two decoders. Init must succeed before other calls.
// NextFrame drives all reading: it hands video packets to the video decoder until a picture comes
// out, and the sound packets met on the way are decoded into queue_. PullSound only empties that
// queue, so sound advances no further than NextFrame has read. The queue and ended_ change on both
// sides and are touched under lock_.
class AvMovie final : public plMpegMovie {
 public:
  ~AvMovie() override {
    // These calls accept null members, so this also cleans up after an Init that stopped halfway.
    sws_freeContext(sws_);
    swr_free(&swr_);
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    avcodec_free_context(&video_);
    avcodec_free_context(&audio_);
    avformat_close_input(&fmt_);
  }

  // Needs a non-null error, which Open guarantees. A failed step returns at once and leaves what
  // was already made to the destructor.
  bool Init(const char* path, const plAviOutput& out, std::string* error) {
    out_ = out;
    const std::string native = plPathNative(path ? path : "");
    if (!path || avformat_open_input(&fmt_, native.c_str(), nullptr, nullptr) < 0) {
      *error =
          "The specified file cannot be played on the specified MCI device. The file may be corrupt, or not in "
          "the correct format.";
      return false;
    }
    if (avformat_find_stream_info(fmt_, nullptr) < 0) {
      *error = "The file cannot be read: its streams are damaged.";
      return false;
    }
    const AVCodec* vc = nullptr;
    videoIndex_ = av_find_best_stream(fmt_, AVMEDIA_TYPE_VIDEO, -1, -1, &vc, 0);
    if (videoIndex_ < 0 || !vc) {
      *error = "The file has no video that this device can play.";
      return false;
    }
    AVStream* vs = fmt_->streams[videoIndex_];
    video_ = avcodec_alloc_context3(vc);
    if (!video_ || avcodec_parameters_to_context(video_, vs->codecpar) < 0) return fail(error);
    video_->thread_count = 1;
    if (avcodec_open2(video_, vc, nullptr) < 0) return fail(error);
    if (video_->width <= 0 || video_->height <= 0 || video_->width > 8192 || video_->height > 8192) return fail(error);
    // A red mask of 0x7C00 covers bits 10 to 14, which means 5-5-5; other 16-bit masks are taken
    // as 5-6-5.
    if (out.bits == 24)
      target_ = AV_PIX_FMT_BGR24;
    else if (out.redMask == 0x7C00)
      target_ = AV_PIX_FMT_RGB555LE;
    else
      target_ = AV_PIX_FMT_RGB565LE;
    out_.width = video_->width;
    out_.height = video_->height;
    // Lines are padded to a multiple of 4 pixels: a width of 350 gives 352.
    out_.stride = plAviStride(video_->width);
    timeBase_ = av_q2d(vs->time_base);
    const AVRational fr = av_guess_frame_rate(fmt_, vs, nullptr);
    // An unknown rate comes back as 0/1 and gives 0; a zero denominator must not reach the
    // division.
    rate_ = fr.den ? av_q2d(fr) : 0.0;

    const AVCodec* ac = nullptr;
    // Sound is optional: if it cannot be set up, audio_ stays null, rate and channels stay 0, and
    // the movie plays silent. Passing the video index prefers a sound stream of the same
    // programme.
    audioIndex_ = av_find_best_stream(fmt_, AVMEDIA_TYPE_AUDIO, -1, videoIndex_, &ac, 0);
    if (audioIndex_ >= 0 && ac) {
      audio_ = avcodec_alloc_context3(ac);
      if (audio_ && avcodec_parameters_to_context(audio_, fmt_->streams[audioIndex_]->codecpar) >= 0 &&
          avcodec_open2(audio_, ac, nullptr) >= 0 && audio_->sample_rate > 0 && audio_->ch_layout.nb_channels > 0) {
        // Mono stays mono; anything wider is mixed down to stereo, so six channels become two.
        channels_ = std::min(audio_->ch_layout.nb_channels, 2);
        soundRate_ = audio_->sample_rate;
        AVChannelLayout layout{};
        av_channel_layout_default(&layout, channels_);
        if (swr_alloc_set_opts2(&swr_, &layout, AV_SAMPLE_FMT_S16, soundRate_, &audio_->ch_layout, audio_->sample_fmt,
                                audio_->sample_rate, 0, nullptr) < 0 ||
            swr_init(swr_) < 0) {
          swr_free(&swr_);
          avcodec_free_context(&audio_);
          channels_ = soundRate_ = 0;
        }
        av_channel_layout_uninit(&layout);
      } else {
        avcodec_free_context(&audio_);
      }
    }
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    return frame_ && packet_;
  }

  const plAviOutput& Output() const override { return out_; }
  double FrameRate() const override { return rate_; }
  int SoundRate() const override { return soundRate_; }
  int SoundChannels() const override { return channels_; }

  // Asks the decoder for a picture before reading on, because one packet may yield none or
  // several, and the decoder takes new input once it has no output left.
  bool NextFrame(void* picture, double* seconds) override {
    for (;;) {
      if (avcodec_receive_frame(video_, frame_) == 0) {
        const int64_t pts = frame_->best_effort_timestamp != AV_NOPTS_VALUE ? frame_->best_effort_timestamp : 0;
        // Time counts from the stream's own start: with a time base of 1/90000, a start of 45000
        // and a timestamp of 48000, the result is 3000/90000, about 0.033 s.
        const int64_t start = fmt_->streams[videoIndex_]->start_time;
        *seconds = static_cast<double>(pts - (start != AV_NOPTS_VALUE ? start : 0)) * timeBase_;
        Convert(picture);
        av_frame_unref(frame_);
        return true;
      }
      if (videoDone_) {
        SetEnded();
        return false;
      }
      if (av_read_frame(fmt_, packet_) < 0) {
        // The decoder holds back pictures for reordering; the null packet makes it release them,
        // and the loop ends only when they have run out.
        avcodec_send_packet(video_, nullptr);  // drain
        videoDone_ = true;
        continue;
      }
      if (packet_->stream_index == videoIndex_)
        avcodec_send_packet(video_, packet_);
      else if (audio_ && packet_->stream_index == audioIndex_)
        DecodeSound();
      av_packet_unref(packet_);
    }
  }

  bool Rewind() override {
    // Stream -1 means the position is in AV_TIME_BASE units, the unit of fmt_->start_time.
    if (av_seek_frame(fmt_, -1, fmt_->start_time != AV_NOPTS_VALUE ? fmt_->start_time : 0, AVSEEK_FLAG_BACKWARD) < 0)
      return false;
    // Flushing drops pictures from the old position and also takes the decoder out of draining,
    // without which it would refuse new packets.
    avcodec_flush_buffers(video_);
    if (audio_) avcodec_flush_buffers(audio_);
    videoDone_ = false;
    std::lock_guard<std::mutex> hold(lock_);
    ended_ = false;
    return true;
  }

  // Returns 0 only when the movie has ended and the queue is empty; a queue that merely runs short
  // is padded with silence. For 1024 stereo frames with 1500 samples queued, 548 zeros follow and
  // 1024 is returned.
  long PullSound(int16_t* out, long frames) override {
    std::lock_guard<std::mutex> hold(lock_);
    if (ended_ && queue_.empty()) return 0;
    const long want = frames * channels_;
    long n = 0;
    for (; n < want && !queue_.empty(); ++n) {
      out[n] = queue_.front();
      queue_.pop_front();
    }
    std::fill(out + n, out + want, static_cast<int16_t>(0));
    return frames;
  }

 private:
  bool fail(std::string* error) {
    *error = "The driver cannot recognize the specified command parameter.";
    return false;
  }
  void SetEnded() {
    std::lock_guard<std::mutex> hold(lock_);
    ended_ = true;
  }

  void Convert(void* picture) {
    // The scaler is reused until a frame's size or format changes, then rebuilt; the output keeps
    // the size fixed in Init, so the caller's buffer still fits.
    sws_ = sws_getCachedContext(sws_, frame_->width, frame_->height, static_cast<AVPixelFormat>(frame_->format),
                                out_.width, out_.height, target_, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!sws_) return;
    uint8_t* dst[4] = {static_cast<uint8_t*>(picture), nullptr, nullptr, nullptr};
    // Bytes per line: a stride of 352 gives 704 at 16 bits and 1056 at 24.
    int lines[4] = {out_.stride * (out_.bits / 8), 0, 0, 0};
    sws_scale(sws_, frame_->data, frame_->linesize, 0, frame_->height, dst, lines);
  }

  void DecodeSound() {
    if (avcodec_send_packet(audio_, packet_) < 0) return;
    AVFrame* f = av_frame_alloc();
    if (!f) return;
    while (avcodec_receive_frame(audio_, f) == 0) {
      // An upper bound that includes samples the converter still holds; swr_convert then tells how
      // many it really wrote.
      const int most = swr_get_out_samples(swr_, f->nb_samples);
      if (most > 0) {
        std::vector<int16_t> buf(static_cast<size_t>(most) * channels_);
        uint8_t* outs[1] = {reinterpret_cast<uint8_t*>(buf.data())};
        const int got = swr_convert(swr_, outs, most, const_cast<const uint8_t**>(f->extended_data), f->nb_samples);
        if (got > 0) {
          // Locked only for the copy, so the feeder never waits for decoding.
          std::lock_guard<std::mutex> hold(lock_);
          queue_.insert(queue_.end(), buf.begin(), buf.begin() + static_cast<long>(got) * channels_);
        }
      }
      av_frame_unref(f);
    }
    av_frame_free(&f);
  }

  plAviOutput out_;
  AVFormatContext* fmt_ = nullptr;
  AVCodecContext* video_ = nullptr;
  AVCodecContext* audio_ = nullptr;
  SwsContext* sws_ = nullptr;
  SwrContext* swr_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  AVPixelFormat target_ = AV_PIX_FMT_RGB565LE;
  int videoIndex_ = -1, audioIndex_ = -1;
  double timeBase_ = 0, rate_ = 0;
  int soundRate_ = 0, channels_ = 0;
  // The file has been read to its end; ended_ follows once the decoder is drained too.
  bool videoDone_ = false;
  std::mutex lock_;  // the sound queue, between the decoder and the sound device's feeder
  std::deque<int16_t> queue_;
  bool ended_ = false;
};

}  // namespace

std::unique_ptr<plMpegMovie> plMpegMovie::Open(const char* path, const plAviOutput& output, std::string* error) {
  std::string unused;
  // Lets Init write its text without checking for null.
  if (!error) error = &unused;
  // FFmpeg speaks only of errors; our own reports say what became of the movie.
  av_log_set_level(AV_LOG_ERROR);
  auto m = std::make_unique<AvMovie>();
  if (!m->Init(path, output, error)) return nullptr;
  return m;
}

#else

std::unique_ptr<plMpegMovie> plMpegMovie::Open(const char*, const plAviOutput&, std::string* error) {
  if (error) *error = "No MPEG video device is installed.";
  return nullptr;
}

#endif
