/*
 * Encodes short AVI clips with FFmpeg whose frame colours can be computed from the frame number,
 * so a test can tell which frame it sees. WriteClip opens the encoders and streams, writes the
 * header, then sends each frame's picture and sound in turn, draining packets after each. At the
 * end it flushes the encoders and writes the trailer. The Encoder struct owns the FFmpeg objects,
 * so an exception from Check or Need still releases what it holds. FlipFileBytes damages a
 * finished file in place.
 */
#include "tests/support/movie_clips.h"

#include <cmath>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace {

void Check(int rc, const char* what) {
  // FFmpeg signals errors with negative codes; zero and positive results pass.
  if (rc < 0) throw std::runtime_error(std::string("clip builder: ") + what + " failed");
}

template <typename T>
T* Need(T* p, const char* what) {
  if (!p) throw std::runtime_error(std::string("clip builder: ") + what + " failed");
  return p;
}

// Everything one encode needs, freed on every way out.
struct Encoder {
  AVFormatContext* out = nullptr;
  AVCodecContext* video = nullptr;
  // Encodes the pictures from resizeAt on; its packets go to the same stream as those of video.
  AVCodecContext* resized = nullptr;
  AVCodecContext* audio = nullptr;
  AVStream* videoStream = nullptr;
  AVStream* audioStream = nullptr;
  AVFrame* picture = nullptr;
  AVFrame* sound = nullptr;
  AVPacket* packet = nullptr;
  ~Encoder() {
    av_packet_free(&packet);
    av_frame_free(&sound);
    av_frame_free(&picture);
    avcodec_free_context(&audio);
    avcodec_free_context(&resized);
    avcodec_free_context(&video);
    if (out) {
      // avformat_free_context does not close the file, so this has to happen while out still holds
      // the handle.
      if (out->pb) avio_closep(&out->pb);
      avformat_free_context(out);
    }
  }

  void Drain(AVCodecContext* codec, AVStream* stream) {
    for (;;) {
      const int rc = avcodec_receive_packet(codec, packet);
      // EAGAIN means the encoder wants another frame first, EOF that a flush is complete; both end
      // the drain normally.
      if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return;
      Check(rc, "encoding");
      // Writing the header may change the stream's time base, so timestamps are converted from the
      // codec's units.
      av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
      packet->stream_index = stream->index;
      Check(av_interleaved_write_frame(out, packet), "writing");
    }
  }
};

AVCodecContext* OpenVideo(AVCodecID id, AVPixelFormat format, int width, int height, const ClipSpec& spec,
                          int flags) {
  const AVCodec* codec = Need(avcodec_find_encoder(id), "finding the picture encoder");
  AVCodecContext* c = Need(avcodec_alloc_context3(codec), "a picture encoder");
  c->width = width;
  c->height = height;
  c->pix_fmt = format;
  c->time_base = {1, spec.fps};
  c->framerate = {spec.fps, 1};
  c->gop_size = spec.keyInterval;
  // Without B-frames, packets leave the encoder in display order.
  c->max_b_frames = 0;
  c->flags |= AV_CODEC_FLAG_QSCALE | flags;
  // Together with the QSCALE flag this asks for a fixed quantiser of 2, which keeps the decoded
  // colours near the ones put in.
  c->global_quality = FF_QP2LAMBDA * 2;
  c->thread_count = 1;
  Check(avcodec_open2(c, codec, nullptr), "opening the picture encoder");
  return c;
}

void FillPicture(AVFrame* picture, int width, int height, ClipColour colour, bool twoTone) {
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
  for (size_t i = 0; i < rgb.size(); i += 3) {
    // i / 3 is the pixel index, so the lower colour begins at row height / 2. With an odd height
    // of 5, rows 0 and 1 are upper and rows 2 to 4 lower.
    const ClipColour c = twoTone && i / 3 >= static_cast<size_t>(width) * (height / 2) ? kClipLowerColour : colour;
    rgb[i] = c.r;
    rgb[i + 1] = c.g;
    rgb[i + 2] = c.b;
  }
  // Source and target sizes are equal, so only the pixel format changes.
  SwsContext* sws = Need(sws_getContext(width, height, AV_PIX_FMT_RGB24, width, height,
                                        static_cast<AVPixelFormat>(picture->format), SWS_POINT, nullptr,
                                        nullptr, nullptr),
                         "a colour converter");
  const uint8_t* src[4] = {rgb.data(), nullptr, nullptr, nullptr};
  const int srcStride[4] = {width * 3, 0, 0, 0};
  sws_scale(sws, src, srcStride, 0, height, picture->data, picture->linesize);
  sws_freeContext(sws);
}

}  // namespace

ClipColour ClipFrameColour(int i) {
  // For i from 0 up, each channel stays within 40 to 219. Frame 0 is (40, 140, 200) and frame 1 is
  // (93, 57, 49). The multipliers share no factor with 180, so colours repeat only after 180
  // frames.
  return {static_cast<uint8_t>(40 + (i * 53) % 180), static_cast<uint8_t>(40 + (100 + i * 97) % 180),
          static_cast<uint8_t>(40 + (160 + i * 29) % 180)};
}

void WriteClip(const std::string& path, const ClipSpec& spec) {
  Encoder e;
  Check(avformat_alloc_output_context2(&e.out, nullptr, "avi", path.c_str()), "making the file");
  // A resize selects Motion JPEG because each of its pictures carries its own dimensions, so the
  // size can change within one stream.
  const bool jpeg = spec.resizeAt >= 0;
  const AVCodecID videoId = jpeg ? AV_CODEC_ID_MJPEG : AV_CODEC_ID_MPEG4;
  const AVPixelFormat format = jpeg ? AV_PIX_FMT_YUVJ420P : AV_PIX_FMT_YUV420P;
  // Containers that keep codec setup data in their own header need this flag set before the
  // encoder is opened.
  const int globalHeader = (e.out->oformat->flags & AVFMT_GLOBALHEADER) ? AV_CODEC_FLAG_GLOBAL_HEADER : 0;
  if (spec.video) {
    e.video = OpenVideo(videoId, format, spec.width, spec.height, spec, globalHeader);
    if (jpeg) e.resized = OpenVideo(videoId, format, spec.resizedWidth, spec.resizedHeight, spec, globalHeader);
    e.videoStream = Need(avformat_new_stream(e.out, nullptr), "a picture stream");
    Check(avcodec_parameters_from_context(e.videoStream->codecpar, e.video), "describing the pictures");
    e.videoStream->time_base = e.video->time_base;
  }
  constexpr int kRate = 22050;
  // A clip without pictures gets sound even when tone is off, so the file has at least one stream.
  if (spec.tone || !spec.video) {
    const AVCodec* codec = Need(avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE), "finding the sound encoder");
    e.audio = Need(avcodec_alloc_context3(codec), "a sound encoder");
    e.audio->sample_fmt = AV_SAMPLE_FMT_S16;
    e.audio->sample_rate = kRate;
    av_channel_layout_default(&e.audio->ch_layout, 1);
    e.audio->time_base = {1, kRate};
    Check(avcodec_open2(e.audio, codec, nullptr), "opening the sound encoder");
    e.audioStream = Need(avformat_new_stream(e.out, nullptr), "a sound stream");
    Check(avcodec_parameters_from_context(e.audioStream->codecpar, e.audio), "describing the sound");
    e.audioStream->time_base = e.audio->time_base;
  }
  Check(avio_open(&e.out->pb, path.c_str(), AVIO_FLAG_WRITE), "opening the file");
  // The streams must all be added by now, and no packet may be written earlier.
  Check(avformat_write_header(e.out, nullptr), "writing the header");
  e.packet = Need(av_packet_alloc(), "a packet");

  // Whole samples only: 30 fps gives exactly 735, while 24 fps gives 918 instead of 918.75, so the
  // sound ends slightly before the pictures.
  const int samplesPerFrame = kRate / spec.fps;
  for (int i = 0; i < spec.frames; ++i) {
    if (e.video) {
      const bool resized = jpeg && i >= spec.resizeAt;
      AVCodecContext* c = resized ? e.resized : e.video;
      // The encoder may still hold a reference to the previous picture's buffer, so each picture
      // gets a new frame.
      av_frame_free(&e.picture);
      e.picture = Need(av_frame_alloc(), "a picture");
      e.picture->format = c->pix_fmt;
      e.picture->width = c->width;
      e.picture->height = c->height;
      Check(av_frame_get_buffer(e.picture, 0), "a picture buffer");
      FillPicture(e.picture, c->width, c->height, ClipFrameColour(i), spec.twoTone);
      // Counted in the encoder's time base of 1 / fps, so the frame number is the timestamp.
      e.picture->pts = i;
      Check(avcodec_send_frame(c, e.picture), "encoding a picture");
      e.Drain(c, e.videoStream);
    }
    if (e.audio) {
      av_frame_free(&e.sound);
      e.sound = Need(av_frame_alloc(), "a sound frame");
      e.sound->format = AV_SAMPLE_FMT_S16;
      e.sound->sample_rate = kRate;
      e.sound->nb_samples = samplesPerFrame;
      Check(av_channel_layout_copy(&e.sound->ch_layout, &e.audio->ch_layout), "a channel layout");
      Check(av_frame_get_buffer(e.sound, 0), "a sound buffer");
      int16_t* samples = reinterpret_cast<int16_t*>(e.sound->data[0]);
      for (int s = 0; s < samplesPerFrame; ++s) {
        // Time runs from the start of the clip, so the sine continues across frame borders without
        // a jump.
        const double t = static_cast<double>(i * samplesPerFrame + s) / kRate;
        samples[s] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440 * t));
      }
      // The sound time base is one sample, so this is the index of the frame's first sample.
      e.sound->pts = static_cast<int64_t>(i) * samplesPerFrame;
      Check(avcodec_send_frame(e.audio, e.sound), "encoding sound");
      e.Drain(e.audio, e.audioStream);
    }
  }
  for (AVCodecContext* c : {e.video, e.resized}) {
    if (!c) continue;
    // A null frame starts the flush, and Drain then collects what the encoder held back.
    avcodec_send_frame(c, nullptr);
    e.Drain(c, e.videoStream);
  }
  if (e.audio) {
    avcodec_send_frame(e.audio, nullptr);
    e.Drain(e.audio, e.audioStream);
  }
  // Also writes packets still queued for interleaving, so it must come after the last Drain and
  // before the file is closed.
  Check(av_write_trailer(e.out), "writing the trailer");
}

void FlipFileBytes(const std::string& path, size_t offset, size_t count) {
  std::string bytes;
  {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Inverting all bits changes each byte it touches, and a second call with the same range
  // restores the file. The range is cut off at the end of the file, whose length stays the same.
  for (size_t i = offset; i < offset + count && i < bytes.size(); ++i) bytes[i] = static_cast<char>(~bytes[i]);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}
