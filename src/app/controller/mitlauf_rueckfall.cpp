// What surrounds live pre-recognition: the brake of a stuttering recording,
// the notices that say what it cost, the measure the gate judges by, and the
// fallbacks that keep live text when the normal road no longer runs.
#include <fmt/format.h>

#include <chrono>

#include "app/verdrahtung/app_log.h"
#include "app/controller/controller.h"
#include "app/diktat/mitlauf.h"
#include "app/fenster/t_oder.h"
#include "core/json_wert.h"
#include "core/meldungen.h"
#include "core/text/utf8_text.h"
#include "core/wortzahl.h"
#include "dictation/audio/audio_null.h"
#include "models/perf_governor.h"

namespace quorvel::controller {
namespace {

const Controller::BannerArt MITLAUF_HINWEIS{false, "mitlauf", std::string(meldungen::LEISE)};

std::string verbunden(const std::vector<std::string>& texte) {
  std::string text;
  for (const auto& t : texte) text += (text.empty() ? "" : " ") + t;
  return text;
}

double wanduhr_s() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

void Controller::_mitlauf_tonsperre(const std::string& grund) noexcept {
  try {
    const auto gespeichert = config_->get("mitlauf_stoerungen", 0);
    // A stored word makes the brake fail here, before anything is written.
    const long long alt = json_wert::wahr(gespeichert) ? json_wert::als_ganzzahl(gespeichert).value() : 0;
    const long long n = std::min<long long>(perf_governor::MITLAUF_STOERUNGEN_DECKEL, std::max(0LL, alt) + 1);
    const auto geraet = _mitlauf_mikrofonname();
    {
      auto cfg = config_->transaction();
      cfg->set("mitlauf_stoerungen", n);
      cfg->set("mitlauf_stoerung_ts", wanduhr_s());
      cfg->set("mitlauf_stoerung_geraet", geraet);
    }
    // The brake runs from the beat: the file is written by the job runner,
    // never on the interface thread.
    auftraege_.starten([this] {
      if (const auto fehler = config_->save()) {
        verdrahtung::log_internal("mitlauf_tonsperre", std::make_exception_ptr(std::system_error(fehler)));
      }
    });
    mitlauf_abgeschaltet_.store(true);
    _mitlauf_stand_melden();
    verdrahtung::log_zeile("mitlauf", fmt::format("Tonstoerung {}. Mal ({}) - Mitrechnen pausiert nur fuer dieses Diktat", n, grund));
  } catch (...) {
    verdrahtung::log_internal("mitlauf_tonsperre", std::current_exception());
  }
}

void Controller::_melde_tonstoerung(const std::shared_ptr<diktat::Mitlauf>& mitlauf) {
  if (!mitlauf || !mitlauf->werte().tonstoerung) return;
  if (mitlauf_abgeschaltet_.exchange(false)) {
    banner(fenster::t_oder("main.mitlauf.tonstoerung_aus",
                  "Die Aufnahme hatte Aussetzer, einzelne Wörter können darin abgeschnitten sein. Quorvel rechnet "
                  "deshalb für den Rest dieses Diktats nicht mehr schon während des Sprechens mit - nach dem "
                  "Loslassen dauert es wieder so lange wie früher. Beim nächsten Diktat rechnet es wieder von "
                  "selbst mit."),
           MITLAUF_HINWEIS);
    return;
  }
  banner(fenster::t_oder("main.mitlauf.tonstoerung",
                "Die Aufnahme hatte Aussetzer, einzelne Wörter können darin abgeschnitten sein. Schließe Programme, "
                "die den Rechner gerade stark auslasten."),
         MITLAUF_HINWEIS);
}

void Controller::_melde_mitlauf_langsam() noexcept {
  try {
    auto text = fenster::t_oder("main.mitlauf.langsam_aus",
                       "Dieser Rechner kam beim Sprechen nicht mehr mit. Quorvel rechnet deshalb für den Rest dieses "
                       "Diktats nicht mehr schon während des Sprechens mit - nach dem Loslassen dauert es wieder so "
                       "lange wie früher. Beim nächsten Diktat rechnet es wieder von selbst mit.");
    if (_mitlauf_rueckwege(*config_)) {
      text += " " + fenster::t_oder("main.mitlauf.zurueck_zuegig",
                           "Von selbst versucht es das wieder, sobald ein paar Diktate wieder zügig gelaufen sind.");
    }
    banner(text, MITLAUF_HINWEIS);
  } catch (...) {
    verdrahtung::log_internal("mitlauf_langsam", std::current_exception());
  }
}

bool Controller::_mitlauf_rueckwege(const config::Config& cfg) {
  const auto text = [&](const char* key, const char* vorgabe) {
    const auto wert = cfg.get(key, vorgabe);
    return json_wert::wahr(wert) ? json_wert::als_text(wert) : std::string(vorgabe);
  };
  return text("adaptive_mode", "smart") != "off" && text("perf_level", "auto") == "auto";
}

double Controller::_mitlauf_t_fenster() const noexcept {
  try {
    const auto wert = config_->get("t_fenster_s", 0.0);
    if (wert.is_number() && wert.get<double>() > 0.0) return wert.get<double>();
  } catch (...) {
  }
  // Without a calibration the dictations measured so far judge; one alone
  // does not open the gate.
  try {
    if (const auto perf = perf_.load()) {
      return std::max(0.0, perf_governor::t_fenster_aus(perf->snapshot(), perf_governor::MIN_MESSUNGEN));
    }
  } catch (...) {
  }
  return 0.0;
}

std::vector<std::string> Controller::_mitlauf_texte(const diktat::Mitlauf* lauf) {
  std::vector<std::string> texte;
  if (!lauf) return texte;
  for (const auto& stueck : lauf->stuecke()) {
    const auto text = text::strip_utf8(stueck.roh);
    if (!text.empty()) texte.emplace_back(text);
  }
  return texte;
}

long long Controller::_mitlauf_notrettung(const std::shared_ptr<diktat::Mitlauf>& mitlauf,
                                          const diktat::DiktatTon& audio, std::optional<double> sample_spitze,
                                          bool nullaufnahme_geprueft) {
  auto lauf = diktatlauf();
  if (!lauf) lauf = _diktatlauf_beginnen();
  const bool null_bestaetigt = sample_spitze == 0.0 && nullaufnahme_geprueft;
  const bool null_gefunden =
      audio && (audio->archiv ? audio_null::ist_nullaufnahme(audio->archiv.get(), sample_spitze)
                              : audio_null::ist_nullaufnahme(std::span<const float>(audio->ton), sample_spitze));
  if (null_bestaetigt || null_gefunden) {
    // What a model makes of a recording without one non-zero sample is
    // invention.
    lauf->teil_erkannt.set({});
    verdrahtung::log_zeile("teilrettung", "Modelltext bei Nullaufnahme nicht gespeichert");
    return 0;
  }
  const auto texte = _mitlauf_texte(mitlauf.get());
  if (texte.empty()) return 0;
  const auto text = verbunden(texte);
  lauf->teil_erkannt.set({text});
  lauf->verlauf_gesichert.store(false);
  try {
    _teiltext_retten();
    return lauf->verlauf_gesichert.load() ? static_cast<long long>(wortzahl::zaehle(std::string_view(text))) : 0;
  } catch (...) {
    verdrahtung::log_internal("mitlauf_notrettung", std::current_exception());
    return 0;
  }
}

void Controller::_mitlauf_notspeicher(const std::shared_ptr<diktat::Mitlauf>& mitlauf) {
  const auto lauf = diktatlauf();
  if (!lauf) return;
  lauf->teil_erkannt.mit([&](std::vector<std::string>& teile) {
    if (!teile.empty()) return;
    if (const auto texte = _mitlauf_texte(mitlauf ? mitlauf.get() : lauf->mitlauf_rest.get().get()); !texte.empty()) {
      teile = {verbunden(texte)};
    }
  });
}

}  // namespace quorvel::controller
