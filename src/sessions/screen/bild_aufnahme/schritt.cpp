#include "core/logging.h"
#include "sessions/screen/bild_aufnahme/aufnahme_zustand.h"
#include "sessions/screen/bild_aufnahme_daza/fehler.h"

namespace quorvel::bild_aufnahme {

namespace {

logging::Channel& log() { return logging::get("bild_aufnahme"); }

}  // namespace

double BildAufnahme::Zustand::schritt() {
  if (e.last) erzwinge = true;
  bool pausiert = false, marke = false;
  std::int64_t jetzt_ = 0, zeit = 0;
  bool ist_offen = false;
  {
    std::lock_guard l(lock);
    pausiert = uhr->pausiert();
    jetzt_ = jetzt();
    zeit = uhr->zeit(jetzt_);
    marke = pause_marke;
    pause_marke = false;
    ist_offen = offen;
  }
  if (pausiert) {
    if (marke) halte_bis(zeit);
    return e.fristen.pause_takt_s;
  }
  if (!ist_offen) return versuche_neu(jetzt_, zeit);
  const auto [dran, versaeumt] = takt.pruefe(zeit);
  if (!dran) return static_cast<double>(takt.rest(zeit)) / 1e7;
  try {
    const std::optional<Aufnahme> a = quelle->hole(0);
    const bool neu = a && a->neu;
    if (neu) hat_bild = true;
    const bool mit = mit_zeiger;
    const bool sichtbar = mit && quelle->zeiger().sichtbar;
    const bool bewegt = a && a->zeiger_bewegt && mit && (sichtbar || zeiger_war);
    zeiger_war = sichtbar;
    {
      std::lock_guard l(lock);
      zugeschnitten = quelle->zugeschnitten();
    }
    if (hat_bild && (neu || bewegt || erzwinge || zeit - letzte >= STILL_100NS)) {
      std::int64_t stempel = zeit;
      if (a && a->zeit_100ns != 0) {
        std::int64_t vorgelegt = 0;
        {
          std::lock_guard l(lock);
          vorgelegt = uhr->zeit(a->zeit_100ns);
        }
        stempel = std::min(zeit, std::max(letzte + 1, vorgelegt));
      }
      schreibe(stempel);
      erzwinge = false;
      std::lock_guard l(lock);
      if (neu || bewegt) {
        ++bilder;
        ausgelassen += versaeumt;
      } else {
        ++wiederholt;
      }
    }
  } catch (const bild_aufnahme_daza::BildFehler& f) {
    if (!f.weg()) throw;
    quelle_weg(jetzt_, zeit, f.what());
    return e.fristen.neu_takt_s;
  }
  std::int64_t nach = 0;
  {
    std::lock_guard l(lock);
    nach = uhr->zeit(jetzt());
  }
  return static_cast<double>(takt.rest(nach)) / 1e7;
}

void BildAufnahme::Zustand::schreibe(std::int64_t stempel) {
  // The first frame of a file stands at 0, whatever slot wrote it.
  if (letzte < 0) stempel = 0;
  stempel = std::max(stempel, letzte + 1);
  try {
    schreibe_einmal(stempel);
  } catch (const bild_aufnahme_daza::BildFehler& f) {
    if (f.weg() || letzte >= 0 || !(hardware || gpu || fragmentiert)) throw;
    log().warning("Schreiber verweigert das erste Bild ({})", f.what());
    schreiber->frei();
    bild_aufnahme_daza::SchreiberWahl w;
    w.bitrate = bitrate_wirksam ? bitrate_wirksam : e.bitrate;
    w.hardware = false;
    w.aus_breite = aus_breite;
    w.aus_hoehe = aus_hoehe;
    w.fragmentiert = false;
    nimm_schreiber(e.daza->oeffne_schreiber(pfad, breite, hoehe, bildrate, w));
    schreibe_einmal(stempel);
  }
  std::lock_guard l(lock);
  letzte = stempel;
}

void BildAufnahme::Zustand::schreibe_einmal(std::int64_t stempel) {
  schreiber->schreibe(stempel, takt.schritt, [this](std::uint8_t* ziel, int schritt_) { fuelle(ziel, schritt_); });
}

void BildAufnahme::Zustand::fuelle(std::uint8_t* ziel, int schritt_) {
  quelle->fuelle(ziel, schritt_);
  if (schritt_ != breite * 4) return;
  try {
    const auto jetzt_ = zeiger_jetzt();
    if (!jetzt_) return;
    Flaeche f{ziel, breite, hoehe, schritt_};
    zeichne_zeiger(f, *jetzt_->second, jetzt_->first.x, jetzt_->first.y);
  } catch (const std::exception& fehl) {
    log().log(logging::Level::Error, "Mauszeiger nicht gemalt", fehl.what());
    mit_zeiger = false;
  }
}

void BildAufnahme::Zustand::halte_bis(std::int64_t zeit) {
  const std::int64_t stempel = zeit - takt.schritt;
  // A stop before the first pass still leaves the first frame at 0.
  if (!hat_bild || !quelle || !schreiber || (letzte >= 0 && stempel <= letzte)) return;
  try {
    schreibe(stempel);
    std::lock_guard l(lock);
    ++wiederholt;
  } catch (const bild_aufnahme_daza::BildFehler& f) {
    log().warning("Schlussbild nicht schreibbar: {}", f.what());
  }
}

std::optional<std::pair<bild_aufnahme_daza::Zeiger, std::shared_ptr<const ZeigerBild>>>
BildAufnahme::Zustand::zeiger_jetzt() {
  if (!mit_zeiger || !quelle) return std::nullopt;
  const bild_aufnahme_daza::Zeiger z = quelle->zeiger();
  if (!z.sichtbar || !z.form) return std::nullopt;
  // Each shape object is converted once, a failed one included.
  if (z.form != zeiger_form) {
    zeiger_form = z.form;
    zeiger_bild = bild_aufnahme::zeiger_bild(*z.form);
  }
  if (!zeiger_bild) return std::nullopt;
  return std::make_pair(z, zeiger_bild);
}

}  // namespace quorvel::bild_aufnahme
