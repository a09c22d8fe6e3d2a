// The controller's side of the local model correction: the dictation's time
// account and cancel, the hint to the user, the ladder, the cost warning and
// the rescue of what a crash left in the emergency store.
#include <nlohmann/json.hpp>

#include "app/verdrahtung/app_log.h"
#include "app/controller/controller.h"
#include "core/wortzahl.h"
#include "dictation/nachbearbeitung_modell/korrektur.h"
#include "dictation/nachbearbeitung_modell/leiter.h"
#include "dictation/nachbearbeitung_modell/messung.h"
#include "dictation/nachbearbeitung_modell/notfall.h"
#include "dictation/nachbearbeitung_modell/texte.h"
#include "records/history/history.h"

namespace quorvel::controller {

namespace nm = nachbearbeitung_modell;

namespace {

Controller::BannerArt leise_notiz() { return Controller::BannerArt{.dauerhaft = false}; }

}  // namespace

std::string Controller::_modellstufe(const std::string& text, const Json& cl, const std::string& sprache) {
  if (!nm::ist_aktiv(cl)) return text;
  // One pass per dictation, not per piece: a budget per piece would be no
  // budget in a long piecewise dictation.
  std::shared_ptr<nm::Lauf> lauf;
  if (auto diktat = diktatlauf()) {
    lauf = diktat->modell_lauf.mit([](std::shared_ptr<nm::Lauf>& l) {
      if (!l) l = std::make_shared<nm::Lauf>();
      return l;
    });
  } else {
    lauf = std::make_shared<nm::Lauf>();
  }
  std::string s = sprache;
  if (s.empty()) {
    const auto eingestellt = config().get("language", "");
    if (eingestellt.is_string()) s = eingestellt.get<std::string>();
  }
  const auto ergebnis = nm::verbessere(text, cl, {.sprache = s, .lauf = lauf.get(), .kanal = {}});
  if (!ergebnis.hinweis.empty()) {
    verdrahtung::log_zeile("modellstufe", ergebnis.protokoll.empty() ? ergebnis.grund : ergebnis.protokoll);
    banner(ergebnis.hinweis, leise_notiz());
  }
  // Only a pass that really computed says something about this machine.
  if (ergebnis.geaendert) _leiter_beobachten(ergebnis.dauer_s, text, cl);
  return ergebnis.text;
}

void Controller::_leiter_beobachten(double dauer, const std::string& text, const Json& cl) {
  try {
    nm::Rueckfall folge;
    {
      std::scoped_lock lock(leiter_lock_);
      if (!leiter_beo_) {
        const Json alles = *config().data();
        leiter_beo_ = std::make_shared<nm::Beobachter>(nm::sprosse_von(cl, nm::einstufung(alles)));
      }
      folge = leiter_beo_->melde(dauer, static_cast<int>(wortzahl::zaehle(std::string_view(text))));
    }
    // The observer speaks only at a change and then rests for ten minutes.
    if (folge.handlung.empty()) return;
    verdrahtung::log_zeile("leiter", folge.handlung + " -> Sprosse " + std::to_string(folge.sprosse->nummer));
    if (folge.handlung == "runter") {
      Json gruppe = config().get("cleanup", Json::object());
      if (!gruppe.is_object() || gruppe.empty()) gruppe = Json::object();
      gruppe["sprosse"] = std::to_string(folge.sprosse->nummer);
      config().set("cleanup", gruppe);
    }
    banner(folge.satz, leise_notiz());
  } catch (const std::exception&) {
    verdrahtung::log_internal("leiter", std::current_exception());
  }
}

void Controller::_warne_vor_nachbesserung(double duration) {
  const auto diktat = diktatlauf();
  if (!diktat || !diktat->modell_lauf.get()) return;
  const long zeichen = static_cast<long>(std::max(0.0, duration) * nm::ZEICHEN_JE_SEKUNDE);
  // A notice, never a dialog: a dialog would take the focus, and the focus
  // decides where the dictated text goes.
  const auto [warnen, satz] = nm::warnt_vor_dauer(zeichen, *config().data());
  if (warnen && !satz.empty()) banner(satz, leise_notiz());
}

bool Controller::abbrich_nachbesserung() {
  const auto diktat = diktatlauf();
  const auto lauf = diktat ? diktat->modell_lauf.get() : nullptr;
  if (!lauf || lauf->abgebrochen()) return false;
  // Whoever presses twice wants the text now, whatever the answer below.
  lauf->abbrechen();
  // A press during recognition cancels a pass that never ran: announcing it
  // would hide the proper busy notice.
  if (!lauf->angefangen) return false;
  verdrahtung::log_zeile("modellstufe", "vom Nutzer abgebrochen");
  return true;
}

void Controller::_notfall_retten() {
  // The start's rescue and a failed dictation's may meet: one at a time, so
  // no text goes into the history twice.
  std::scoped_lock lock(notfall_lock_);
  const auto offen = nm::notfall_offen();
  if (offen.empty()) return;
  std::vector<std::string> gerettet;
  for (const auto& text : offen) {
    try {
      // Into the history only: after a restart nobody knows where the text
      // belonged, and typing it unasked would be worse than the loss.
      history::AddOptionen optionen;
      optionen.record_stats = false;
      if (history().add(text, "", 0.0, {}, optionen)) gerettet.push_back(text);
    } catch (const std::exception&) {
    }
  }
  verdrahtung::log_zeile("modellstufe",
            std::to_string(gerettet.size()) + " Diktat(e) aus der Notfallablage in den Verlauf gerettet");
  if (!gerettet.empty()) nm::notfall_freigeben(std::move(gerettet));
}

}  // namespace quorvel::controller
