#include "dictation/nachbearbeitung_modell/messung.h"

#include <Eigen/Dense>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "dictation/nachbearbeitung_modell/haeppchen.h"

namespace quorvel::nachbearbeitung_modell {

namespace {

using Json = nlohmann::ordered_json;

double sekunden_jetzt() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string ganz(double wert) { return std::to_string(static_cast<long long>(std::nearbyint(wert))); }

}  // namespace

double als_zahl(const Json& cfg, const char* key) {
  if (!cfg.is_object() || !cfg.contains(key)) return 0.0;
  const auto& wert = cfg[key];
  if (wert.is_null() || (wert.is_string() && wert.get<std::string>().empty())) return 0.0;
  if (!wert.is_number()) throw std::invalid_argument("[nachbearbeitung] stored setting is no number");
  return wert.get<double>();
}

double gemm_gflops(int seite, int laeufe) {
  try {
    const int n = std::max(64, seite);
    // Uniform in [0, 1): Eigen's Random gives [-1, 1].
    const Eigen::MatrixXf a = (Eigen::MatrixXf::Random(n, n).array() + 1.0f) * 0.5f;
    const Eigen::MatrixXf b = (Eigen::MatrixXf::Random(n, n).array() + 1.0f) * 0.5f;
    Eigen::MatrixXf c(n, n);
    for (int i = 0; i < 3; ++i) c.noalias() = a * b;
    const int r = std::max(1, laeufe);
    std::vector<double> zeiten;
    for (int i = 0; i < r; ++i) {
      const auto start = std::chrono::steady_clock::now();
      c.noalias() = a * b;
      zeiten.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(zeiten.begin(), zeiten.end());
    const double median = zeiten[static_cast<std::size_t>(r / 2)];
    if (median <= 0.0) return 0.0;
    const double wert = 2.0 * std::pow(static_cast<double>(n), 3) / median / 1e9;
    if (wert < GEMM_GRENZEN[0] || wert > GEMM_GRENZEN[1]) return 0.0;
    return std::round(wert * 10.0) / 10.0;
  } catch (...) {
    return 0.0;
  }
}

std::optional<double> schaetzung_s(long zeichen, const Json& cfg) {
  const double ms = als_zahl(cfg, "modellstufe_ms_je_100z");
  if (ms <= 0.0) return std::nullopt;
  return std::max(0.0, static_cast<double>(zeichen) / 100.0 * ms / 1000.0);
}

std::pair<bool, std::string> warnt_vor_dauer(long zeichen, const Json& cfg) {
  const auto s = schaetzung_s(zeichen, cfg);
  const std::string n = std::to_string(static_cast<int>(ZEITGRENZE_DIKTAT_S));
  if (!s) {
    if (zeichen >= 900) {
      return {true, "Dieses Diktat ist lang. Die Nachbesserung braucht dafuer spuerbar Zeit; nach " + n +
                        " Sekunden bricht Quorvel sie ab und nimmt den Text ohne sie. Willst du nicht warten, "
                        "druecke die Taste noch einmal."};
    }
    return {false, {}};
  }
  if (*s >= ZEITGRENZE_DIKTAT_S) {
    return {true, "Dieses Diktat ist zu lang fuer eine vollstaendige Nachbesserung. Quorvel bessert nach, so weit "
                  "es in " + n + " Sekunden kommt, und fuegt den Rest unveraendert ein. Willst du nicht warten, "
                  "druecke die Taste noch einmal."};
  }
  if (*s >= WARNGRENZE_S) {
    return {true, "Die Nachbesserung dieses Diktats dauert rund " + ganz(*s) +
                      " Sekunden. Willst du nicht warten, druecke die Taste noch einmal."};
  }
  return {false, {}};
}

std::string bewerte_messung(double ms_je_100z) {
  if (!(ms_je_100z >= MESS_GRENZEN[0] && ms_je_100z <= MESS_GRENZEN[1])) return "unplausibel";
  const double median_s = ms_je_100z * 1.5 / 1000.0;
  if (median_s > 2.5) return "aus";
  if (median_s > 1.0) return "stufe_runter";
  return "ok";
}

std::pair<double, std::string> messe(const Frage& kanal, const Stufe* st, int laeufe, std::function<double()> uhr) {
  if (!uhr) uhr = sekunden_jetzt;
  const Stufe& stufe = st != nullptr ? *st : STUFEN.front();
  const std::string prompt = baue_prompt(MESSTEXT, stufe, "de");
  const int token = static_cast<int>(static_cast<double>(MESSTEXT.size()) / 2.5) + 32;
  // Each request under the stage's request lock, so a measurement never
  // runs beside a dictation's piece; the timing starts once the lock is held.
  const auto senden = [&](std::optional<double>* dauer) {
    const std::lock_guard lock(anfrage_sperre());
    const double start = uhr();
    kanal(prompt, token, std::nullopt);
    if (dauer) *dauer = std::max(0.0, uhr() - start);
  };
  try {
    senden(nullptr);
  } catch (...) {
    return {0.0, "fehler"};
  }
  std::vector<double> zeiten;
  for (int i = 0; i < std::max(1, laeufe); ++i) {
    std::optional<double> dauer;
    try {
      senden(&dauer);
    } catch (...) {
      break;
    }
    zeiten.push_back(*dauer);
  }
  if (zeiten.empty()) return {0.0, "fehler"};
  std::sort(zeiten.begin(), zeiten.end());
  const std::size_t k = zeiten.size();
  const double median = k % 2 == 1 ? zeiten[k / 2] : (zeiten[k / 2 - 1] + zeiten[k / 2]) / 2.0;
  const double ms = median * 1000.0 / (static_cast<double>(MESSTEXT.size()) / 100.0);
  const std::string urteil = bewerte_messung(ms);
  if (urteil == "unplausibel") return {0.0, urteil};
  return {std::round(ms * 100.0) / 100.0, urteil};
}

std::string eine_stufe_runter(std::optional<std::string_view> schluessel) {
  for (std::size_t i = 1; i < STUFEN.size(); ++i) {
    if (schluessel && STUFEN[i].schluessel == *schluessel) return std::string(STUFEN[i - 1].schluessel);
  }
  return std::string(AUS);
}

std::string messe_bei_bedarf(const Frage& kanal, const Json& cfg, const Schreibe& schreibe) {
  if (als_zahl(cfg, "modellstufe_ms_je_100z") > 0.0) return "vorhanden";
  const auto [wert, urteil] = messe(kanal);
  if (urteil == "fehler" || urteil == "unplausibel") {
    schreibe("modellstufe_mess_status", urteil);
    return urteil;
  }
  schreibe("modellstufe_ms_je_100z", wert);
  schreibe("modellstufe_mess_status", urteil);
  Json gruppe = cfg.is_object() && cfg.contains("cleanup") && cfg["cleanup"].is_object() ? cfg["cleanup"] : Json::object();
  const std::string jetzt = gruppe.contains("modellstufe") && gruppe["modellstufe"].is_string()
                                ? gruppe["modellstufe"].get<std::string>()
                                : std::string(AUS);
  if (urteil == "aus") {
    gruppe["modellstufe"] = AUS;
    schreibe("cleanup", gruppe);
  } else if (urteil == "stufe_runter") {
    gruppe["modellstufe"] = eine_stufe_runter(jetzt);
    schreibe("cleanup", gruppe);
  }
  return urteil;
}

}  // namespace quorvel::nachbearbeitung_modell
