#include "dictation/injection/injector/schnapp_rueckgabe.h"

#include <fmt/core.h>

#include "dictation/injection/injector/ablage_geduld.h"
#include "dictation/injection/injector/ablage_lesen.h"
#include "dictation/injection/injector/protokoll_anschluss.h"
#include "dictation/injection/injector/rueckgabe_laeufer.h"
#include "platform/backend.h"
#include "platform/utf16.h"

namespace quorvel::injector {
namespace {

using zwischenablage::Schnappschuss;

// The user's copy made meanwhile stays; the reason goes into the log.
bool nutzer_hat_kopiert(const Schnappschuss& schnapp, const std::optional<std::string>& unser) {
  const std::size_t formate = schnapp.eintraege.size();
  if (unser) {
    if (!_fremder_text_drin(*unser)) return false;
    protokoll_zeile(fmt::format(
        "Zwischenablage NICHT zurueckgelegt: der Nutzer hat inzwischen selbst kopiert, seine Kopie "
        "bleibt ({} gesicherte Formate verfallen)",
        formate));
    return true;
  }
  if (!_fremde_kopie_liegt_drin(schnapp)) return false;
  protokoll_zeile(fmt::format(
      "Zwischenablage NICHT zurueckgelegt: der Nutzer hat inzwischen selbst kopiert (an der "
      "Formatliste abgelesen, das Nachlesen war unbrauchbar), seine Kopie bleibt ({} gesicherte "
      "Formate verfallen)",
      formate));
  return true;
}

void schnapp_job(std::uint64_t my_gen, SchnappTeil schnapp, std::optional<std::string> unser,
                 platform::Micros faellig) {
  auto& r = _rueckweg();
  _rueckgabe_job(
      {RueckgabeMarke::Art::schnapp, my_gen}, faellig, "Rueckweg der Zwischenablage abgebrochen",
      [&] {
        {
          std::lock_guard guard(r.lock);
          if (my_gen != r.schnapp_gen) return;
        }
        // The snapshot stays in the ledger while the job works, so a
        // dictation within the delay can still take it over.
        if (!nutzer_hat_kopiert(*schnapp, unser) && !_schnapp_zuruecklegen(*schnapp)) {
          _melde_rueckgabe_verloren();
        }
      },
      [&] {
        std::lock_guard guard(r.lock);
        if (my_gen == r.schnapp_gen) r.schnapp.reset();
      });
}

}  // namespace

void _ganze_ablage_zurueckgeben(SchnappTeil schnapp, const std::optional<std::string>& unser) {
  auto& r = _rueckweg();
  std::uint64_t my_gen = 0;
  {
    std::lock_guard guard(r.lock);
    r.schnapp = schnapp;
    my_gen = ++r.schnapp_gen;
    if (!schnapp) return;
    ++r.gen;
    r.original.reset();
  }
  const platform::Micros faellig = _faellig();
  _starte_rueckgabe([my_gen, schnapp, unser, faellig] { schnapp_job(my_gen, schnapp, unser, faellig); },
                    "Schnappschuss");
}

bool _schnapp_zuruecklegen(const Schnappschuss& schnapp) {
  const std::size_t formate = schnapp.eintraege.size();
  return _geduldig_zuruecklegen(Geduld{
      [&]() -> std::optional<bool> {
        try {
          return _rueckgabe_versuch([&] { return zwischenablage::zuruecklegen(schnapp); });
        } catch (const std::exception& e) {
          protokoll_zeile(fmt::format("Zuruecklegen der Zwischenablage warf ({})", e.what()));
          return false;
        }
      },
      [&](int anlauf) {
        protokoll_zeile(fmt::format(
            "Zwischenablage im {}. Anlauf VOLLSTAENDIG zurueckgelegt ({} Formate, {} Byte)", anlauf,
            formate, schnapp.bytes_gesamt()));
      },
      [&](int anlaeufe, bool beendet) {
        protokoll_zeile(fmt::format(
            "Zwischenablage NICHT zurueckgelegt: {} Formate des Nutzers nach {} Anlaeufen "
            "aufgegeben{}",
            formate, anlaeufe, beendet ? " (Quorvel wird beendet)" : ""));
      }});
}

bool _fremde_kopie_liegt_drin(const Schnappschuss& schnapp) {
  try {
    const Schnappschuss jetzt = zwischenablage::schnappschuss();
    if (!jetzt.vollstaendig || jetzt.eintraege == schnapp.eintraege) return false;
    return !_ist_unser_schnapp(jetzt);
  } catch (...) {
    return false;
  }
}

bool _ist_unser_schnapp(const Schnappschuss& jetzt) {
  for (const auto& [fmt, bytes] : jetzt.eintraege) {
    if (fmt != zwischenablage::CF_UNICODETEXT) continue;
    if (bytes.size() % 2 != 0) return false;
    std::u16string einheiten;
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
      einheiten.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
    }
    while (!einheiten.empty() && einheiten.back() == u'\0') einheiten.pop_back();
    return _rueckweg().ist_unser(platform::to_utf8(einheiten));
  }
  return false;
}

}  // namespace quorvel::injector
