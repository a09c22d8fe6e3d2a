#include "files/konverter/medien/video.h"

#include "files/konverter/medien/drehung.h"
#include "files/konverter/medien/medien.h"
#include "files/konverter/medien/transkodieren.h"
#include "files/konverter/medien/wachen.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace quorvel::konverter::medien {
namespace video {

int gerade_(double n) {
  auto r = static_cast<long long>(std::nearbyint(n));
  if (r % 2 != 0) r -= 1;
  return static_cast<int>(r);
}

std::optional<std::int64_t> klein_grenze(const erkennung::Erkannt& e, const ziele::Ziel& ziel,
                                         const ziele::VideoPlan& p) {
  if (ziel.id != "klein" || p.crf || p.zielbytes.value_or(0) != 0) return std::nullopt;
  if (e.dauer.value_or(0) == 0 || e.groesse == 0) return std::nullopt;
  if (p.codec == "libvpx-vp9" || p.codec == "libsvtav1") return std::nullopt;
  const auto grenze =
      static_cast<std::int64_t>(static_cast<double>(e.groesse) * 8.0 / *e.dauer * 0.85 - static_cast<double>(p.audio_bps));
  if (50000 < grenze && grenze < p.bit_rate.value_or(0)) return grenze;
  return std::nullopt;
}

Paesse paesse(const ziele::VideoPlan& start, const Pass& pass, const std::function<std::uint64_t()>& groesse_von,
              const fehler::Abbruch& abbruch) {
  const std::int64_t zielbytes = start.zielbytes.value_or(0);
  struct Band {
    double von, bis;
  };
  const std::vector<Band> grenzen = zielbytes > 0 ? std::vector<Band>{{0.0, 0.5}, {0.5, 0.8}, {0.8, 1.0}}
                                                  : std::vector<Band>{{0.0, 1.0}};
  Paesse aus;
  ziele::VideoPlan p = start;
  aus.erreicht = pass(p, grenzen[0].von, grenzen[0].bis, true);
  if (zielbytes <= 0) return aus;
  bool verkleinert = false;
  auto groesse = static_cast<double>(groesse_von());
  const double ziel = static_cast<double>(zielbytes);
  for (std::size_t i = 1; i < grenzen.size(); ++i) {
    if (groesse <= ziel * 1.03 || p.bit_rate.value_or(0) == 0) break;
    const double faktor = ziel * 0.95 / groesse;
    int b = p.breite, h = p.hoehe;
    auto neu_br = static_cast<std::int64_t>(static_cast<double>(*p.bit_rate) * faktor);
    const double bpp = ziele::MIN_BPP(p.codec);
    double untergrenze = bpp * b * h * p.fps;
    if (static_cast<double>(neu_br) < untergrenze && std::min(b, h) > 120) {
      const double s = std::max(0.45, std::sqrt(static_cast<double>(neu_br) / untergrenze) + 0.05);
      const int b2 = gerade_(b * s), h2 = gerade_(h * s);
      if (std::min(b2, h2) >= 96) {
        b = b2, h = h2;
        verkleinert = true;
        untergrenze = bpp * b * h * p.fps;
      }
    }
    neu_br = std::max({static_cast<std::int64_t>(untergrenze), neu_br, std::int64_t{20000}});
    p.bit_rate = neu_br;
    p.crf.reset();
    p.breite = b;
    p.hoehe = h;
    abbruch.pruefen();
    aus.erreicht = pass(p, grenzen[i].von, grenzen[i].bis, false);
    groesse = static_cast<double>(groesse_von());
  }
  if (verkleinert)
    aus.hinweise.emplace_back("konv.h.videoKleiner", "Das Video wurde dafür kleiner gerechnet (weniger Bildpunkte).");
  if (groesse > ziel * 1.05)
    aus.hinweise.emplace_back("konv.h.groesserGewuenscht", "Die Datei ist etwas größer geworden als gewünscht.");
  return aus;
}

}  // namespace video

std::vector<texte::T> video_umwandeln(const erkennung::Erkannt& quelle, const ziele::Ziel& ziel,
                                      const ziele::Optionen& opt, const ziele::Faehigkeiten& f,
                                      const std::filesystem::path& tmp, const ausfuehrung::Fortschritt& fortschritt,
                                      const fehler::Abbruch& abbruch, std::optional<double> von,
                                      std::optional<double> laenge) {
  const int grad = drehung_lesen(quelle.pfad);
  const erkennung::Erkannt e = angezeigt(quelle, grad);
  ziele::VideoPlan p = ziele::video_plan(e, ziel, opt, f);
  if (p.codec.empty())
    throw fehler::KonverterFehler(
        texte::T("konv.m.videoBaustein", "Dafür fehlt in dieser Fassung der Video-Baustein."), "", "K-NOCH-NICHT");
  Transkodierung t;
  t.e = &e;
  t.tmp = tmp;
  t.container = p.container;
  if (p.mit_ton) t.ton_codec = p.audio_codec;
  const int quell_rate = e.abtastrate.value_or(0) > 0 ? *e.abtastrate : 48000;
  t.ton_rate = p.audio_codec == "libopus" ? 48000 : std::min(quell_rate, 48000);
  t.ton_kanaele = std::min(e.kanaele.value_or(0) > 0 ? *e.kanaele : 2, 2);
  if (p.audio_bps != 0) t.ton_bps = p.audio_bps;
  t.mit_tags = opt.metadaten_behalten;
  t.fortschritt = fortschritt.wert;
  t.abbruch = &abbruch;
  t.drehung = grad;
  if (const auto grenze = video::klein_grenze(e, ziel, p)) p.bit_rate = *grenze;
  const double start = von.value_or(0.0);
  const auto pass = [&](const ziele::VideoPlan& plan, double band_von, double band_bis, bool erster) {
    t.video = plan;
    t.pass_von = band_von;
    t.pass_bis = band_bis;
    t.von = erster ? start : 0.0;
    t.laenge = erster ? laenge : std::nullopt;
    return transkodieren(t);
  };
  auto ergebnis = video::paesse(p, pass, [&] { return std::filesystem::file_size(tmp); }, abbruch);
  if (ist_zu_kurz(e.dauer, ergebnis.erreicht, laenge) && start <= 0)
    ergebnis.hinweise.push_back(hinweis_kuerzer(*e.dauer, ergebnis.erreicht));
  return ergebnis.hinweise;
}

}  // namespace quorvel::konverter::medien
