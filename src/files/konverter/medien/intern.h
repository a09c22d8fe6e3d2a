#pragma once

// What the media files share among themselves and nobody outside: owning
// handles for the FFmpeg objects and the one way an FFmpeg error becomes a
// typed error. Only the files of this folder include it.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
}

#include <filesystem>
#include <memory>

namespace quorvel::konverter::medien::intern {

struct FrameFrei {
  void operator()(AVFrame* f) const noexcept { av_frame_free(&f); }
};
struct PaketFrei {
  void operator()(AVPacket* p) const noexcept { av_packet_free(&p); }
};
struct CodecFrei {
  void operator()(AVCodecContext* c) const noexcept { avcodec_free_context(&c); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameFrei>;
using PaketPtr = std::unique_ptr<AVPacket, PaketFrei>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecFrei>;

FramePtr neuer_frame();
PaketPtr neues_paket();

// An input file, closed with its handle.
struct Eingang {
  AVFormatContext* ctx = nullptr;
  Eingang() = default;
  Eingang(const Eingang&) = delete;
  Eingang& operator=(const Eingang&) = delete;
  ~Eingang() { avformat_close_input(&ctx); }
};

struct Woerterbuch {
  AVDictionary* d = nullptr;
  Woerterbuch() = default;
  Woerterbuch(const Woerterbuch&) = delete;
  Woerterbuch& operator=(const Woerterbuch&) = delete;
  ~Woerterbuch() { av_dict_free(&d); }
};

// An output file: `schliessen` writes the trailer once writing has begun and
// raises what closing raises; the destructor closes without raising, so a
// failure while closing after another failure never hides the first.
struct Ausgang {
  AVFormatContext* ctx = nullptr;
  bool kopf = false;
  Ausgang() = default;
  Ausgang(const Ausgang&) = delete;
  Ausgang& operator=(const Ausgang&) = delete;
  void schliessen();
  ~Ausgang();
};

// Raises the typed error for `fehler`: a file error (access, missing, disk
// full) as a filesystem_error naming `pfad`, so the mapping tells the source
// from the target folder; no memory as bad_alloc; damaged data as
// FfmpegUngueltig; everything else as FfmpegFehler with its AVERROR value.
[[noreturn]] void werfen(int fehler, const char* wo, const std::filesystem::path& pfad = {});
// `r` when it is no error, else raises as above.
inline int pruefen(int r, const char* wo, const std::filesystem::path& pfad = {}) {
  if (r < 0) werfen(r, wo, pfad);
  return r;
}

// Opens `pfad` with format detection and stream probing.
void oeffnen(Eingang& ein, const std::filesystem::path& pfad);
// An opened decoder for stream `s`.
CodecPtr dekoder_fuer(const AVStream* s);
// The first video stream that is no cover picture, or -1.
int erster_film(const AVFormatContext* ctx);

}  // namespace quorvel::konverter::medien::intern
