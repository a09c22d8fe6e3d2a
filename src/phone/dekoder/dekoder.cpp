#include "phone/dekoder/dekoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <cmath>
#include <cstdint>
#include <memory>
#include <system_error>

namespace quorvel::handy::dekoder {
namespace fs = std::filesystem;
namespace {

// A failure of the libraries, named by its kind only (never its text or the
// path).
class AvFehler : public std::runtime_error {
 public:
  explicit AvFehler(const char* kurz) : std::runtime_error(kurz) {}
};

void pruefe(int r, const char* kurz) {
  if (r < 0) throw AvFehler(kurz);
}

struct Container {
  AVFormatContext* ctx = nullptr;
  ~Container() { avformat_close_input(&ctx); }
};
struct Codec {
  AVCodecContext* ctx = nullptr;
  ~Codec() { avcodec_free_context(&ctx); }
};
struct Wandler {
  SwrContext* ctx = nullptr;
  ~Wandler() { swr_free(&ctx); }
};
struct Paket {
  AVPacket* p = av_packet_alloc();
  ~Paket() { av_packet_free(&p); }
};
struct Rahmen {
  AVFrame* f = av_frame_alloc();
  ~Rahmen() { av_frame_free(&f); }
};

class Lauf {
 public:
  Lauf(double max_sekunden, std::vector<float>& aus)
      : max_sekunden_(max_sekunden), grenze_(static_cast<std::int64_t>(max_sekunden * ZIEL_RATE)), aus_(aus) {}

  void los(const fs::path& pfad) {
    Container c;
    if (avformat_open_input(&c.ctx, pfad.c_str(), nullptr, nullptr) < 0) throw AvFehler("oeffnen");
    pruefe(avformat_find_stream_info(c.ctx, nullptr), "stream_info");
    int index = -1;
    for (unsigned i = 0; i < c.ctx->nb_streams; ++i) {
      if (c.ctx->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
        index = static_cast<int>(i);
        break;
      }
    }
    if (index < 0) throw DekoderFehler("Datei enthält keinen Ton");
    if (c.ctx->duration != AV_NOPTS_VALUE) {
      const double dauer = static_cast<double>(c.ctx->duration) / 1000000.0;
      if (dauer > max_sekunden_ + 1) throw DekoderFehler(zu_lang(max_sekunden_));
      // One buffer sized once for what the container promises, so joining
      // never holds the samples twice.
      const auto erwartet = static_cast<std::int64_t>((dauer + 1) * ZIEL_RATE);
      aus_.reserve(static_cast<std::size_t>(std::max<std::int64_t>(0, std::min(erwartet, grenze_))));
    }
    const AVStream* strom = c.ctx->streams[index];
    const AVCodec* codec = avcodec_find_decoder(strom->codecpar->codec_id);
    if (!codec) throw AvFehler("kein_codec");
    Codec d;
    d.ctx = avcodec_alloc_context3(codec);
    if (!d.ctx) throw AvFehler("speicher");
    pruefe(avcodec_parameters_to_context(d.ctx, strom->codecpar), "parameter");
    pruefe(avcodec_open2(d.ctx, codec, nullptr), "codec_oeffnen");

    Paket paket;
    Rahmen rahmen;
    while (true) {
      const int r = av_read_frame(c.ctx, paket.p);
      if (r == AVERROR_EOF) break;
      pruefe(r, "lesen");
      if (paket.p->stream_index == index) {
        const int s = avcodec_send_packet(d.ctx, paket.p);
        av_packet_unref(paket.p);
        if (s != AVERROR(EAGAIN)) pruefe(s, "paket");
        abholen(d.ctx, rahmen.f);
      } else {
        av_packet_unref(paket.p);
      }
    }
    avcodec_send_packet(d.ctx, nullptr);
    abholen(d.ctx, rahmen.f);
    if (wandler_.ctx) wandeln(nullptr);
  }

 private:
  void abholen(AVCodecContext* d, AVFrame* f) {
    while (true) {
      const int r = avcodec_receive_frame(d, f);
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return;
      pruefe(r, "dekodieren");
      wandeln(f);
      av_frame_unref(f);
    }
  }

  void wandler_fuer(const AVFrame* f) {
    AVChannelLayout ein{};
    // A frame without a layout gets the default one of its channel count.
    if (f->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || f->ch_layout.nb_channels <= 0) {
      av_channel_layout_default(&ein, std::max(1, f->ch_layout.nb_channels));
    } else {
      pruefe(av_channel_layout_copy(&ein, &f->ch_layout), "layout");
    }
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    const int r = swr_alloc_set_opts2(&wandler_.ctx, &mono, AV_SAMPLE_FMT_FLT, ZIEL_RATE, &ein,
                                      static_cast<AVSampleFormat>(f->format), f->sample_rate, 0, nullptr);
    av_channel_layout_uninit(&ein);
    pruefe(r, "wandler");
    pruefe(swr_init(wandler_.ctx), "wandler");
  }

  void wandeln(const AVFrame* f) {
    if (f && !wandler_.ctx) wandler_fuer(f);
    const int ein = f ? f->nb_samples : 0;
    const int platz = swr_get_out_samples(wandler_.ctx, ein);
    pruefe(platz, "wandeln");
    if (platz == 0) return;
    // Straight into the one result; past the limit the call ends, holding
    // at most the limit and this one frame.
    const std::size_t alt = aus_.size();
    aus_.resize(alt + static_cast<std::size_t>(platz));
    auto* ziel = reinterpret_cast<std::uint8_t*>(aus_.data() + alt);
    const int n =
        swr_convert(wandler_.ctx, &ziel, platz, f ? const_cast<const std::uint8_t**>(f->extended_data) : nullptr, ein);
    pruefe(n, "wandeln");
    aus_.resize(alt + static_cast<std::size_t>(n));
    gesamt_ += n;
    if (gesamt_ > grenze_) throw DekoderFehler(zu_lang(max_sekunden_));
  }

  double max_sekunden_;
  std::int64_t grenze_;
  std::int64_t gesamt_ = 0;
  std::vector<float>& aus_;
  Wandler wandler_;
};

}  // namespace

std::string zu_lang(double max_sekunden) {
  return "Notiz ist länger als " + std::to_string(static_cast<long long>(std::floor(max_sekunden / 60))) +
         " Minuten";
}

std::vector<float> dekodiere(const fs::path& pfad, double max_sekunden) {
  std::error_code ec;
  if (!fs::is_regular_file(pfad, ec)) throw DekoderFehler("Tondatei fehlt");
  if (fs::file_size(pfad, ec) == 0 && !ec) throw DekoderFehler("Tondatei ist leer");
  av_log_set_level(AV_LOG_QUIET);
  std::vector<float> aus;
  try {
    Lauf(max_sekunden, aus).los(pfad);
  } catch (const DekoderFehler&) {
    throw;
  } catch (const AvFehler& e) {
    throw DekoderFehler(std::string("Tondatei ist beschädigt oder unbekannt (") + e.what() + ")");
  } catch (const std::bad_alloc&) {
    throw DekoderFehler("Tondatei ist beschädigt oder unbekannt (speicher)");
  }
  if (aus.empty()) throw DekoderFehler("Tondatei enthält keinen hörbaren Ton");
  for (float& x : aus) {
    if (!std::isfinite(x)) x = 0.0f;
  }
  return aus;
}

}  // namespace quorvel::handy::dekoder
