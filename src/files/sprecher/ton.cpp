#include "files/sprecher/ton.h"

#include <cmath>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include "core/cancel_event.h"
#include "files/sprecher/fehler.h"

namespace quorvel::sprecher::ton {

using fehler::SprecherFehler;

namespace {

void pruefe(int r, const char* schritt) {
  if (r >= 0) return;
  if (r == AVERROR(ENOMEM)) throw std::bad_alloc();
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(r, text, sizeof text);
  throw std::runtime_error(std::string(schritt) + ": " + text);
}

template <class T>
T* da(T* p) {
  if (!p) throw std::bad_alloc();
  return p;
}

// The samples as they are decoded: in place in the block while they fit,
// else in pieces joined once at the end.
class Puffer {
 public:
  explicit Puffer(std::size_t erwartet) {
    if (erwartet > 0) {
      block_ = std::make_unique_for_overwrite<float[]>(erwartet);
      block_groesse_ = erwartet;
    }
  }

  void dazu(const float* werte, std::size_t n) {
    if (block_ && laenge + n <= block_groesse_) {
      std::memcpy(block_.get() + laenge, werte, n * sizeof(float));
      laenge += n;
      return;
    }
    if (block_) {
      // The filled part becomes the first piece as it is, without a copy.
      teile_.push_back({std::move(block_), laenge});
      block_groesse_ = 0;
    }
    auto teil = std::make_unique_for_overwrite<float[]>(n);
    std::memcpy(teil.get(), werte, n * sizeof(float));
    teile_.push_back({std::move(teil), n});
    laenge += n;
  }

  Ton ergebnis() {
    if (block_) return Ton(std::move(block_), laenge, block_groesse_);
    if (teile_.size() == 1) return Ton(std::move(teile_[0].daten), laenge, laenge);
    auto alles = std::make_unique_for_overwrite<float[]>(laenge);
    std::size_t pos = 0;
    for (auto& t : teile_) {
      std::memcpy(alles.get() + pos, t.daten.get(), t.n * sizeof(float));
      pos += t.n;
      t.daten.reset();
    }
    teile_.clear();
    return Ton(std::move(alles), laenge, laenge);
  }

  std::size_t laenge = 0;

 private:
  struct Teil {
    std::unique_ptr<float[]> daten;
    std::size_t n;
  };
  std::unique_ptr<float[]> block_;
  std::size_t block_groesse_ = 0;
  std::vector<Teil> teile_;
};

struct Datei {
  AVFormatContext* fc = nullptr;
  AVCodecContext* dec = nullptr;
  SwrContext* swr = nullptr;
  AVPacket* paket = nullptr;
  AVFrame* rahmen = nullptr;
  ~Datei() {
    av_frame_free(&rahmen);
    av_packet_free(&paket);
    swr_free(&swr);
    avcodec_free_context(&dec);
    avformat_close_input(&fc);
  }
};

class Lader {
 public:
  Lader(Datei& d, Puffer& p, const core::CancelEvent* abbrechen, std::size_t max)
      : d_(d), p_(p), abbrechen_(abbrechen), max_(max) {}
  ~Lader() { av_channel_layout_uninit(&lage_); }
  Lader(const Lader&) = delete;
  Lader& operator=(const Lader&) = delete;

  // One decoded frame: cancel first, then its resampled samples, then the
  // length limit.
  void rahmen(const AVFrame* ein) {
    if (abbrechen_ && abbrechen_->is_set()) throw SprecherFehler("abgebrochen");
    wandeln(ein);
    if (p_.laenge > max_) throw SprecherFehler("zu_gross");
  }

  // The resampler's remaining output; neither cancel nor length is asked.
  void nachlauf() {
    if (!d_.swr) return;
    for (;;) {
      const std::size_t vorher = p_.laenge;
      wandeln(nullptr, 0);
      if (p_.laenge == vorher) return;
    }
  }

 private:
  // Set up from the first frame: its format, rate and layout in, FFmpeg's
  // default resampling and down-mix. A stream that changes them midway
  // gets a new resampler after the old one gave all it held.
  void einrichten(const AVFrame* ein) {
    AVChannelLayout lage{};
    if (ein->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
      av_channel_layout_default(&lage, ein->ch_layout.nb_channels);
    } else {
      pruefe(av_channel_layout_copy(&lage, &ein->ch_layout), "resample");
    }
    const bool gleich = d_.swr && format_ == ein->format && rate_ == ein->sample_rate &&
                        av_channel_layout_compare(&lage_, &lage) == 0;
    if (gleich) {
      av_channel_layout_uninit(&lage);
      return;
    }
    if (d_.swr) nachlauf();
    swr_free(&d_.swr);
    av_channel_layout_uninit(&lage_);
    lage_ = lage;
    format_ = ein->format;
    rate_ = ein->sample_rate;
    AVChannelLayout mono{};
    av_channel_layout_default(&mono, 1);
    pruefe(swr_alloc_set_opts2(&d_.swr, &mono, AV_SAMPLE_FMT_FLT, RATE, &lage_,
                               static_cast<AVSampleFormat>(format_), rate_, 0, nullptr),
           "resample");
    pruefe(swr_init(d_.swr), "resample");
  }

  void wandeln(const AVFrame* ein) {
    einrichten(ein);
    wandeln(const_cast<const uint8_t**>(ein->extended_data), ein->nb_samples);
  }

  void wandeln(const uint8_t** ein, int n) {
    const int platz = swr_get_out_samples(d_.swr, n);
    pruefe(platz, "resample");
    if (platz <= 0) return;
    if (zwischen_.size() < static_cast<std::size_t>(platz)) zwischen_.resize(static_cast<std::size_t>(platz));
    auto* aus = reinterpret_cast<uint8_t*>(zwischen_.data());
    const int m = swr_convert(d_.swr, &aus, platz, ein, n);
    pruefe(m, "resample");
    if (m > 0) p_.dazu(zwischen_.data(), static_cast<std::size_t>(m));
  }

  Datei& d_;
  Puffer& p_;
  const core::CancelEvent* abbrechen_;
  std::size_t max_;
  std::vector<float> zwischen_;
  AVChannelLayout lage_{};
  int format_ = -1;
  int rate_ = 0;
};

Ton laden(const std::filesystem::path& pfad, const core::CancelEvent* abbrechen, const LadeOptionen& o) {
  Datei d;
  pruefe(avformat_open_input(&d.fc, pfad.c_str(), nullptr, nullptr), "open");
  pruefe(avformat_find_stream_info(d.fc, nullptr), "streams");
  // The first audio stream in container order, not the one FFmpeg would
  // call best.
  int strom = -1;
  for (unsigned i = 0; i < d.fc->nb_streams && strom < 0; ++i)
    if (d.fc->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) strom = static_cast<int>(i);
  if (strom < 0) throw SprecherFehler("datei", "keine_tonspur");
  Puffer puffer(_erwartete_werte(d.fc->duration == AV_NOPTS_VALUE ? 0 : d.fc->duration));

  const AVCodecParameters* par = d.fc->streams[strom]->codecpar;
  const AVCodec* codec = avcodec_find_decoder(par->codec_id);
  if (!codec) throw std::runtime_error("decoder: none for this format");
  d.dec = da(avcodec_alloc_context3(codec));
  pruefe(avcodec_parameters_to_context(d.dec, par), "decoder");
  pruefe(avcodec_open2(d.dec, codec, nullptr), "decoder");
  d.paket = da(av_packet_alloc());
  d.rahmen = da(av_frame_alloc());
  Lader lader(d, puffer, abbrechen, o.max_samples);

  auto abholen = [&] {
    for (;;) {
      const int r = avcodec_receive_frame(d.dec, d.rahmen);
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return;
      pruefe(r, "decode");
      lader.rahmen(d.rahmen);
      av_frame_unref(d.rahmen);
    }
  };
  for (;;) {
    const int r = av_read_frame(d.fc, d.paket);
    if (r == AVERROR_EOF) break;
    pruefe(r, "read");
    if (d.paket->stream_index == strom) {
      const int s = avcodec_send_packet(d.dec, d.paket);
      av_packet_unref(d.paket);
      if (s != AVERROR(EAGAIN)) pruefe(s, "decode");
      abholen();
    } else {
      av_packet_unref(d.paket);
    }
  }
  pruefe(avcodec_send_packet(d.dec, nullptr), "decode");
  abholen();
  lader.nachlauf();
  if (puffer.laenge == 0) throw SprecherFehler("zu_kurz");
  return puffer.ergebnis();
}

}  // namespace

std::size_t _erwartete_werte(long long dauer_us) noexcept {
  if (dauer_us <= 0) return 0;
  const double sek = static_cast<double>(dauer_us) / 1000000.0;
  if (sek > static_cast<double>(MAX_SEKUNDEN)) return 0;
  return static_cast<std::size_t>(std::floor(sek * RATE * 1.01)) + RATE;
}

Ton lade_16k(const std::filesystem::path& pfad, const core::CancelEvent* abbrechen, const LadeOptionen& o) {
  try {
    return laden(pfad, abbrechen, o);
  } catch (...) {
    throw fehler::aus_ausnahme(std::current_exception(), "datei");
  }
}

}  // namespace quorvel::sprecher::ton
