#include "dictation/injection/injector/text_rueckgabe.h"

#include <fmt/core.h>

#include "core/text/utf8_text.h"
#include "dictation/injection/injector/ablage_geduld.h"
#include "dictation/injection/injector/ablage_lesen.h"
#include "dictation/injection/injector/clipboard_setzen.h"
#include "dictation/injection/injector/protokoll_anschluss.h"
#include "dictation/injection/injector/rueckgabe_laeufer.h"
#include "dictation/injection/injector/zwischenablage_rueckweg.h"
#include "platform/backend.h"

namespace quorvel::injector {
namespace {

void text_job(std::uint64_t my_gen, std::optional<std::string> unser, platform::Micros faellig) {
  auto& r = _rueckweg();
  _rueckgabe_job(
      {RueckgabeMarke::Art::text, my_gen}, faellig, "Textrueckweg der Zwischenablage abgebrochen",
      [&] {
        std::optional<std::string> prev;
        {
          std::lock_guard guard(r.lock);
          // A newer order exists: what is owed stays for it.
          if (my_gen != r.gen) return;
          prev = r.original;
        }
        const bool kopiert = unser && _fremder_text_drin(*unser);
        if (!kopiert && !_zuruecklegen(prev)) _melde_rueckgabe_verloren();
      },
      [&] {
        // The owed text leaves the ledger only with the youngest job done
        // with it: a job superseded while it wrote leaves it to the newer order.
        std::lock_guard guard(r.lock);
        if (my_gen == r.gen) r.original.reset();
      });
}

}  // namespace

void _schedule_clipboard_restore(const std::string& old, const std::optional<std::string>& unser) {
  auto& r = _rueckweg();
  std::uint64_t my_gen = 0;
  {
    std::lock_guard guard(r.lock);
    if (!r.original) r.original = old;
    my_gen = ++r.gen;
  }
  const platform::Micros faellig = _faellig();
  _starte_rueckgabe([my_gen, unser, faellig] { text_job(my_gen, unser, faellig); }, "Text");
}

bool _zuruecklegen(const std::optional<std::string>& inhalt) {
  const std::string text = inhalt.value_or("");
  const std::size_t zeichen = text::utf8_length(text);
  return _geduldig_zuruecklegen(Geduld{
      [&] { return _rueckgabe_versuch([&] { return _clipboard_setzen(text); }); },
      [&](int anlauf) {
        if (anlauf > 1) {
          protokoll_zeile(fmt::format("Zwischenablage im {}. Anlauf zurueckgelegt ({} Zeichen)",
                                      anlauf, zeichen));
        }
      },
      [&](int anlaeufe, bool beendet) {
        protokoll_zeile(fmt::format(
            "Zwischenablage NICHT zurueckgelegt: {} Zeichen des Nutzers nach {} Anlaeufen "
            "aufgegeben{}",
            zeichen, anlaeufe, beendet ? " (Quorvel wird beendet)" : ""));
      }});
}

void _bestellte_ablage_behalten() {
  auto& r = _rueckweg();
  std::lock_guard guard(r.lock);
  ++r.gen;
  r.original.reset();
  ++r.schnapp_gen;
  r.schnapp.reset();
}

}  // namespace quorvel::injector
