#include "dictation/injection/injector/ablage_rettung.h"

#include <fmt/core.h>

#include "core/logging.h"
#include "core/text/utf8_text.h"
#include "dictation/injection/injector/ablage_geduld.h"
#include "dictation/injection/injector/ablage_lesen.h"
#include "dictation/injection/injector/ablage_wache.h"
#include "dictation/injection/injector/ablage_wunsch.h"
#include "dictation/injection/injector/clipboard_setzen.h"
#include "dictation/injection/injector/protokoll_anschluss.h"
#include "dictation/injection/injector/schnapp_rueckgabe.h"
#include "dictation/injection/injector/text_rueckgabe.h"
#include "dictation/injection/injector/zwischenablage_rueckweg.h"

namespace quorvel::injector {
namespace {

const std::string ZWISCHENABLAGE = "zwischenablage";
const std::string GESCHEITERT = "gescheitert";

// What of the user's would have to come back, and may it be read first.
struct Vorher {
  bool lesbar = true;
  std::string old;
};

Vorher was_zurueck_muss(bool behalten, const std::optional<std::string>& schwebend,
                        const std::optional<zwischenablage::Befund>& befund) {
  if (behalten) return {true, ""};
  if (schwebend) return {true, *schwebend};
  auto [lesbar, old] = _ablage_lesen(befund);
  if (lesbar && _rueckweg().ist_unser(old)) old.clear();
  return {lesbar, old};
}

bool kette_erschoepft(AblageKunde& kunde, bool rest_liegt, std::size_t n) {
  kunde.blockiere(rest_liegt ? ZWISCHENABLAGE : GESCHEITERT);
  protokoll_zeile(fmt::format("kette erschoepft: {}, Methode {}, {} Zeichen offen", kunde.grund(),
                              kunde.methode(), n));
  logging::get("injector").warning("Einfuegen fehlgeschlagen ({}, Methode {}, {} Zeichen offen)",
                                   kunde.grund(), kunde.methode(), n);
  return false;
}

}  // namespace

bool _rette_in_zwischenablage(AblageKunde& kunde, const std::string& rest, bool selbst_einfuegen,
                              const StrgV& strg_v) {
  const std::size_t n = text::utf8_length(rest);
  const bool behalten = diktat_in_ablage();
  auto& r = _rueckweg();
  std::optional<std::string> schwebend;
  SchnappTeil schwebender_schnapp;
  {
    std::lock_guard guard(r.lock);
    schwebend = r.original;
    schwebender_schnapp = r.schnapp;
  }
  const auto [wache_sagt_nein, befund] = _wache_und_befund();
  const Vorher vorher = was_zurueck_muss(behalten, schwebend, befund);
  const std::size_t m = text::utf8_length(vorher.old);
  const bool zurueckgeben = !vorher.old.empty() && !behalten;
  bool darf_schreiben = !wache_sagt_nein && (behalten || vorher.lesbar);
  const bool ablage_wird_ueberschrieben = schwebender_schnapp != nullptr;

  // A deposit stays, so it may only go where nothing of the user's is lost
  // and no pending hand-back replaces it 1.5 s later.
  if (!selbst_einfuegen && darf_schreiben && zurueckgeben) {
    darf_schreiben = false;
    protokoll_zeile(fmt::format(
        "weg=ablage unterlassen: {} Zeichen NICHT abgelegt, die Zwischenablage des Nutzers ist "
        "belegt (Einstellung '{}' aus)",
        n, ABLAGE_SCHLUESSEL));
  } else if (!selbst_einfuegen && darf_schreiben && ablage_wird_ueberschrieben) {
    darf_schreiben = false;
    protokoll_zeile(fmt::format(
        "weg=ablage unterlassen: {} Zeichen NICHT abgelegt, die gesicherte Zwischenablage des "
        "Nutzers kommt in {} s zurueck und wuerde sie ueberschreiben",
        n, _RESTORE_NACH));
  }

  const bool gerettet = darf_schreiben && _ablage_selbst_beschreiben(rest);
  if (gerettet && selbst_einfuegen && kunde.methode() != "paste" &&
      !kunde.weiche("paste", "rettung", n)) {
    selbst_einfuegen = false;
  }

  if (gerettet) {
    {
      std::lock_guard guard(r.lock);
      ++r.gen;
      r.original.reset();
    }
    // The own write superseded a pending snapshot hand-back; the snapshot
    // holds all the user had, so it is ordered again behind the rest.
    if (ablage_wird_ueberschrieben) _ganze_ablage_zurueckgeben(schwebender_schnapp, rest);
    if (zurueckgeben) {
      _schedule_clipboard_restore(vorher.old, rest);
      protokoll_zeile(fmt::format(
          "weg=rettung: {} Zeichen der Zwischenablage gesichert, sie kommen in {} s zurueck", m,
          _RESTORE_NACH));
    }
  } else if (zurueckgeben) {
    std::uint64_t offen = 0;
    {
      std::lock_guard guard(r.lock);
      if (schwebend) offen = r.gen;
    }
    protokoll_zeile(schwebend
                        ? fmt::format("weg=rettung: nichts abgelegt, der bestellte Rueckweg (#{}) "
                                      "bleibt stehen - {} Zeichen kommen zurueck",
                                      offen, m)
                        : fmt::format("weg=rettung: nichts abgelegt, die Zwischenablage des "
                                      "Nutzers ({} Zeichen) ist unberuehrt",
                                      m));
  }

  const bool rest_liegt = gerettet && !zurueckgeben && !ablage_wird_ueberschrieben;
  kunde.rest_in_ablage(rest_liegt);
  if (!gerettet) return kette_erschoepft(kunde, rest_liegt, n);

  if (!selbst_einfuegen) {
    kunde.blockiere(ZWISCHENABLAGE);
    protokoll_zeile(fmt::format(
        "weg=ablage: {} Zeichen liegen zum Einfuegen bereit (im Strom wird nie selbst Strg+V "
        "gedrueckt)",
        n));
    return false;
  }

  std::optional<bool> bestaetigt;
  try {
    if (!kunde.modifier_frei("weg=rettung")) {
      throw std::runtime_error("Modifikatortaste gehalten, kein Strg+V");
    }
    bestaetigt = strg_v();
  } catch (const std::exception& e) {
    protokoll_zeile(fmt::format(
        "weg=rettung Strg+V abgelehnt ({}), {} Zeichen liegen zum Einfuegen bereit", e.what(), n));
    return kette_erschoepft(kunde, rest_liegt, n);
  }
  if (bestaetigt == false) {
    kunde.blockiere(rest_liegt ? ZWISCHENABLAGE : GESCHEITERT);
    protokoll_zeile(fmt::format(
        "weg=rettung offen: Strg+V ging raus, das Zielfenster holt nichts ab, {} Zeichen liegen "
        "zum Einfuegen bereit",
        n));
    return false;
  }
  kunde.entblocke();
  kunde.zugestellt(n);
  protokoll_zeile(
      fmt::format("weg=rettung griff, {} Zeichen ueber Zwischenablage und eigenes Strg+V zugestellt", n));
  return true;
}

void _diktat_ablegen(AblageKunde& kunde, const std::string& text) {
  if (text.empty() || !diktat_in_ablage()) return;
  const std::size_t n = text::utf8_length(text);
  auto& r = _rueckweg();
  if (kunde.grund() == ZWISCHENABLAGE) {
    protokoll_zeile(fmt::format(
        "ablage bestellt: der Rest bleibt liegen, dem Nutzer ist Strg+V angesagt - das ganze Diktat "
        "({} Zeichen) haette ihn doppelt eingefuegt",
        n));
    return;
  }
  if (kunde.bestellte_kopie() == text) {
    r.merke_eigenen(text);
    protokoll_zeile(fmt::format(
        "ablage bestellt: {} Zeichen bereits vor Strg+V geprüft, kein weiterer Ablagezugriff", n));
    return;
  }
  const bool nichttext = _clipboard_hat_nichttext();
  if (nichttext) {
    protokoll_zeile(
        "ablage bestellt: ueberschreibt Bild oder Dateien in der Zwischenablage (so eingestellt)");
  }
  bool ok = false;
  {
    std::lock_guard guard(r.lock);
    const bool vorhanden = !nichttext && _ablage_text() == text;
    ok = vorhanden || _clipboard_setzen(text);
    if (ok) _bestellte_ablage_behalten();
  }
  r.merke_eigenen(text);
  protokoll_zeile(fmt::format("ablage bestellt ({}): {} Zeichen {}", ABLAGE_SCHLUESSEL, n,
                              ok ? "liegen bereit" : "liessen sich NICHT ablegen"));
}

}  // namespace quorvel::injector
