#include "files/konverter/messen.h"

#include "core/file_ops.h"
#include "files/konverter/arbeiter.h"
#include "files/konverter/ausfuehrung.h"

#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace quorvel::konverter::messen {
namespace fs = std::filesystem;
using erkennung::Typ;
using ziele::Schaetzung;

namespace {

// A folder of its own in the temporary location, removed with everything in
// it when the measurement ends, however it ends.
class Wegwerfordner {
 public:
  Wegwerfordner() {
    std::string muster = (fs::temp_directory_path() / "quorvel-groesse-XXXXXX").string();
    if (!::mkdtemp(muster.data())) throw fs::filesystem_error("mkdtemp", std::error_code(errno, std::generic_category()));
    pfad_ = muster;
  }
  ~Wegwerfordner() {
    try {
      file_ops::remove_all(pfad_);
    } catch (...) {
    }
  }
  const fs::path& pfad() const { return pfad_; }

 private:
  fs::path pfad_;
};

ausfuehrung::Fortschritt still() { return {[](double) {}, {}}; }

std::optional<Schaetzung> medien(const ziele::Erkannt& e, const ziele::Ziel& ziel, const ziele::Optionen& opt,
                                 const ziele::Faehigkeiten& f, const fehler::Abbruch& abbruch) {
  const double d = e.dauer.value_or(0);
  if (d <= 0) return std::nullopt;
  const bool gif = e.typ == Typ::VIDEO && ziel.id == "gif";
  const Stueck s = probe_stueck(d, gif);
  const auto t = arbeiter::tabelle();
  const arbeiter::MedienArbeiter& w = gif                              ? t->gif_umwandeln
                                      : ziel.ausgabe_typ == Typ::AUDIO ? t->ton_umwandeln
                                                                       : t->video_umwandeln;
  Wegwerfordner ordner;
  const fs::path probe = ordner.pfad() / ("probe" + ziel.endung);
  arbeiter::oder_noch_nicht(w)(e, ziel, opt, f, probe, still(), abbruch, s.von, s.laenge);
  return ergebnis(static_cast<double>(fs::file_size(probe)) * s.gesamt / s.laenge);
}

std::optional<Schaetzung> dokument(const ziele::Erkannt& e, const ziele::Ziel& ziel, const ziele::Optionen& opt,
                                   const ziele::Faehigkeiten& f, const fehler::Abbruch& abbruch) {
  if (e.groesse > MAX_DOKUMENT_PROBE) return std::nullopt;
  Wegwerfordner ordner;
  const fs::path probe = ordner.pfad() / ("probe" + ziel.endung);
  ausfuehrung::arbeiter_fuer(e, ziel)(e, ziel, opt, f, probe, still(), abbruch);
  return ergebnis(static_cast<double>(fs::file_size(probe)), 1.05);
}

std::optional<Schaetzung> bild(const ziele::Erkannt& e, const ziele::Ziel& ziel, const ziele::Optionen& opt,
                               const ziele::Faehigkeiten& f, const fehler::Abbruch& abbruch) {
  const ziele::Qualitaet q = ziele::wirksame_qualitaet(ziel, opt);
  const std::string fmt = ziel.id == "klein" ? ziele::kleiner_ziel(e, f).format : ziel.id;
  const auto probe = arbeiter::tabelle()->bild_probe;
  if (!probe) return std::nullopt;
  const auto r = probe(e, fmt, q, opt, abbruch);
  if (!r) return std::nullopt;
  return ergebnis(r->bytes, r->spanne);
}

}  // namespace

std::int64_t gerundet(double b) {
  const std::int64_t n = std::max<std::int64_t>(1, static_cast<std::int64_t>(std::trunc(b)));
  if (n < 100) return n;
  std::int64_t stelle = 1;
  for (std::int64_t rest = n; rest >= 100; rest /= 10) stelle *= 10;
  const std::int64_t q = n / stelle;
  const std::int64_t r = n % stelle;
  const bool auf = 2 * r > stelle || (2 * r == stelle && q % 2 != 0);
  return (q + (auf ? 1 : 0)) * stelle;
}

Schaetzung ergebnis(double b, double spanne) {
  Schaetzung s;
  s.bytes = gerundet(b);
  const double g = static_cast<double>(s.bytes);
  s.genau = false;
  s.niedrig = static_cast<std::int64_t>(std::trunc(g / spanne));
  s.hoch = static_cast<std::int64_t>(std::trunc(g * spanne));
  s.text = "ca. " + ziele::mb_text(g);
  s.gemessen = true;
  return s;
}

Fenster probe_fenster(int breite, int hoehe) {
  const double n = static_cast<double>(breite) * hoehe;
  if (n <= 1.2 * PROBE_PIXEL) return {0, 0, breite, hoehe, 1.0};
  const double s = std::sqrt(PROBE_PIXEL / n);
  const int bw = std::max(16, static_cast<int>(std::trunc(breite * s)));
  const int bh = std::max(16, static_cast<int>(std::trunc(hoehe * s)));
  const int x0 = static_cast<int>(std::floor((breite - bw) / 2.0));
  const int y0 = static_cast<int>(std::floor((hoehe - bh) / 2.0));
  return {x0, y0, bw, bh, n / (static_cast<double>(bw) * bh)};
}

Stueck probe_stueck(double dauer, bool gif) {
  const double l = std::min(PROBE_SEKUNDEN, dauer);
  return {std::max(0.0, (dauer - l) / 2), l, gif ? std::min(dauer, 30.0) : dauer};
}

Schaetzung schaetze_gemessen(const ziele::Erkannt& e, const ziele::Ziel& ziel, const ziele::Optionen& opt_in,
                             const std::optional<ziele::Faehigkeiten>& f_opt,
                             const std::optional<fehler::Abbruch>& abbruch_opt) {
  const ziele::Faehigkeiten f = f_opt ? *f_opt : ziele::faehigkeiten();
  const fehler::Abbruch abbruch = abbruch_opt.value_or(fehler::Abbruch());
  const bool wunsch = ziele::zielgroesse_gesetzt(opt_in);
  if (wunsch && ziel.zielgroesse_moeglich) {
    Schaetzung s = ziele::schaetze(e, ziel, opt_in, f);
    s.gemessen = true;
    return s;
  }
  ziele::Optionen opt = opt_in;
  if (!ziel.zielgroesse_moeglich) opt.zielgroesse_mb.reset();
  std::optional<Schaetzung> gemessen;
  try {
    if (e.typ == Typ::VIDEO || e.typ == Typ::AUDIO) {
      if (ziel.ausgabe_typ == Typ::AUDIO) {
        const ziele::TonPlan plan = ziele::ton_plan(e, ziel, opt, f);
        if (plan.bit_rate || plan.codec == "pcm_s16le") {
          Schaetzung s = ziele::schaetze(e, ziel, opt, f);
          s.gemessen = true;
          return s;
        }
      }
      gemessen = medien(e, ziel, opt, f, abbruch);
    } else if (e.typ == Typ::BILD) {
      gemessen = bild(e, ziel, opt, f, abbruch);
    } else if (e.typ == Typ::DOKUMENT || e.typ == Typ::TABELLE) {
      gemessen = dokument(e, ziel, opt, f, abbruch);
    }
  } catch (const fehler::KonverterAbbruch&) {
    throw;
  } catch (...) {
    gemessen.reset();  // no sample: the rule of thumb answers
  }
  return gemessen ? *gemessen : ziele::schaetze(e, ziel, opt, f);
}

}  // namespace quorvel::konverter::messen
