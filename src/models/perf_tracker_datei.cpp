// The tracker's record and its measurement file. The file holds exactly the
// record, so whoever reads it sees the same derived figures as a reader of
// the live tracker. Loading trusts each member on its own: a damaged member
// falls back alone, an unreadable file means starting empty.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "core/atomic_file.h"
#include "core/file_ops.h"
#include "core/gerundet.h"
#include "core/json_text.h"
#include "core/json_wert.h"
#include "core/text/utf8_text.h"
#include "models/perf_tracker.h"

namespace quorvel::telemetry {

double runde(double wert, int stellen) {
  if (!std::isfinite(wert)) return wert;
  return zahl::gerundet(wert, stellen);
}

namespace {

using Json = nlohmann::ordered_json;

// End codes that are no fault of the program: delivered, nothing said, the
// user's own protections.
constexpr const char* KEINE_FEHLER[] = {"D-000", "D-100", "D-101", "D-107", "D-108", "D-301", "D-307"};


template <class C>
std::vector<double> liste(const C& werte) {
  return {werte.begin(), werte.end()};
}

Json gerundet(const std::deque<double>& werte) {
  Json a = Json::array();
  for (double w : werte) a.push_back(runde(w, 3));
  return a;
}

Json roh(const std::deque<double>& werte) {
  Json a = Json::array();
  for (double w : werte) a.push_back(w);
  return a;
}

// A stored number: numbers as they are, true and false as 1 and 0, a text
// holding a decimal number by its value; none for anything else.
std::optional<double> als_zahl(const Json& wert) {
  if (wert.is_boolean()) return wert.get<bool>() ? 1.0 : 0.0;
  if (wert.is_number()) return wert.get<double>();
  if (!wert.is_string()) return std::nullopt;
  const std::string text(text::strip_utf8(wert.get<std::string>()));
  if (text.empty()) return std::nullopt;
  char* ende = nullptr;
  const double zahl = std::strtod(text.c_str(), &ende);
  if (ende != text.c_str() + text.size()) return std::nullopt;
  return zahl;
}

// A stored whole number: a fraction cut toward zero, a text only when it
// holds a whole number.
std::optional<long long> als_ganz(const Json& wert) {
  if (wert.is_string()) {
    const std::string text(text::strip_utf8(wert.get<std::string>()));
    if (text.empty() || text.find_first_not_of("+-0123456789") != std::string::npos) return std::nullopt;
    return json_wert::als_ganzzahl(Json(text));
  }
  const auto zahl = als_zahl(wert);
  if (!zahl || !std::isfinite(*zahl) || std::fabs(*zahl) > 9.2e18) return std::nullopt;
  return static_cast<long long>(std::trunc(*zahl));
}

// Missing, null, 0, false and the empty text all mean "nothing stored".
bool leer(const Json& daten, const char* key) {
  const auto it = daten.find(key);
  return it == daten.end() || !json_wert::wahr(*it);
}

const Json& mitglied(const Json& daten, const char* key) {
  static const Json nichts;
  const auto it = daten.find(key);
  return it == daten.end() ? nichts : *it;
}

// A list of positive values, or none when one element cannot be read.
std::optional<std::deque<double>> positive_werte(const Json& wert) {
  std::deque<double> werte;
  for (const auto& element : wert) {
    const auto zahl = als_zahl(element);
    if (!zahl) return std::nullopt;
    if (std::isfinite(*zahl) && *zahl > 0.0) werte.push_back(*zahl);
  }
  while (werte.size() > static_cast<std::size_t>(VERLAUF_MAX)) werte.pop_front();
  return werte;
}

}  // namespace

double PerfTracker::_anteil(long long zaehler) const {
  const long long gesamt = std::max(0LL, n_gesamt_);
  if (gesamt <= 0) return 0.0;
  return runde(static_cast<double>(std::max(0LL, zaehler)) / static_cast<double>(gesamt), 3);
}

std::pair<double, std::string> PerfTracker::_fehlerbild() const {
  if (codes_.empty()) return {0.0, ""};
  std::map<std::string, std::pair<int, std::size_t>> zaehlung;  // code -> (count, first position)
  int fehler = 0;
  for (std::size_t i = 0; i < codes_.size(); ++i) {
    const std::string& code = codes_[i];
    if (std::find(std::begin(KEINE_FEHLER), std::end(KEINE_FEHLER), code) != std::end(KEINE_FEHLER)) continue;
    ++fehler;
    ++zaehlung.try_emplace(code, 0, i).first->second.first;
  }
  if (fehler == 0) return {0.0, ""};
  const auto sieger = std::max_element(zaehlung.begin(), zaehlung.end(), [](const auto& a, const auto& b) {
    if (a.second.first != b.second.first) return a.second.first < b.second.first;
    return a.second.second > b.second.second;
  });
  return {runde(static_cast<double>(fehler) / static_cast<double>(codes_.size()), 3), sieger->first};
}

Json PerfTracker::snapshot() const {
  std::lock_guard l(lock_);
  return schnappschuss_gesperrt();
}

Json PerfTracker::schnappschuss_gesperrt() const {
  const double med = median_gesperrt(VERLAUF_MAX);
  const auto zaehle = [&](std::initializer_list<const char*> gesucht) {
    return static_cast<long long>(std::count_if(codes_.begin(), codes_.end(), [&](const std::string& c) {
      return std::find(gesucht.begin(), gesucht.end(), c) != gesucht.end();
    }));
  };
  const auto tore = [&](const char* tor) {
    return static_cast<long long>(
        std::count_if(ausgaenge_.begin(), ausgaenge_.end(), [&](const Ausgang& a) { return a.tor == tor; }));
  };
  const double jetzt = clock_();
  std::vector<double> aktuelle_erfolge;
  for (std::size_t i = 0; i < std::min(t_erfolg_.size(), erfolg_zeiten_.size()); ++i) {
    const double w = erfolg_zeiten_[i];
    if (w > 0.0 && jetzt - w >= 0.0 && jetzt - w <= 86400.0) aktuelle_erfolge.push_back(t_erfolg_[i]);
  }
  const auto [fehler_anteil, fehlercode] = _fehlerbild();
  double kalt_anteil = _anteil(n_kaltstart_);
  double neu_anteil = _anteil(n_neuversuch_);
  if (!ausgaenge_.empty()) {
    const auto m = static_cast<double>(ausgaenge_.size());
    const auto k = std::count_if(ausgaenge_.begin(), ausgaenge_.end(), [](const Ausgang& a) { return a.kalt; });
    const auto r = std::count_if(ausgaenge_.begin(), ausgaenge_.end(), [](const Ausgang& a) { return a.neu; });
    kalt_anteil = runde(static_cast<double>(k) / m, 3);
    neu_anteil = runde(static_cast<double>(r) / m, 3);
  }
  Json ausgaenge = Json::array();
  for (const Ausgang& a : ausgaenge_) ausgaenge.push_back({{"code", a.code}, {"kalt", a.kalt}, {"neu", a.neu}, {"tor", a.tor}});
  const double letzter_erfolg =
      erfolg_zeiten_.empty() ? 0.0 : *std::max_element(erfolg_zeiten_.begin(), erfolg_zeiten_.end());
  return {
      {"t_fenster_median", runde(med, 3)},
      {"t_fenster_median_kurz", runde(median_gesperrt(VERLAUF_KURZ), 3)},
      {"t_fenster_p90", runde(p90_gesperrt(VERLAUF_MAX), 3)},
      {"verlauf", gerundet(verlauf_)},
      {"rtf", runde(med / FENSTER_S, 4)},
      {"rtf_altstand", alt_rtf_},
      {"load_ms", runde(load_ms_, 1)},
      {"n_samples", n_samples_},
      {"n_verlauf", static_cast<long long>(verlauf_.size())},
      {"errors", errors_},
      {"error_streak", error_streak_},
      {"slow_streak", slow_streak_},
      {"fast_streak", fast_streak_},
      {"last_change_ts", runde(last_change_ts_, 1)},
      {"format", 2},
      {"messkontext", messkontext_},
      {"zeit_start", static_cast<long long>(zeit_start_)},
      {"zeit_ende", static_cast<long long>(zeit_ende_)},
      {"t_erfolg", roh(t_erfolg_)},
      {"t_fehlzeit", roh(t_fehlzeit_)},
      {"n_erfolg_zeit", static_cast<long long>(aktuelle_erfolge.size())},
      {"n_fehlzeit", static_cast<long long>(t_fehlzeit_.size())},
      {"t_fehl_median", runde(_median(liste(t_fehlzeit_)), 3)},
      {"t_fehl_p90", runde(_p90(liste(t_fehlzeit_)), 3)},
      {"n_codes", static_cast<long long>(codes_.size())},
      {"n_erfolg", zaehle({"D-000"})},
      {"n_tipper", zaehle({"D-100"})},
      {"n_stille", zaehle({"D-101"})},
      {"n_stimmgrenzfall", zaehle({"D-108"})},
      {"n_nullaufnahme", tore("nullaufnahme")},
      {"n_vad_still", tore("keine_stimme")},
      {"n_leise_stimme", tore("leise_stimme")},
      {"n_unbestaetigt", zaehle({"D-107"})},
      {"n_schutz", zaehle({"D-301", "D-307"})},
      {"n_laden", n_laden_},
      {"load_wait_ms", runde(load_wait_ms_, 1)},
      {"ausgaenge", std::move(ausgaenge)},
      {"t_gesamt_median", runde(_median(aktuelle_erfolge), 3)},
      {"t_gesamt_p90", runde(_p90(aktuelle_erfolge), 3)},
      {"t_gesamt", gerundet(t_gesamt_)},
      {"n_gesamt", n_gesamt_},
      {"codes", Json(codes_)},
      {"kaltstart_anteil", kalt_anteil},
      {"neuversuch_anteil", neu_anteil},
      {"n_kaltstart", n_kaltstart_},
      {"n_neuversuch", n_neuversuch_},
      {"fehler_anteil", fehler_anteil},
      {"fehlercode_haeufigst", fehlercode},
      {"erfolg_zeiten", roh(erfolg_zeiten_)},
      {"zeit_erfolg_ende", static_cast<long long>(letzter_erfolg)},
  };
}

void PerfTracker::_save(bool force) {
  try {
    const double now = clock_();
    if (!force && now - last_save_ < SAVE_INTERVAL_S) return;
    last_save_ = now;
    json_text::DumpOptions form;
    form.indent = 2;
    form.ensure_ascii = false;
    ausstehend_ = Auftrag{++auftrag_nr_, json_text::dump(schnappschuss_gesperrt(), form), force};
  } catch (...) {
    // No dictation fails because of the telemetry file.
  }
}

void PerfTracker::_schreiben(Auftrag auftrag) noexcept {
  try {
    std::lock_guard l(save_lock_);
    // Two bookings may reach this point out of order; the older text never
    // replaces the newer one.
    if (auftrag.nr <= geschrieben_nr_) return;
    geschrieben_nr_ = auftrag.nr;
    std::error_code ec;
    std::filesystem::create_directories(path_.parent_path(), ec);
    if (ec) return;
    atomic_file::Options wie;
    wie.partial = std::filesystem::path(path_.string() + ".tmp");
    // A failed write leaves the previous file and no partial one; the
    // books stay in memory for the next write.
    (void)atomic_file::replace(path_, auftrag.text, wie);
  } catch (...) {
  }
}

void PerfTracker::_load() {
  std::string text;
  if (file_ops::read(path_, text)) return;
  Json daten;
  try {
    // A file holding the words Infinity or NaN is still read: those values
    // alone are dropped below, never the whole books.
    json_text::ParseOptions wie;
    wie.allow_nonfinite = true;
    daten = json_text::parse(text, wie);
  } catch (...) {
    return;
  }
  if (!daten.is_object()) return;
  const Json& format = mitglied(daten, "format");
  if (format.is_number() && format.get<double>() == 2.0) {
    for (auto [key, ziel] : {std::pair{"t_erfolg", &t_erfolg_}, std::pair{"t_fehlzeit", &t_fehlzeit_}}) {
      const Json& wert = mitglied(daten, key);
      ziel->clear();
      if (!wert.is_array()) continue;
      for (const auto& element : wert) {
        if (element.is_number() && std::isfinite(element.get<double>()) && element.get<double>() > 0.0) {
          ziel->push_back(element.get<double>());
        }
      }
      while (ziel->size() > static_cast<std::size_t>(VERLAUF_MAX)) ziel->pop_front();
    }
    messkontext_ = leer(daten, "messkontext") ? "" : json_wert::als_text(mitglied(daten, "messkontext"));
    if (const Json& zeiten = mitglied(daten, "erfolg_zeiten"); zeiten.is_array() && zeiten.size() == t_erfolg_.size()) {
      std::deque<double> gelesen;
      bool gut = true;
      for (const auto& element : zeiten) {
        const auto zahl = als_zahl(element);
        gut = gut && zahl && std::isfinite(*zahl) && *zahl >= 0.0;
        if (gut) gelesen.push_back(*zahl);
      }
      if (gut) erfolg_zeiten_ = std::move(gelesen);
    }
    for (auto [key, ziel] : {std::pair{"zeit_start", &zeit_start_}, std::pair{"zeit_ende", &zeit_ende_},
                             std::pair{"load_wait_ms", &load_wait_ms_}}) {
      const auto zahl = leer(daten, key) ? std::optional<double>(0.0) : als_zahl(mitglied(daten, key));
      *ziel = zahl && std::isfinite(*zahl) && *zahl >= 0.0 ? *zahl : 0.0;
    }
    const auto laden = leer(daten, "n_laden") ? std::optional<double>(0.0) : als_zahl(mitglied(daten, "n_laden"));
    n_laden_ = laden && std::isfinite(*laden) && *laden >= 0.0 && *laden < 9.2e18 ? static_cast<long long>(*laden) : 0;
    if (const Json& wert = mitglied(daten, "ausgaenge"); wert.is_array()) {
      for (const auto& element : wert) {
        if (!element.is_object() || !mitglied(element, "code").is_string()) continue;
        const Json& tor = mitglied(element, "tor");
        ausgaenge_.push_back({mitglied(element, "code").get<std::string>(), json_wert::wahr(mitglied(element, "kalt")),
                              json_wert::wahr(mitglied(element, "neu")), tor.is_string() ? tor.get<std::string>() : ""});
      }
      while (ausgaenge_.size() > static_cast<std::size_t>(CODE_MAX)) ausgaenge_.pop_front();
    }
  }
  for (auto [key, ziel] : {std::pair{"verlauf", &verlauf_}, std::pair{"t_gesamt", &t_gesamt_}}) {
    const Json& wert = mitglied(daten, key);
    if (!wert.is_array()) continue;
    *ziel = positive_werte(wert).value_or(std::deque<double>{});
  }
  if (const Json& wert = mitglied(daten, "codes"); wert.is_array()) {
    codes_.clear();
    for (const auto& element : wert) {
      std::string code = element.is_string() ? element.get<std::string>() : json_wert::als_text(element);
      if (!code.empty()) codes_.push_back(std::move(code));
    }
    while (codes_.size() > static_cast<std::size_t>(CODE_MAX)) codes_.pop_front();
  }
  for (auto [key, ziel] : {std::pair{"n_gesamt", &n_gesamt_}, std::pair{"n_kaltstart", &n_kaltstart_},
                           std::pair{"n_neuversuch", &n_neuversuch_}}) {
    const auto zahl = leer(daten, key) ? std::optional<long long>(0) : als_ganz(mitglied(daten, key));
    *ziel = std::max(0LL, zahl.value_or(0));
  }
  {
    const bool ohne_altstand = mitglied(daten, "rtf_altstand").is_null();
    const char* key = ohne_altstand && verlauf_.empty() ? "rtf" : "rtf_altstand";
    const auto zahl = leer(daten, key) ? std::optional<double>(0.0) : als_zahl(mitglied(daten, key));
    alt_rtf_ = zahl && std::isfinite(*zahl) && *zahl > 0.0 ? *zahl : 0.0;
  }
  if (static_cast<int>(verlauf_.size()) >= VERLAUF_MIN) alt_rtf_ = 0.0;
  // These seven share one fate: the first that cannot be read ends the
  // reading, the ones before it stay read.
  [&] {
    // Infinity passes "above 0" and would go back into the file as a bare
    // word: a value that is not finite cannot be read.
    const auto zahl = [&](const char* key) {
      auto wert = leer(daten, key) ? std::optional<double>(0.0) : als_zahl(mitglied(daten, key));
      return wert && std::isfinite(*wert) ? wert : std::nullopt;
    };
    const auto ganz = [&](const char* key) {
      return leer(daten, key) ? std::optional<long long>(0) : als_ganz(mitglied(daten, key));
    };
    const auto last = zahl("load_ms");
    if (!last) return;
    load_ms_ = *last;
    for (auto [key, ziel] : {std::pair{"n_samples", &n_samples_}, std::pair{"errors", &errors_},
                             std::pair{"error_streak", &error_streak_}, std::pair{"slow_streak", &slow_streak_},
                             std::pair{"fast_streak", &fast_streak_}}) {
      const auto wert = ganz(key);
      if (!wert) return;
      *ziel = *wert;
    }
    if (const auto stempel = zahl("last_change_ts")) last_change_ts_ = *stempel;
  }();
  if (verlauf_.empty()) slow_streak_ = fast_streak_ = 0;
}

}  // namespace quorvel::telemetry
