#include "files/tonwerk/audio.h"

#include "files/konverter/fehler.h"
#include "files/konverter/medien/intern.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <cmath>
#include <new>
#include <stdexcept>

namespace quorvel::tonwerk::audio {

namespace intern = konverter::medien::intern;

namespace {
struct SwrFrei {
  void operator()(SwrContext* s) const noexcept { swr_free(&s); }
};
}  // namespace

struct StromLeser::Zustand {
  std::filesystem::path pfad;
  int rate = 0;
  int kanaele = 1;
  Optionen opt;
  std::size_t grenze = 0;
  enum class Phase { NEU, LAEUFT, ENDE } phase = Phase::NEU;

  std::unique_ptr<intern::Eingang> ein;
  intern::CodecPtr dec;
  std::unique_ptr<SwrContext, SwrFrei> swr;
  intern::PaketPtr paket;
  intern::FramePtr frame;
  int strom = -1;
  AVRational zeitbasis{1, 1};
  bool datei_zu_ende = false;
  bool dekoder_leer = false;
  Proben offen_stueck;

  void schliessen() {
    swr.reset();
    dec.reset();
    ein.reset();
    paket.reset();
    frame.reset();
  }

  void starten() {
    offen_stueck = Proben(kanaele);
    ein = std::make_unique<intern::Eingang>();
    intern::oeffnen(*ein, pfad);
    for (unsigned i = 0; i < ein->ctx->nb_streams; ++i)
      if (ein->ctx->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
        strom = static_cast<int>(i);
        break;
      }
    if (strom < 0) {
      schliessen();
      phase = Phase::ENDE;
      return;
    }
    const AVStream* s = ein->ctx->streams[strom];
    zeitbasis = s->time_base;
    dec = intern::dekoder_fuer(s);
    paket = intern::neues_paket();
    frame = intern::neuer_frame();
    phase = Phase::LAEUFT;
  }

  void swr_fuer(const AVFrame* f) {
    if (swr) return;
    AVChannelLayout aus{};
    av_channel_layout_default(&aus, kanaele);
    AVChannelLayout ein_layout{};
    if (f->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || f->ch_layout.nb_channels == 0)
      av_channel_layout_default(&ein_layout, f->ch_layout.nb_channels > 0 ? f->ch_layout.nb_channels : 1);
    else
      intern::pruefen(av_channel_layout_copy(&ein_layout, &f->ch_layout), "channel layout");
    SwrContext* roh = nullptr;
    const int r = swr_alloc_set_opts2(&roh, &aus, AV_SAMPLE_FMT_FLTP, rate, &ein_layout,
                                      static_cast<AVSampleFormat>(f->format), f->sample_rate, 0, nullptr);
    av_channel_layout_uninit(&ein_layout);
    av_channel_layout_uninit(&aus);
    swr.reset(roh);
    intern::pruefen(r, "resampler");
    intern::pruefen(swr_init(swr.get()), "resampler");
  }

  // Resamples `f` (none drains) and appends the output.
  void umwandeln(const AVFrame* f) {
    if (!swr) return;
    const int platz = swr_get_out_samples(swr.get(), f ? f->nb_samples : 0);
    if (platz <= 0) return;
    Proben neu(kanaele, static_cast<std::size_t>(platz));
    uint8_t* ziel[2] = {reinterpret_cast<uint8_t*>(neu.zeile(0).data()),
                        reinterpret_cast<uint8_t*>(neu.zeile(kanaele - 1).data())};
    const int n = swr_convert(swr.get(), ziel, platz, f ? const_cast<const uint8_t**>(f->extended_data) : nullptr,
                              f ? f->nb_samples : 0);
    intern::pruefen(n, "resample");
    neu.kuerzen(static_cast<std::size_t>(n));
    offen_stueck.anhaengen(neu);
  }

  void frame_nehmen() {
    if (opt.abbruch) opt.abbruch->pruefen();
    if (opt.fortschritt && opt.dauer && *opt.dauer != 0.0 && frame->pts != AV_NOPTS_VALUE) {
      const double t = static_cast<double>(frame->pts) * av_q2d(zeitbasis);
      opt.fortschritt(std::min(1.0, t / *opt.dauer));
    }
    swr_fuer(frame.get());
    umwandeln(frame.get());
    av_frame_unref(frame.get());
  }

  // Decodes until a piece is full or the track has ended; true at the end.
  bool weiter() {
    while (true) {
      const int r = avcodec_receive_frame(dec.get(), frame.get());
      if (r >= 0) {
        frame_nehmen();
        if (offen_stueck.laenge() >= grenze) return false;
        continue;
      }
      if (r == AVERROR_EOF) return true;
      if (r != AVERROR(EAGAIN)) intern::werfen(r, "decode audio", pfad);
      if (datei_zu_ende) {
        intern::pruefen(avcodec_send_packet(dec.get(), nullptr), "decode audio", pfad);
        continue;
      }
      const int g = av_read_frame(ein->ctx, paket.get());
      if (g == AVERROR_EOF) {
        datei_zu_ende = true;
        continue;
      }
      intern::pruefen(g, "read", pfad);
      if (paket->stream_index == strom) {
        const int s = avcodec_send_packet(dec.get(), paket.get());
        av_packet_unref(paket.get());
        if (s < 0 && s != AVERROR(EAGAIN)) intern::werfen(s, "decode audio", pfad);
      } else {
        av_packet_unref(paket.get());
      }
    }
  }

  std::optional<Proben> naechstes() {
    if (phase == Phase::ENDE) return std::nullopt;
    try {
      if (phase == Phase::NEU) {
        starten();
        if (phase == Phase::ENDE) return std::nullopt;
      }
      const bool ende = weiter();
      if (!ende) {
        Proben stueck = std::move(offen_stueck);
        offen_stueck = Proben(kanaele);
        return stueck;
      }
      umwandeln(nullptr);
    } catch (...) {
      schliessen();
      phase = Phase::ENDE;
      throw;
    }
    schliessen();
    phase = Phase::ENDE;
    if (offen_stueck.leer()) return std::nullopt;
    return std::move(offen_stueck);
  }
};

StromLeser::StromLeser(std::filesystem::path pfad, int rate, int kanaele, Optionen opt)
    : z_(std::make_unique<Zustand>()) {
  if (rate <= 0 || !(std::trunc(opt.chunk_s * rate) >= 1.0))
    throw std::invalid_argument("Stueckgroesse unter einer Probe");
  z_->pfad = std::move(pfad);
  z_->rate = rate;
  z_->kanaele = kanaele >= 2 ? 2 : 1;
  z_->grenze = static_cast<std::size_t>(std::trunc(opt.chunk_s * rate));
  z_->opt = std::move(opt);
}

StromLeser::StromLeser(std::filesystem::path pfad, int rate, int kanaele)
    : StromLeser(std::move(pfad), rate, kanaele, Optionen{}) {}

StromLeser::~StromLeser() = default;

std::optional<Proben> StromLeser::naechstes() { return z_->naechstes(); }

bool StromLeser::offen() const { return z_->ein != nullptr; }

}  // namespace quorvel::tonwerk::audio
