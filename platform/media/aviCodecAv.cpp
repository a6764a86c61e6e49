// Video codecs of AVI files that we do not decode ourselves, through FFmpeg's libavcodec.
#include "media/plAviCodecLocal.h"

#if KORV3_HAVE_LIBAV
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}
#endif

namespace plavi {

#if KORV3_HAVE_LIBAV

namespace {

// Decodes frames through libavcodec and converts each picture with libswscale to the screen's
// pixel format. openExternalCodec maps the stream's codes to a decoder id and calls Init, which
// must succeed before Decompress is used. Each Decompress sends one packet, takes out the pictures
// that are ready and lets Convert write them to the caller's buffer. The contexts, frame and
// packet are allocated once, reused for each call and freed by the destructor. Built without
// FFmpeg, the opener simply returns null.
class AvCodec final : public plAviCodec {
 public:
  // These calls accept null pointers, so an object whose Init failed halfway is freed correctly
  // too.
  ~AvCodec() override {
    sws_freeContext(sws_);
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    avcodec_free_context(&ctx_);
  }

  bool Init(AVCodecID id, uint32_t handler, std::span<const uint8_t> format, const BitmapInfo& in,
            const plAviOutput& out) {
    out_ = out;
    // swscale wants a named pixel format, so the masks must match one of the two 16-bit layouts
    // exactly.
    if (out.bits == 24)
      target_ = AV_PIX_FMT_BGR24;
    else if (out.redMask == 0xF800 && out.greenMask == 0x07E0 && out.blueMask == 0x001F)
      target_ = AV_PIX_FMT_RGB565LE;
    else if (out.redMask == 0x7C00 && out.greenMask == 0x03E0 && out.blueMask == 0x001F)
      target_ = AV_PIX_FMT_RGB555LE;
    else {
      tCodecError = "the screen's channel masks have no FFmpeg pixel format";
      return false;
    }
    const AVCodec* codec = avcodec_find_decoder(id);
    if (!codec) {
      tCodecError = "FFmpeg has no decoder for the video's format";
      return false;
    }
    ctx_ = avcodec_alloc_context3(codec);
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (!ctx_ || !frame_ || !packet_) return false;
    ctx_->width = in.width;
    ctx_->height = in.height;
    ctx_->codec_tag = handler;
    ctx_->bits_per_coded_sample = in.bits;
    // Frame threading would delay the pictures by further calls.
    ctx_->thread_count = 1;
    // Whatever follows the 40-byte header (palettes, codec set-up) is the codec's extra data.
    if (format.size() > 40) {
      const size_t n = format.size() - 40;
      // Decoders may read a little past the end of the data, hence the zeroed padding. The block
      // must come from FFmpeg's allocator because avcodec_free_context releases it.
      ctx_->extradata = static_cast<uint8_t*>(av_mallocz(n + AV_INPUT_BUFFER_PADDING_SIZE));
      if (!ctx_->extradata) return false;
      std::copy(format.begin() + 40, format.end(), ctx_->extradata);
      ctx_->extradata_size = static_cast<int>(n);
    }
    if (avcodec_open2(ctx_, codec, nullptr) < 0) {
      tCodecError = "FFmpeg cannot open the video's decoder";
      return false;
    }
    return true;
  }

  int Decompress(std::span<const uint8_t> data, unsigned options, void* picture) override {
    if (data.empty()) return 0;
    // The packet gets its own padded buffer, as the caller's span promises no spare bytes after
    // its end.
    if (av_new_packet(packet_, static_cast<int>(data.size())) < 0) return PL_AVI_ERR_FORMAT;
    std::copy(data.begin(), data.end(), packet_->data);
    if (!(options & PL_AVI_NOT_KEY)) packet_->flags |= AV_PKT_FLAG_KEY;
    const int sent = avcodec_send_packet(ctx_, packet_);
    // The decoder holds its own reference to whatever it accepted, so the packet can be emptied
    // for the next call.
    av_packet_unref(packet_);
    if (sent < 0 && sent != AVERROR(EAGAIN)) {
      tCodecError = "FFmpeg refused a video frame";
      return PL_AVI_ERR_FORMAT;
    }
    bool got = false;
    // Taking out all ready pictures makes room for the next packet. If several come, the last one
    // stays in the buffer.
    while (avcodec_receive_frame(ctx_, frame_) == 0) {
      got = true;
      // A hurried frame is still decoded, since later frames may build on it; only the conversion
      // is saved.
      if (!(options & PL_AVI_HURRY_UP)) Convert(picture);
      av_frame_unref(frame_);
    }
    (void)got;  // a codec with a delay shows its picture one frame later
    return 0;
  }

  bool External() const override { return true; }

 private:
  void Convert(void* picture) {
    // Returns the same context while sizes and formats are unchanged, otherwise frees it and makes
    // a new one, so the result must replace sws_. The source size is the frame's own and is scaled
    // to the output's.
    sws_ = sws_getCachedContext(sws_, frame_->width, frame_->height, static_cast<AVPixelFormat>(frame_->format),
                                out_.width, out_.height, target_, SWS_POINT, nullptr, nullptr, nullptr);
    if (!sws_) return;
    uint8_t* dst[4] = {static_cast<uint8_t*>(picture), nullptr, nullptr, nullptr};
    // swscale wants bytes per row, while the stride is in pixels: 640 at 24 bits gives 1920.
    int lines[4] = {out_.stride * (out_.bits / 8), 0, 0, 0};
    sws_scale(sws_, frame_->data, frame_->linesize, 0, frame_->height, dst, lines);
  }

  AVCodecContext* ctx_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  SwsContext* sws_ = nullptr;
  AVPixelFormat target_ = AV_PIX_FMT_NONE;
};

}  // namespace

std::unique_ptr<plAviCodec> openExternalCodec(uint32_t handler, std::span<const uint8_t> format, const BitmapInfo& in,
                                              plAviOutput out) {
  const AVCodecTag* const tags[] = {avformat_get_riff_video_tags(), nullptr};
  AVCodecID id = av_codec_get_id(tags, handler);
  // The handler in the stream header may be empty or unknown to FFmpeg; the format's compression
  // code is the second choice.
  if (id == AV_CODEC_ID_NONE) id = av_codec_get_id(tags, in.compression);
  if (id == AV_CODEC_ID_NONE) return nullptr;
  // FFmpeg speaks only of errors; our own reports say what became of the movie.
  av_log_set_level(AV_LOG_ERROR);
  auto codec = std::make_unique<AvCodec>();
  // The half-built codec is destroyed here, while any text Init set stays for Open to report.
  if (!codec->Init(id, handler, format, in, out)) return nullptr;
  return codec;
}

#else

std::unique_ptr<plAviCodec> openExternalCodec(uint32_t, std::span<const uint8_t>, const BitmapInfo&, plAviOutput) {
  return nullptr;
}

#endif

}  // namespace plavi
