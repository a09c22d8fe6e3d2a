#include "files/konverter/medien/gif.h"

#include "files/konverter/medien/codec_optionen.h"
#include "files/konverter/medien/drehung.h"
#include "files/konverter/medien/farben.h"
#include "files/konverter/medien/gif_palette.h"
#include "files/konverter/medien/intern.h"
#include "files/konverter/medien/medien.h"
#include "files/konverter/medien/wachen.h"

extern "C" {
#include <libavutil/pixfmt.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>

namespace quorvel::konverter::medien {
namespace gif {

ziele::GifMasse masse(const erkennung::Erkannt& e, ziele::Qualitaet q, std::optional<int> max_breite) {
  ziele::GifMasse m = ziele::gif_masse(e, q);
  if (max_breite && *max_breite != 0 && m.breite > *max_breite) {
    m.hoehe = static_cast<int>(static_cast<long long>(m.hoehe) * *max_breite / m.breite);
    m.breite = *max_breite;
  }
  m.breite = std::max(2, m.breite - m.breite % 2);
  m.hoehe = std::max(2, m.hoehe - m.hoehe % 2);
  return m;
}

Raster::Urteil Raster::urteil(std::optional<double> t_roh) {
  double t = t_roh.value_or(behalten_ / fps_);
  if (!t0_) t0_ = t;
  t -= *t0_;
  zeit_ = t;
  if (t > bis_) return Urteil::ENDE;
  // Times on the grid may come out a hair early in floating point.
  if (t + 0.000001 < naechste_) return Urteil::AUSLASSEN;
  naechste_ += 1.0 / fps_;
  letzte_ = t;
  ++behalten_;
  return Urteil::NEHMEN;
}

std::vector<std::size_t> muster(std::size_t bilder) {
  const std::size_t schritt = std::max<std::size_t>(1, bilder / 16);
  std::vector<std::size_t> aus;
  for (std::size_t i = 0; i < bilder && aus.size() < 16; i += schritt) aus.push_back(i);
  return aus;
}

}  // namespace gif

namespace {

using intern::FramePtr;

// Packed RGB of a kept yuv420p frame, made when it is needed: the frames
// wait as yuv420p, half the memory of RGB.
std::vector<std::uint8_t> rgb_aus(const AVFrame* yuv) {
  FramePtr rgb = skalieren(yuv, yuv->width, yuv->height, AV_PIX_FMT_RGB24);
  std::vector<std::uint8_t> aus(static_cast<std::size_t>(yuv->width) * 3 * static_cast<std::size_t>(yuv->height));
  for (int y = 0; y < yuv->height; ++y)
    std::memcpy(aus.data() + static_cast<std::size_t>(y) * yuv->width * 3,
                rgb->data[0] + static_cast<std::ptrdiff_t>(y) * rgb->linesize[0], static_cast<std::size_t>(yuv->width) * 3);
  return aus;
}

}  // namespace

std::vector<texte::T> gif_umwandeln(const erkennung::Erkannt& quelle, const ziele::Ziel& ziel,
                                    const ziele::Optionen& opt, const ziele::Faehigkeiten&,
                                    const std::filesystem::path& tmp, const ausfuehrung::Fortschritt& fortschritt,
                                    const fehler::Abbruch& abbruch, std::optional<double> von_opt,
                                    std::optional<double> laenge) {
  const auto melde = [&](double w) {
    if (fortschritt.wert) fortschritt.wert(w);
  };
  const double von = von_opt.value_or(0.0);
  const ziele::Qualitaet q = ziele::wirksame_qualitaet(ziel, opt);
  const int grad = drehung_lesen(quelle.pfad);
  const erkennung::Erkannt e = angezeigt(quelle, grad);
  const ziele::GifMasse m = gif::masse(e, q, opt.max_breite);
  std::vector<texte::T> hinweise;
  const double dauer = e.dauer.value_or(0.0);
  double bis = dauer > 0 ? std::min(dauer, double{ziele::GIF_MAX_SEKUNDEN}) : ziele::GIF_MAX_SEKUNDEN;
  if (laenge) bis = std::min(bis, *laenge);
  if (dauer > ziele::GIF_MAX_SEKUNDEN && !laenge)
    hinweise.emplace_back(
        "konv.h.gifGekuerzt",
        "Ein GIF wird schnell riesig: übernommen wurden nur die ersten {sek} Sekunden.",
        texte::Werte{{"sek", std::int64_t{ziele::GIF_MAX_SEKUNDEN}}});

  std::vector<FramePtr> bilder;
  gif::Raster raster(m.fps, bis);
  {
    intern::Eingang ein;
    intern::oeffnen(ein, e.pfad);
    if (von > 0) av_seek_frame(ein.ctx, -1, static_cast<std::int64_t>(von * 1000000.0), AVSEEK_FLAG_BACKWARD);
    const int vin = intern::erster_film(ein.ctx);
    if (vin < 0)
      throw fehler::KonverterFehler(texte::T("konv.m.keinBild", "In der Datei ist kein Bild zu finden."), "",
                                    "K-KEIN-BILD");
    for (unsigned i = 0; i < ein.ctx->nb_streams; ++i)
      if (static_cast<int>(i) != vin) ein.ctx->streams[i]->discard = AVDISCARD_ALL;
    const AVStream* s = ein.ctx->streams[vin];
    auto dec = intern::dekoder_fuer(s);
    Dreher dreher(grad);
    const bool quer = grad == 90 || grad == 270;
    auto paket = intern::neues_paket();
    auto frame = intern::neuer_frame();
    auto lies = [&](AVPacket* p) { return av_read_frame(ein.ctx, p); };
    bool ende = false, eof = false;
    while (!ende) {
      if (!eof) {
        const int r = ohne_leere(lies, paket.get());
        if (r == AVERROR_EOF) {
          eof = true;
          intern::pruefen(avcodec_send_packet(dec.get(), nullptr), "decode");
        } else {
          intern::pruefen(r, "read", e.pfad);
          const int g = avcodec_send_packet(dec.get(), paket.get());
          av_packet_unref(paket.get());
          if (g != AVERROR_INVALIDDATA) intern::pruefen(g, "decode");
        }
      }
      while (!ende) {
        const int r = avcodec_receive_frame(dec.get(), frame.get());
        if (r == AVERROR(EAGAIN)) break;
        if (r == AVERROR_EOF || r == AVERROR_INVALIDDATA) {
          ende = r == AVERROR_EOF || eof;
          break;
        }
        intern::pruefen(r, "decode");
        abbruch.pruefen();
        const auto urteil = raster.urteil(
            sekunden(frame->best_effort_timestamp, s->time_base.num, s->time_base.den));
        if (urteil == gif::Raster::Urteil::ENDE) ende = true;
        if (urteil == gif::Raster::Urteil::NEHMEN) {
          FramePtr bild = skalieren(frame.get(), quer ? m.hoehe : m.breite, quer ? m.breite : m.hoehe,
                                    AV_PIX_FMT_YUV420P);
          bild->time_base = s->time_base;
          bilder.push_back(dreher(std::move(bild)));
          melde(bis > 0 ? 0.8 * std::min(1.0, raster.zeit() / bis) : 0.0);
        }
        av_frame_unref(frame.get());
      }
    }
  }
  if (!laenge && von <= 0 && dauer > 0 && !bilder.empty()) {
    const double soll = std::min(dauer, double{ziele::GIF_MAX_SEKUNDEN});
    // The source time covered, not the frame count over the GIF's rate: a
    // source slower than the GIF keeps every frame and would read as cut off.
    const double ist = raster.abgedeckt();
    if (ist_zu_kurz(soll, ist, std::nullopt)) hinweise.push_back(hinweis_kuerzer(soll, ist));
  }
  if (bilder.empty())
    throw fehler::KonverterFehler(texte::T("konv.m.keinBildLesen", "Aus dem Video ließ sich kein Bild lesen."), "",
                                  "K-DATEI-DEFEKT");

  const auto auswahl = gif::muster(bilder.size());
  const std::size_t flaeche = static_cast<std::size_t>(m.breite) * 3 * static_cast<std::size_t>(m.hoehe);
  std::vector<std::uint8_t> streifen;
  streifen.reserve(flaeche * auswahl.size());
  for (const std::size_t i : auswahl) {
    const auto rgb = rgb_aus(bilder[i].get());
    streifen.insert(streifen.end(), rgb.begin(), rgb.end());
  }
  gif::Abbilder abbilder(gif::median_cut(streifen.data(), streifen.size() / 3));
  streifen = {};
  const bool dither = q == ziele::Qualitaet::BESTE;
  std::vector<gif::Bild> fertig;
  fertig.reserve(bilder.size());
  for (std::size_t i = 0; i < bilder.size(); ++i) {
    abbruch.pruefen();
    const auto rgb = rgb_aus(bilder[i].get());
    fertig.push_back({abbilder.abbilden(rgb.data(), m.breite, m.hoehe, m.breite * 3, dither)});
    bilder[i].reset();  // its indexes take a third of its memory
    melde(0.8 + 0.15 * static_cast<double>(i + 1) / static_cast<double>(bilder.size()));
  }
  gif::schreiben(tmp, m.breite, m.hoehe, abbilder.palette(), fertig,
                 static_cast<int>(std::nearbyint(1000.0 / m.fps)));
  return hinweise;
}

}  // namespace quorvel::konverter::medien
