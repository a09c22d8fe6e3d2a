// The main bridge's view of the post-processing ladder on the settings
// page: which rung this machine carries, which one runs and why, the
// punctuation tab and a trial's estimate. Each view hands QML a fixed
// fallback map instead of an error.
#include <exception>
#include <string>

#include "app/fenster/hauptbruecke.h"
#include "app/verdrahtung/app_log.h"
#include "dictation/nachbearbeitung_modell/einstufung.h"
#include "dictation/nachbearbeitung_modell/stufen.h"
#include "dictation/nachbearbeitung_modell/texte.h"

namespace quorvel::fenster {

using Json = nlohmann::ordered_json;
namespace nm = nachbearbeitung_modell;

namespace {

QVariantMap leiter_rueckfall() {
  return {{"sprossen", QVariantList()},
          {"meine", 1},
          {"wahl_bis", 1},
          {"laeuft", 1},
          {"titel", QString()},
          {"gruende", QStringList{QStringLiteral(
                          "Quorvel konnte die Rechenleistung dieses Rechners gerade nicht messen. Die Nachbesserung "
                          "nach Regeln laeuft trotzdem - sie braucht keine Messung.")}},
          {"fehlt_fuer_hoeher", QString()},
          {"warnung", QString()},
          {"gemessen", false},
          {"zeitzusage", QString()}};
}

QVariantMap zeichen_rueckfall() {
  return {{"stufen", QVariantList{1, 2, 4, 6}},
          {"laeuft", 1},
          {"wahl", QStringLiteral("auto")},
          {"waehlbar", QVariantList{1}},
          {"gesperrt", true},
          {"grund", QVariantMap{{"2", "offen"}, {"4", "offen"}, {"6", "offen"}}}};
}

QString q(const std::string& text) { return QString::fromStdString(text); }

void fehler_melden(const char* ort) noexcept {
  try {
    (void)verdrahtung::log_internal(ort, std::current_exception());
  } catch (...) {
  }
}

}  // namespace

void Hauptbruecke::_set_pref_still(const std::string& key, const Json& wert) noexcept { _cfg_set(key, wert); }

// Measures once per hardware (kept in memory only), then rates the machine
// on a fresh copy of the settings, so that the measurement counts.
static nm::Einstufung einstufen(Hauptbruecke& b) {
  (void)nm::gemm_bei_bedarf(b._cfg_all(), [&b](const std::string& key, const Json& wert) {
    b._set_pref_still(key, wert);
  });
  return nm::einstufung(b._cfg_all());
}

static Json cleanup_von(const Hauptbruecke& b) {
  Json cl = b._cfg("cleanup", Json::object());
  return cl.is_object() ? cl : Json::object();
}

QVariant Hauptbruecke::leiterInfo() {
  try {
    const nm::Einstufung einst = einstufen(*this);
    const nm::Sprosse& meine = *einst.sprosse;
    const Json cleanup = cleanup_von(*this);
    const nm::Sprosse& laeuft = nm::sprosse_von(cleanup, einst);
    // The stored choice may name its rung by key or by number; the picker
    // knows rungs by number only.
    const nm::Sprosse* gewaehlt = cleanup.contains("sprosse") ? nm::sprosse(cleanup["sprosse"]) : nullptr;
    QStringList gruende;
    for (const auto& g : einst.gruende) gruende.append(q(g));
    if (laeuft.nummer != meine.nummer) {
      gruende.append(q("Dieser Rechner traegt \"" + nm::titel_von(meine) + "\"; im Moment laeuft \"" +
                       nm::titel_von(laeuft) + "\"."));
    }
    QVariantList sprossen;
    for (const auto& k : nm::sprossen_texte(&einst)) {
      sprossen.append(QVariantMap{{"nummer", k.nummer},
                                  {"titel", q(k.titel)},
                                  {"was", q(k.was)},
                                  {"nicht", q(k.nicht)},
                                  {"dauer", q(k.dauer)},
                                  {"traegt", k.traegt},
                                  {"waehlbar", k.waehlbar},
                                  {"ist_meine", k.ist_meine},
                                  {"download_mb", k.download_mb},
                                  {"freigegeben", k.freigegeben},
                                  {"nicht_verfuegbar", q(k.nicht_verfuegbar)}});
    }
    return QVariantMap{{"sprossen", sprossen},
                       {"meine", meine.nummer},
                       {"wahl_bis", nm::hoechste_wahl_nummer(&einst)},
                       {"laeuft", laeuft.nummer},
                       {"gewaehlt", gewaehlt ? QString::number(gewaehlt->nummer) : QStringLiteral("auto")},
                       {"titel", q(nm::titel_von(laeuft))},
                       {"gruende", gruende},
                       {"fehlt_fuer_hoeher", q(einst.fehlt_fuer_hoeher)},
                       {"warnung", q(einst.warnung)},
                       {"gemessen", einst.gemessen},
                       {"zeitzusage", q(nm::zeitzusage())}};
  } catch (...) {
    fehler_melden("leiterInfo");
    return leiter_rueckfall();
  }
}

QVariant Hauptbruecke::zeichenStand() {
  try {
    const nm::Einstufung einst = einstufen(*this);
    return _als_qml(nm::zeichen_stand(cleanup_von(*this), &einst));
  } catch (...) {
    fehler_melden("zeichenStand");
    return zeichen_rueckfall();
  }
}

QVariant Hauptbruecke::sprosseProbelauf(int nummer) {
  try {
    const nm::Sprosse* sp = nm::sprosse(nummer);
    if (sp == nullptr) return QVariantMap{{"dauer_s", 0.0}, {"satz", QString()}, {"download_mb", 0}};
    const auto [sekunden, satz] = nm::probelauf(*sp, _cfg_all());
    return QVariantMap{{"dauer_s", sekunden.value_or(0.0)},
                       {"satz", q(satz)},
                       {"download_mb", sp->freigegeben() ? sp->datei_mb : 0},
                       {"erstwarnung", q(nm::erst_warnung_sprosse(*sp))}};
  } catch (...) {
    fehler_melden("sprosseProbelauf");
    return QVariantMap{{"dauer_s", 0.0}, {"satz", QString()}, {"download_mb", 0}, {"erstwarnung", QString()}};
  }
}

}  // namespace quorvel::fenster
