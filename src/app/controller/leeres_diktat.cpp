// Every dictation that typed nothing gets a reason, a code and, unless the
// code is a silent one, a notice; and the small notices around a delivery.
#include <map>

#include "app/verdrahtung/app_log.h"
#include "app/controller/controller.h"
#include "core/diktat_codes.h"
#include "core/meldungen.h"
#include "core/text/utf8_text.h"
#include "dictation/injection/injector/fenster_fakten.h"
#include "dictation/injection/injector/text_injector.h"
#include "records/history/history.h"
#include "ui/widgets/i18n.h"

namespace quorvel::controller {
namespace {

// Reason to translation key; a reason without a row reads as nichts_erkannt.
const std::map<std::string, std::string, std::less<>>& leer_texte() {
  static const std::map<std::string, std::string, std::less<>> tabelle{
      {injector::GRUND_PASSWORTFELD, "main.leer.passwortfeld"},
      {injector::GRUND_ZWISCHENABLAGE, "main.leer.zwischenablage"},
      {injector::GRUND_GESCHEITERT, "main.leer.gescheitert"},
      {"gefiltert", "main.leer.gefiltert"},
      {"nichts_erkannt", "main.leer.nichts_erkannt"},
      {injector::GRUND_RECHTE, "main.leer.rechte"},
      {injector::GRUND_STRENG, injector::STRENG_TEXT},
  };
  return tabelle;
}

std::string getrimmt(std::string_view t) { return std::string(text::strip_utf8(t)); }

}  // namespace

void Controller::_melde_leeres_diktat() {
  const auto lauf = eigener_lauf();
  const auto injektor = text_injector();
  std::string grund = lauf ? lauf->stumm_grund.get() : std::string();
  if (grund.empty() && injektor && !injektor->grund.empty()) grund = injektor->grund;
  if (grund.empty()) grund = lauf && !lauf->roh_erkannt.get().empty() ? "gefiltert" : "nichts_erkannt";
  const auto zeile = leer_texte().find(grund);
  const std::string key = zeile != leer_texte().end() ? zeile->second : "main.leer.nichts_erkannt";
  const auto zahlen = _zaehlung();
  std::string msg = ui::i18n::t(key, {{"ist", zahlen.at("ist")}, {"soll", zahlen.at("soll")}});
  if (const auto eigene = _zustellmeldung(); !eigene.empty()) msg = eigene;
  const std::string code(diktat_codes::leer_code(grund));
  if (lauf) lauf->diktat_code.set(code);
  _flug_station("diktat_leer", {{"grund", grund}, {"code", code}});
  verdrahtung::log_zeile("diktat_leer", grund + " " + code);
  if (_meldung_still(code)) {
    verdrahtung::log_zeile("diktat_leer", code + " still, nicht angezeigt");
    _eigenes_fenster_erklaeren(grund);
    return;
  }
  Q_EMIT sig_error(QString::fromStdString(msg));
  banner(msg, {.dauerhaft = false, .quelle = "diktat", .stufe = std::string(meldungen::SCHLIMM)});
}

void Controller::_eigenes_fenster_erklaeren(const std::string& grund) noexcept {
  if (eigenes_fenster_erklaert_.load()) return;
  bool vorn = false;
  try {
    const auto injektor = text_injector();
    vorn = injektor && injektor->kein_ziel();
    if (!vorn && (grund == injector::GRUND_ZWISCHENABLAGE || grund == injector::GRUND_GESCHEITERT)) {
      const auto hwnd = injector::_vordergrund_hwnd();
      vorn = hwnd && injector::_ist_eigenes_fenster(*hwnd);
    }
  } catch (...) {
    vorn = false;
  }
  if (!vorn || eigenes_fenster_erklaert_.exchange(true)) return;
  verdrahtung::log_zeile("diktat_leer", "eigenes Fenster vorn: einmal erklaert");
  try {
    banner(ui::i18n::t("main.leer.eigenes_fenster"),
           {.dauerhaft = false, .quelle = "diktat", .stufe = std::string(meldungen::SCHLIMM)});
  } catch (...) {
  }
}

bool Controller::_meldung_still(const std::string& code) const {
  const auto injektor = text_injector();
  return diktat_codes::still(code) && !(injektor && injektor->salat());
}

std::map<std::string, long long> Controller::_zaehlung() const {
  const auto injektor = text_injector();
  const auto bilanz = injektor ? injektor->bilanz : nullptr;
  return {{"ist", bilanz ? static_cast<long long>(bilanz->ist.load()) : 0},
          {"soll", bilanz ? static_cast<long long>(bilanz->soll.load()) : 0}};
}

std::string Controller::_zustellmeldung() const {
  const auto lauf = eigener_lauf();
  std::string meldung = lauf ? lauf->stumm_meldung.get() : std::string();
  if (getrimmt(meldung).empty()) {
    const auto injektor = text_injector();
    meldung = injektor ? injektor->meldung : std::string();
  }
  return getrimmt(meldung);
}

std::string Controller::_wegwechsel_text() const {
  const auto injektor = text_injector();
  const std::string key = injektor ? injektor->hinweis_key : std::string();
  if (key.empty()) return {};
  try {
    return getrimmt(ui::i18n::t(key));
  } catch (...) {
    return {};
  }
}

void Controller::_melde_wegwechsel() {
  const std::string zeile = _wegwechsel_text();
  if (zeile.empty()) return;
  const auto injektor = text_injector();
  const auto ab = injektor ? injektor->abweichung : std::nullopt;
  verdrahtung::log_zeile("wegwechsel", "gewaehlt=" + (ab ? ab->gewaehlt : "?") + ", genommen=" + (ab ? ab->genommen : "?") +
                              ", grund=" + (ab ? ab->grund : "?"));
  banner(zeile, {.dauerhaft = false, .quelle = "diktat", .stufe = std::string(meldungen::LEISE)});
}

void Controller::_melde_verlauf_stoerung() {
  const std::string stoerung = history_ ? history_->stoerung() : std::string();
  if (stoerung.empty() || stoerung == verlauf_gemeldet_.get()) return;
  verlauf_gemeldet_.set(stoerung);
  const std::string datei = history_->stoerung_datei();
  const std::string msg = ui::i18n::t("main.verlauf." + stoerung, {{"datei", datei}});
  // The file stays out of the log, which never names files.
  verdrahtung::log_zeile("verlauf", stoerung);
  Q_EMIT sig_error(QString::fromStdString(msg));
  banner(msg, {.dauerhaft = true, .quelle = "", .stufe = std::string(meldungen::SCHLIMM)});
}

}  // namespace quorvel::controller
