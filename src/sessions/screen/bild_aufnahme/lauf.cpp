#include <stdexcept>

#include "core/logging.h"
#include "sessions/screen/bild_aufnahme/aufnahme_zustand.h"
#include "sessions/screen/bild_aufnahme_daza/fehler.h"
#include "sessions/screen/dd_teilen/dd_teilen.h"

namespace quorvel::bild_aufnahme {

namespace {

logging::Channel& log() { return logging::get("bild_aufnahme"); }

}  // namespace

std::string text_von(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& f) {
    return f.what();
  } catch (...) {
    return "unbekannter Fehler";
  }
}

std::string fehler_grund(const std::exception_ptr& e) { return "fehler: " + text_von(e); }

void BildAufnahme::Zustand::lauf() {
  faden = std::this_thread::get_id();
  dd_teilen::tor().aufnahme_beginnt();
  std::optional<bild_aufnahme_daza::Marke> marke;
  bool offen_ok = false;
  try {
    marke = e.daza->beginne();
    oeffne();
    offen_ok = true;
  } catch (...) {
    const auto fehl = std::current_exception();
    std::lock_guard l(lock);
    startfehler = fehl;
    zustand = "fehler";
    fehler = fehl;
    grund = fehler_grund(fehl);
  }
  bereit.setze();
  if (offen_ok) {
    try {
      while (!halt.gesetzt()) {
        {
          std::lock_guard l(lock);
          ++schritte;
        }
        e.daza->warte(schritt(), halt);
      }
      schluss("gestoppt");
    } catch (...) {
      const auto fehl = std::current_exception();
      log().log(logging::Level::Error, "Bildaufnahme abgebrochen", text_von(fehl));
      schluss(fehler_grund(fehl), fehl);
    }
  }
  raeume();
  if (marke) {
    try {
      e.daza->beende(*marke);
    } catch (...) {
    }
  }
  dd_teilen::tor().aufnahme_endet();
  fertig.setze();
}

void BildAufnahme::Zustand::oeffne() {
  Kern& daza = *e.daza;
  const auto liste = daza.bildschirme();
  const auto wahl = bild_aufnahme::ersatz(liste, e.bildschirm, e.lage);
  if (!wahl) {
    // The chosen screen is gone: another one is never filmed in its place.
    log().warning("Bildschirm {} nicht da, kein Ersatz", literal(e.bildschirm));
    {
      std::lock_guard l(lock);
      zustand = "beendet";
      grund = "bildschirm_weg";
      abweichung = uhr ? uhr->zeit(jetzt()) : 0;
    }
    halt.setze();
    melde("ende", {{"grund", "bildschirm_weg"}});
    return;
  }
  if (wahl->ersetzt) log().warning("Bildschirm {} nicht da, filme {}", literal(e.bildschirm), wahl->bildschirm.name);
  std::unique_ptr<Quelle> q = daza.oeffne_quelle(wahl->bildschirm.name);
  try {
    q->hole(e.fristen.erstes_bild_ms);
    if (q->breite() == 0 || q->hoehe() == 0) throw bild_aufnahme_daza::BildFehler("kein erstes Bild", 0x887A0027);
    const auto aus = ziel_groesse(q->breite(), q->hoehe(), e.hoechst_hoehe);
    std::int64_t bitrate = e.bitrate;
    if (bitrate == 0 && e.sparsam) {
      bitrate = std::max<std::int64_t>(400'000, bild_aufnahme_daza::bitrate_fuer(aus.first, aus.second, bildrate) / 2);
    }
    bild_aufnahme_daza::SchreiberWahl w;
    w.bitrate = bitrate;
    w.hardware = e.hardware;
    w.aus_breite = aus.first;
    w.aus_hoehe = aus.second;
    w.fragmentiert = e.fragmentiert;
    auto s = daza.oeffne_schreiber(pfad, q->breite(), q->hoehe(), bildrate, w);
    std::lock_guard l(lock);
    bitrate_wirksam = bitrate;
    bildschirm = wahl->bildschirm;
    ersetzt = wahl->ersetzt;
    breite = q->breite();
    hoehe = q->hoehe();
    aus_breite = aus.first;
    aus_hoehe = aus.second;
    quelle = std::move(q);
    offen = true;
    hat_bild = true;
    erzwinge = true;
    nimm_schreiber(std::move(s));
  } catch (...) {
    if (q) q->frei();
    throw;
  }
}

void BildAufnahme::Zustand::nimm_schreiber(bild_aufnahme_daza::Schreiber s) {
  std::lock_guard l(lock);
  kodierer = s.kodierer;
  hardware = s.hardware;
  gpu = s.gpu;
  fragmentiert = s.fragmentiert;
  schreiber.emplace(std::move(s));
}

void BildAufnahme::Zustand::schluss(const std::string& grund_, std::exception_ptr fehler_) {
  std::int64_t zeit = 0;
  {
    std::lock_guard l(lock);
    if (zustand == "beendet" || zustand == "fehler" || zustand == "bereit") return;
    zeit = uhr->zeit(jetzt());
  }
  std::string g = grund_;
  if (!fehler_) halte_bis(zeit);
  if (schreiber) {
    try {
      schreiber->schliesse();
    } catch (...) {
      const auto fehl = std::current_exception();
      log().error("MP4 nicht fertig geschrieben: {}", text_von(fehl));
      if (!fehler_) {
        fehler_ = fehl;
        g = fehler_grund(fehl);
      }
    }
  }
  {
    std::lock_guard l(lock);
    abweichung = letzte >= 0 ? zeit - (letzte + takt.schritt) : zeit;
    fehler = fehler_;
    grund = g;
    zustand = fehler_ ? "fehler" : "beendet";
  }
  if (g != "gestoppt") melde("ende", {{"grund", g}});
}

void BildAufnahme::Zustand::raeume() {
  std::unique_ptr<Quelle> q;
  std::optional<bild_aufnahme_daza::Schreiber> s;
  {
    std::lock_guard l(lock);
    zugeschnitten = quelle ? quelle->zugeschnitten() : zugeschnitten;
    offen = false;
    q = std::move(quelle);
    s = std::move(schreiber);
    schreiber.reset();
  }
  if (q) q->frei();
  if (s) s->frei();
}

void BildAufnahme::Zustand::melde(const std::string& name, const nlohmann::json& daten) {
  if (!e.auf_ereignis) return;
  try {
    e.auf_ereignis(name, daten);
  } catch (...) {
    log().log(logging::Level::Error, "auf_ereignis hat geworfen", text_von(std::current_exception()));
  }
}

}  // namespace quorvel::bild_aufnahme
