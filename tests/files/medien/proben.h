#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}
#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "files/konverter/erkennung.h"
#include "files/konverter/fehler.h"
#include "files/konverter/fortschritt.h"
#include "konverter_korpus.h"

// Media samples made with the ffmpeg program in each test's own folder, and
// what the media tests read back of an output.
namespace quorvel::testing::medien_proben {

namespace fs = std::filesystem;

// Makes `name` in `ordner` from the ffmpeg arguments (input side first).
inline fs::path machen(const fs::path& ordner, const std::string& name, std::initializer_list<std::string> args) {
  const fs::path ziel = ordner / name;
  std::vector<std::string> v(args);
  platform::ProcessRequest r;
  r.program = "ffmpeg";
  r.arguments = {"-hide_banner", "-loglevel", "error", "-y"};
  r.arguments.insert(r.arguments.end(), v.begin(), v.end());
  r.arguments.push_back(ziel.string());
  r.timeout = std::chrono::minutes(5);
  const auto aus = platform::run_process(r);
  EXPECT_TRUE(aus.ok() && aus.value.exit_code == 0) << aus.value.err;
  return ziel;
}

inline konverter::erkennung::Erkannt erkannt(const fs::path& p) { return konverter::erkennung::erkenne(p); }

// A progress sink that keeps every value.
struct Werte {
  std::vector<double> v;
  konverter::ausfuehrung::Fortschritt fortschritt() {
    return {[this](double x) { v.push_back(x); }, {}};
  }
};

// What an output holds, per stream.
struct Strom {
  AVMediaType typ;
  std::string codec;
  int breite = 0, hoehe = 0;
  int rate = 0, kanaele = 0;
  AVColorPrimaries prim = AVCOL_PRI_UNSPECIFIED;
  AVColorTransferCharacteristic trc = AVCOL_TRC_UNSPECIFIED;
  AVColorSpace matrix = AVCOL_SPC_UNSPECIFIED;
  AVColorRange bereich = AVCOL_RANGE_UNSPECIFIED;
  std::int64_t bit_rate = 0;
};
inline std::vector<Strom> stroeme(const fs::path& p) {
  std::vector<Strom> aus;
  AVFormatContext* ctx = nullptr;
  if (avformat_open_input(&ctx, p.c_str(), nullptr, nullptr) < 0) return aus;
  avformat_find_stream_info(ctx, nullptr);
  for (unsigned i = 0; i < ctx->nb_streams; ++i) {
    const auto* c = ctx->streams[i]->codecpar;
    const AVCodecDescriptor* d = avcodec_descriptor_get(c->codec_id);
    aus.push_back({c->codec_type, d ? d->name : "", c->width, c->height, c->sample_rate, c->ch_layout.nb_channels,
                   c->color_primaries, c->color_trc, c->color_space, c->color_range, c->bit_rate});
  }
  avformat_close_input(&ctx);
  return aus;
}

// Seconds of the container as libavformat reads them.
inline double dauer(const fs::path& p) {
  AVFormatContext* ctx = nullptr;
  if (avformat_open_input(&ctx, p.c_str(), nullptr, nullptr) < 0) return -1;
  avformat_find_stream_info(ctx, nullptr);
  const double d = ctx->duration == AV_NOPTS_VALUE ? -1 : ctx->duration / 1e6;
  avformat_close_input(&ctx);
  return d;
}

// The ffmpeg program's text answer to `args` (stderr), e.g. a filter's log.
inline std::string ffmpeg_log(std::initializer_list<std::string> args) {
  platform::ProcessRequest r;
  r.program = "ffmpeg";
  r.arguments = {"-hide_banner", "-nostats"};
  r.arguments.insert(r.arguments.end(), args.begin(), args.end());
  r.timeout = std::chrono::minutes(5);
  const auto aus = platform::run_process(r);
  return aus.ok() ? aus.value.err : std::string();
}

}  // namespace quorvel::testing::medien_proben
