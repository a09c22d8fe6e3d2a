#include "sessions/sitzung_erkennung/tempo.h"

#include <cmath>

#include "core/file_ops.h"
#include "core/gerundet.h"
#include "core/json_text.h"
#include "core/logging.h"
#include "core/text/numeric.h"

namespace quorvel::sitzung_erkennung {

namespace {

logging::Channel& log() { return logging::get("sitzung_erkennung"); }

double als_zahl(const Json& w) {
  if (w.is_number()) return w.get<double>();
  if (w.is_boolean()) return w.get<bool>() ? 1.0 : 0.0;
  if (w.is_string()) return text::float_von(w.get_ref<const std::string&>()).value_or(0.0);
  return 0.0;
}

}  // namespace

double startfaktor(bool grafikkarte) { return grafikkarte ? STARTFAKTOR_GPU : STARTFAKTOR_CPU; }

double schaetze_s(double sprech_s, double faktor) {
  const auto positiv = [](double x) { return std::isnan(x) || x < 0.0 ? 0.0 : x; };
  return positiv(sprech_s) * positiv(faktor);
}

Tempo::Tempo(std::optional<std::filesystem::path> datei, bool grafikkarte, std::string kennung)
    : datei_(datei && !datei->empty() ? std::move(datei) : std::nullopt),
      kennung_(!kennung.empty() ? std::move(kennung) : grafikkarte ? "gpu" : "cpu"),
      start_(startfaktor(grafikkarte)) {
  const Json alles = _lies();
  const auto it = alles.find(kennung_);
  double kandidat = 0.0;
  if (it != alles.end() && it->is_object()) {
    const auto f = it->find("faktor");
    if (f != it->end()) kandidat = als_zahl(*f);
  }
  const bool gut = std::isfinite(kandidat) && kandidat > 0.0;
  gemessen_ = gut;
  faktor_ = gut ? kandidat : start_;
}

Json Tempo::_lies() const {
  if (!datei_) return Json::object();
  std::string bytes;
  if (file_ops::read(*datei_, bytes)) return Json::object();
  // Unreadable, not UTF-8, no JSON or no object: as if nothing was learnt.
  const Json j = json_text::parse_or_discarded(bytes);
  return j.is_object() ? j : Json::object();
}

void Tempo::merke(double rechen_s, double ton_s) {
  if (!(ton_s > 0.0) || !(rechen_s > 0.0)) return;
  const double messung = rechen_s / ton_s;
  std::lock_guard l(schloss_);
  faktor_ = gemessen_ ? 0.75 * faktor_.load() + 0.25 * messung : messung;
  gemessen_ = true;
  if (!datei_) return;
  try {
    Json alles = _lies();
    alles[kennung_] = Json{{"faktor", zahl::gerundet(faktor_.load(), 5)}};
    _schreibe_json(*datei_, alles);
  } catch (const std::filesystem::filesystem_error& e) {
    // The code, never the path: log lines carry no file names.
    log().warning("Tempo nicht schreibbar: {}", e.code().message());
  } catch (const std::exception&) {
    log().warning("Tempo nicht schreibbar");
  }
}

}  // namespace quorvel::sitzung_erkennung
