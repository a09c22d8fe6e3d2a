// An accidental tap is no failed dictation: it ends as "D-100" with a neutral
// sentence at the pill, and taps in a row point to the hands-free shortcut.
#include "app/verdrahtung/app_log.h"
#include "app/controller/controller.h"
#include "app/verdrahtung/nachbarn.h"
#include "dictation/triggers/hotkeys/global_hotkeys.h"
#include "dictation/triggers/hotkeys/kuerzel.h"
#include "overlays/pill/pill.h"

namespace quorvel::controller {

void Controller::_diktat_kurz(bool idle_vor_hinweis) {
  const auto vorher = diktatlauf();
  const bool schon = vorher && vorher->flugschreiber->beendet();
  DiktatEnde ende;
  ende.pille = false;
  ende.idle_vor_hinweis = idle_vor_hinweis;
  _diktat_ende("D-100", ende);
  const auto lauf = diktatlauf();
  if (!lauf || lauf->flugschreiber->code() != "D-100") return;
  int folge = tipper_folge_.load();
  if (!schon) tipper_folge_.store(++folge);

  std::optional<std::pair<std::string, double>> lang;
  try {
    lang = _tipper_satz_lang(folge);
  } catch (const std::exception&) {
    verdrahtung::log_internal("diktat_kurz_lang", std::current_exception());
  }
  if (lang) {
    try {
      diktat_hinweis_zeigen(lang->first, lang->second);
      return;
    } catch (const std::exception&) {
      verdrahtung::log_internal("diktat_kurz_pille_lang", std::current_exception());
    }
  }
  std::string satz;
  try {
    satz = verdrahtung::nachbarn::alle().oberflaeche.t("diktat.zu_kurz", {});
  } catch (const std::exception&) {
    verdrahtung::log_internal("diktat_kurz_text", std::current_exception());
    return;
  }
  try {
    diktat_hinweis_zeigen(satz, std::nullopt);
  } catch (const std::exception&) {
    verdrahtung::log_internal("diktat_kurz_pille", std::current_exception());
  }
}

std::optional<std::pair<std::string, double>> Controller::_tipper_satz_lang(int folge) {
  if (folge < TIPPER_FOLGE_LANG) return std::nullopt;
  // The shortcuts in force: the listener's, else the settings'.
  auto wert = [this](const std::string& name) -> nlohmann::json {
    if (hotkeys_) return name == "toggle_key" ? hotkeys_->toggle_key() : hotkeys_->ptt_key();
    return nlohmann::json(config_->get(name, nullptr));
  };
  const nlohmann::json umschalten = wert("toggle_key");
  const std::string anzeige = hotkeys::taste_anzeige(umschalten);
  if (anzeige.empty() || hotkeys::gleiche_kombi(umschalten, wert("ptt_key"))) return std::nullopt;
  auto& ui = verdrahtung::nachbarn::alle().oberflaeche;
  if (!ui.hat("diktat.zu_kurz_umschalten")) return std::nullopt;
  std::string satz = ui.t("diktat.zu_kurz_umschalten", {{"hotkey", anzeige}});
  if (satz.empty()) return std::nullopt;
  return std::pair{std::move(satz), TIPPER_HINWEIS_LANG_S};
}

// A neutral sentence: no code, no red, nothing to repeat.
void Controller::diktat_hinweis_zeigen(const std::string& text, std::optional<double> sekunden) {
  if (sekunden) {
    Q_EMIT sig_diktat_hinweis_lang(QString::fromStdString(text), *sekunden);
  } else {
    Q_EMIT sig_diktat_hinweis(QString::fromStdString(text));
  }
}

}  // namespace quorvel::controller
