#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/engines/parakeet_anlaeufe.h"
#include "app/fenster/bruecke_werte.h"
#include "app/fenster/hauptbruecke.h"
#include "app/verdrahtung/nachbarn.h"
#include "core/call_stack.h"
#include "core/json_wert.h"
#include "core/paths.h"
#include "core/logging.h"
#include "models/downloader/fehler.h"
#include "models/downloader/netz.h"
#include "models/models_catalog.h"
#include "models/parakeet_provision/parakeet_provision.h"

// The second recogniser's panel and its download: the record the panel
// shows, the user's download and the load alongside the first recogniser,
// one worker for both, and the adoption of its reports on this thread.
namespace quorvel::fenster {

namespace {

using Json = nlohmann::ordered_json;

constexpr const char* ART = "ParakeetLaden";
constexpr std::string_view MITLADEN_IM_TEST = "QUORVEL_TEST_MITLADEN";

logging::Channel& log() { return logging::get("ui_qml.backend"); }

std::string fehlerart(const std::exception_ptr& fehler) noexcept {
  try {
    std::rethrow_exception(fehler);
  } catch (const std::exception& e) {
    return call_stack::type_name(e);
  } catch (...) {
    return "?";
  }
}

std::string hauptcode(const std::string& sprache) { return models_catalog::basis_code(sprache); }

// What one run's worker holds: the provisioning's operations and its own
// two shared values, nothing of the bridge.
struct Lauf {
  verdrahtung::nachbarn::Parakeet bereitstellung;
  std::shared_ptr<std::atomic<bool>> abbruch;
  std::shared_ptr<std::atomic<int>> pct;
  long long nummer = 0;
};

void melden(const Hauptbruecke::Zurueck& zurueck, long long nummer, int pct, const std::string& grund,
            const std::string& lage) {
  zurueck([nummer, pct, grund, lage](Hauptbruecke& b) { Q_EMIT b._parakeetSchritt(nummer, pct, grund, lage); });
}

void abbruch_beenden(const Lauf& lauf, const Hauptbruecke::Zurueck& zurueck) {
  try {
    lauf.bereitstellung.reste_entfernen();
  } catch (...) {
    log().warning("Brimo-Teilreste nach Abbruch nicht entfernt: {}", fehlerart(std::current_exception()));
  }
  melden(zurueck, lauf.nummer, 0, "", "abbruch");
}

void arbeiten(const Lauf& lauf, const std::stop_token& stopp, const Hauptbruecke::Zurueck& zurueck) {
  // The quit stops a run as well, but it is nobody's cancel: the buffer
  // stays for the next run to resume, and nothing is reported.
  auto angehalten = [&] { return lauf.abbruch->load() || stopp.stop_requested(); };
  auto gesendet = std::make_shared<std::atomic<int>>(-1);
  downloader::Progress fortschritt;
  fortschritt.report = [&lauf, &zurueck, angehalten, gesendet](std::int64_t done, std::int64_t total) {
    if (angehalten()) throw _ParakeetAngehalten();
    const int p = zweitmodell_prozent(done, total);
    if (p < 0 || p == lauf.pct->load() || p == gesendet->load()) return;
    gesendet->store(p);
    melden(zurueck, lauf.nummer, p, "", "");
  };
  try {
    fortschritt.report(0, 1);
    (void)lauf.bereitstellung.ensure_parakeet(fortschritt);
    if (angehalten()) throw _ParakeetAngehalten();
    melden(zurueck, lauf.nummer, 100, "", "fertig");
  } catch (...) {
    const auto fehler = std::current_exception();
    if (lauf.abbruch->load()) return abbruch_beenden(lauf, zurueck);
    if (stopp.stop_requested()) return;
    const std::string grund = Hauptbruecke::_pk_grund(fehler);
    // Reason and kind only: the error's text carries paths and addresses.
    const std::string art = fehlerart(fehler);
    log().info("parakeet laden fehlgeschlagen ({}): {}", grund, art);
    Hauptbruecke::_pk_protokoll("laden fehlgeschlagen (" + grund + "): " + art);
    melden(zurueck, lauf.nummer, 0, grund, "fehler");
  }
}

}  // namespace

int zweitmodell_prozent(std::int64_t done, std::int64_t total) noexcept {
  if (total <= 0) return -1;
  const double p = static_cast<double>(done) * 100.0 / static_cast<double>(total);
  if (!std::isfinite(p)) return 0;
  return static_cast<int>(std::clamp(std::trunc(p), 0.0, 100.0));
}

std::string Hauptbruecke::_pk_art(const std::string& grund) noexcept {
  try {
    std::string art = parakeet_provision::grund_art(grund);
    return art.empty() ? std::string("unbekannt") : art;
  } catch (...) {
    log().warning("parakeet: Gruendetabelle nicht lesbar");
    return "unbekannt";
  }
}

int Hauptbruecke::_pk_mb(const Json& bytes) noexcept {
  try {
    if (!bytes.is_number() && !bytes.is_string()) return 0;
    if (bytes.is_number_float()) {
      const double d = bytes.get<double>();
      if (!std::isfinite(d)) return 0;
      return static_cast<int>(std::floor(d / 1e6));
    }
    if (bytes.is_string()) {
      // A text counts only as a whole number.
      const std::string text = bytes.get<std::string>();
      if (text.find_first_of(".eE") != std::string::npos) return 0;
    }
    const auto n = json_wert::als_ganzzahl(bytes);
    if (!n) return 0;
    // Floor of the quotient, also below zero.
    long long q = *n / 1000000;
    if (*n % 1000000 != 0 && *n < 0) --q;
    return static_cast<int>(std::clamp<long long>(q, INT32_MIN, INT32_MAX));
  } catch (...) {
    return 0;
  }
}

std::string Hauptbruecke::_pk_grund(const std::exception_ptr& fehler) noexcept {
  try {
    std::string grund = downloader::grund_von(fehler);
    if (grund.empty()) grund = std::string(downloader::GRUND_UNBEKANNT);
    if (grund == downloader::GRUND_NETZ && !downloader::verbindung_da()) grund = "offline";
    return grund;
  } catch (...) {
    return std::string(downloader::GRUND_UNBEKANNT);
  }
}

bool Hauptbruecke::_pk_versucht_wieder(const std::string& grund) const noexcept {
  try {
    const int budget = app_engines::parakeet_budget(grund);
    if (budget <= 0) return false;
    const int versucht = config_ ? app_engines::parakeet_anlaeufe(*config_) : 0;
    return versucht < budget;
  } catch (...) {
    return false;
  }
}

void Hauptbruecke::_pk_protokoll(const std::string& text) noexcept { parakeet_provision::_melde(text); }

QVariant Hauptbruecke::parakeetInfo() {
  const auto& f = zweitmodell_;
  const std::string sprache = [&] {
    const Json v = _cfg("language", "de");
    const std::string text = v.is_null() ? std::string() : json_wert::als_text(v);
    return text.empty() ? std::string("de") : text;
  }();
  Json info = {{"bereit", false},
               {"fehlt", Json::array()},
               {"laeuft", f.laeuft},
               {"prozent", f.pct->load()},
               {"fehler", f.fehler},
               {"angehalten", f.abgebrochen},
               {"mitgeladen", f.mitgeladen},
               {"offen_mb", 0},
               {"voll_mb", 0},
               {"teil_mb", 0},
               {"platz_mb", 0},
               {"bestaetigt", json_wert::wahr(_cfg("parakeet_bestaetigt", false))},
               {"gewaehlt", [&] {
                  const Json b = _cfg("backend", "");
                  return !b.is_null() && json_wert::als_text(b) == "parakeet";
                }()},
               {"sprache", sprache},
               {"sprache_moeglich", false},
               {"sprache_auto", false},
               {"sprachen", Json::array()},
               {"sprache_name", ""},
               {"backend_vorher", [&] {
                  const Json v = _cfg("parakeet_backend_vorher", "");
                  return v.is_null() ? std::string() : json_wert::als_text(v);
                }()},
               {"rueckfall", ""},
               {"rueckfall_wieder", false},
               {"boost_wirkt", true},
               {"gueltig", false},
               {"platte_gelesen", false}};
  try {
    std::vector<std::string> codes(std::begin(models_catalog::PARAKEET_SPRACHEN),
                                   std::end(models_catalog::PARAKEET_SPRACHEN));
    std::sort(codes.begin(), codes.end());
    info["sprachen"] = codes;
    const std::string code = hauptcode(sprache);
    info["sprache_auto"] = code.empty() || code == "auto";
    info["sprache_moeglich"] = models_catalog::parakeet_moeglich(sprache);
    info["voll_mb"] = _pk_mb(models_catalog::PARAKEET_MODELL_BYTES);
    for (const auto& [c, eintrag] : models_catalog::katalog().CATALOG) {
      if (c == code) info["sprache_name"] = eintrag.name;
    }
    info["gueltig"] = true;
  } catch (const std::exception& e) {
    log().warning("parakeetInfo: Katalog nicht lesbar: {}", call_stack::type_name(e));
  } catch (...) {
    log().warning("parakeetInfo: Katalog nicht lesbar");
  }
  try {
    const auto& pv = verdrahtung::nachbarn::alle().parakeet;
    const bool bereit = pv.ist_bereit();
    info["bereit"] = bereit;
    info["fehlt"] = pv.fehlt();
    const int offen = _pk_mb(pv.groesse_bytes());
    info["offen_mb"] = offen;
    info["teil_mb"] = bereit ? 0 : std::max(0, info["voll_mb"].get<int>() - offen);
    info["platz_mb"] = static_cast<long long>(std::ceil(pv.platzbedarf_mb()));
    info["platte_gelesen"] = true;
  } catch (const std::exception& e) {
    log().warning("parakeetInfo: Beschaffung nicht lesbar: {}", call_stack::type_name(e));
  } catch (...) {
    log().warning("parakeetInfo: Beschaffung nicht lesbar");
  }
  const Json gespeichert = _cfg("parakeet_fallback_grund", "");
  const std::string grund = gespeichert.is_null() ? std::string() : json_wert::als_text(gespeichert);
  if (!grund.empty()) {
    info["rueckfall"] = _pk_art(grund);
    info["rueckfall_wieder"] = _pk_versucht_wieder(grund);
  }
  try {
    info["boost_wirkt"] = _get_woerterbuch_boost_wirkt();
  } catch (...) {
  }
  return als_qml(info);
}

void Hauptbruecke::parakeetLaden() {
  if (zweitmodell_.laeuft) return;
  // This press is the user's consent to the transfer; a manual try comes
  // before the start's attempt budget.
  _cfg_set("parakeet_mitladen_verweigert", false);
  _cfg_set("parakeet_bestaetigt", true);
  _cfg_set("parakeet_fallback_grund", "");
  _cfg_set("parakeet_anlaeufe", 0);
  _cfg_save();
  _pk_faden_starten(false);
}

void Hauptbruecke::brimoMitladen() {
  ++brimo_mitladen_;
  if (zweitmodell_.laeuft || onboarding_visible_ || !_is_onboarded_here() ||
      json_wert::wahr(_cfg("parakeet_mitladen_verweigert", false)))
    return;
  // A program under test fetches nothing alongside unless its test asks for
  // it: no test run reaches the real download server or the network check.
  if (paths::testlauf_einstellung(paths::TESTLAUF_MARKE) &&
      paths::testlauf_einstellung(MITLADEN_IM_TEST) != std::optional<std::string>("1"))
    return;
  try {
    const Json lang = _cfg("language", "de");
    // No transfer for a model that cannot recognise this language.
    if (!models_catalog::parakeet_moeglich(lang.is_null() ? std::string("de") : json_wert::als_text(lang))) return;
    if (verdrahtung::nachbarn::alle().parakeet.ist_bereit()) return;
  } catch (const std::exception& e) {
    log().warning("brimoMitladen: Stand nicht lesbar: {}", call_stack::type_name(e));
    return;
  } catch (...) {
    log().warning("brimoMitladen: Stand nicht lesbar");
    return;
  }
  _cfg_set("parakeet_bestaetigt", true);
  _cfg_save();
  _pk_faden_starten(true);
}

void Hauptbruecke::_pk_abbrechen() noexcept { zweitmodell_.abbruch->store(true); }

void Hauptbruecke::_pk_faden_starten(bool mitgeladen) {
  auto& f = zweitmodell_;
  f.mitgeladen = mitgeladen;
  f.laeuft = true;
  f.pct = std::make_shared<std::atomic<int>>(0);
  f.fehler.clear();
  f.abgebrochen = false;
  f.abbruch = std::make_shared<std::atomic<bool>>(false);
  ++f.lauf;
  Lauf lauf{verdrahtung::nachbarn::alle().parakeet, f.abbruch, f.pct, f.lauf};
  const bool gestartet = im_hintergrund(ART, [lauf = std::move(lauf)](std::stop_token stopp, const Zurueck& zurueck) {
    arbeiten(lauf, stopp, zurueck);
  });
  if (!gestartet) {
    // The pool has ended (the program quits): the run ends before it began.
    log().warning("parakeet: Laden nicht gestartet");
    f.laeuft = false;
    f.fehler = "unbekannt";
  }
  Q_EMIT parakeetChanged();
}

void Hauptbruecke::_pk_uebernehmen(long long lauf, int pct, const std::string& grund, const std::string& lage) {
  auto& f = zweitmodell_;
  if (lauf != f.lauf || !f.laeuft) return;
  if (lage.empty()) {
    f.pct->store(std::clamp(pct, 0, 100));
    Q_EMIT parakeetChanged();
    return;
  }
  f.laeuft = false;
  f.abbruch->store(false);
  if (lage == "fertig") {
    f.pct->store(100);
    f.fehler.clear();
    f.abgebrochen = false;
  } else if (lage == "abbruch") {
    f.fehler.clear();
    f.abgebrochen = true;
  } else {
    f.fehler = _pk_art(grund);
    f.abgebrochen = false;
  }
  Q_EMIT parakeetChanged();
  Q_EMIT statsChanged();
}

QString Hauptbruecke::_get_aktives_modell() const {
  try {
    const Json b = _cfg("backend", "");
    if (b.is_null() || json_wert::als_text(b) != "parakeet") return QStringLiteral("pelko");
    return verdrahtung::nachbarn::alle().parakeet.ist_bereit() ? QStringLiteral("brimo") : QStringLiteral("pelko");
  } catch (...) {
    return QStringLiteral("pelko");
  }
}

}  // namespace quorvel::fenster
