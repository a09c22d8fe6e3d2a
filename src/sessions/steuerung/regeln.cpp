#include "sessions/steuerung/regeln.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

#include "core/text/chars.h"
#include "core/text/utf.h"
#include "sessions/sitzung/quellen.h"

namespace quorvel::ui_qml::sitzung_steuerung {

namespace {

template <std::size_t N>
bool in(const std::array<const char*, N>& tabelle, const std::string& wert) {
  return std::any_of(tabelle.begin(), tabelle.end(), [&](const char* t) { return wert == t; });
}

// A whole number as stored: an integer, a float with no fraction, or the
// digits of a text; anything else is none.
std::optional<long long> ganzzahl(const nlohmann::ordered_json& w) {
  if (w.is_number_integer()) return w.get<long long>();
  if (w.is_number_float()) {
    // A number is truncated toward zero, as int() does.
    const double d = w.get<double>();
    if (std::isfinite(d) && std::fabs(d) < 1e15) return static_cast<long long>(std::trunc(d));
    return std::nullopt;
  }
  if (w.is_string()) {
    const std::string s = w.get<std::string>();
    if (s.empty()) return std::nullopt;
    std::size_t i = (s[0] == '-' || s[0] == '+') ? 1 : 0;
    if (i == s.size() || s.size() > 18) return std::nullopt;
    for (std::size_t j = i; j < s.size(); ++j)
      if (s[j] < '0' || s[j] > '9') return std::nullopt;
    return std::stoll(s);
  }
  return std::nullopt;
}

template <std::size_t N>
int zahl_aus(const nlohmann::ordered_json& w, const std::array<int, N>& tabelle, int vorgabe) {
  const auto z = ganzzahl(w);
  if (z && std::find(tabelle.begin(), tabelle.end(), *z) != tabelle.end()) return static_cast<int>(*z);
  return vorgabe;
}

std::optional<nlohmann::json> json_datei(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  if (!f) return std::nullopt;
  std::string inhalt((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  auto j = nlohmann::json::parse(inhalt, nullptr, false);
  if (j.is_discarded()) return std::nullopt;
  return j;
}

}  // namespace

bool wahr(const nlohmann::ordered_json& w) noexcept {
  if (w.is_null()) return false;
  if (w.is_boolean()) return w.get<bool>();
  if (w.is_number_integer()) return w.get<long long>() != 0;
  if (w.is_number_unsigned()) return w.get<unsigned long long>() != 0;
  if (w.is_number_float()) return w.get<double>() != 0.0;
  if (w.is_string()) return !w.get_ref<const std::string&>().empty();
  return !w.empty();
}

std::string als_text(const nlohmann::ordered_json& w) {
  if (w.is_null()) return {};
  if (w.is_string()) return w.get<std::string>();
  return w.dump();
}

bool gelistet_quelle(const std::string& wert) { return in(QUELLEN, wert); }
bool gelistet_qualitaet(const std::string& wert) { return in(QUALITAETEN, wert); }

std::string quelle_aus(const nlohmann::ordered_json& g) {
  return g.is_string() && gelistet_quelle(g.get<std::string>()) ? g.get<std::string>() : "beides";
}

std::string qualitaet_aus(const nlohmann::ordered_json& g) {
  return g.is_string() && gelistet_qualitaet(g.get<std::string>()) ? g.get<std::string>() : "beste";
}

int bildrate_aus(const nlohmann::ordered_json& g) { return zahl_aus(g, BILDRATEN, BILDRATEN[0]); }
int bildhoehe_aus(const nlohmann::ordered_json& g) { return zahl_aus(g, BILDHOEHEN, BILDHOEHEN[1]); }

std::string reiter_aus(const nlohmann::ordered_json& g) {
  return g.is_string() && in(REITER, g.get<std::string>()) ? g.get<std::string>() : "";
}

std::string qualitaet_von(const nlohmann::ordered_json& angaben, const std::string& aktuell) {
  if (angaben.is_object()) {
    auto it = angaben.find("qualitaet_gewaehlt");
    if (it != angaben.end() && it->is_string() && gelistet_qualitaet(it->get<std::string>()))
      return it->get<std::string>();
  }
  return aktuell;
}

double pegel_schritt(double roh, double vorher) noexcept {
  if (!std::isfinite(roh) || roh < 0.0) roh = 0.0;
  if (!std::isfinite(vorher) || vorher < 0.0) vorher = 0.0;
  const double p = std::max(std::min(1.0, std::sqrt(roh)), vorher * 0.75);
  return p < 0.005 ? 0.0 : p;
}

bool pegel_bewegt(double neu, double alt) noexcept { return std::fabs(neu - alt) > 0.004; }

std::string ordner_schluessel(const std::filesystem::path& ordner) {
  std::error_code fehler;
  auto absolut = std::filesystem::absolute(ordner, fehler);
  if (fehler) absolut = ordner;
  std::string normal = absolut.lexically_normal().string();
  while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
  return text::to_utf8(text::fold(text::from_utf8(normal)));
}

std::pair<std::string, int> runde_zeit(double sekunden) noexcept {
  const double s = std::isfinite(sekunden) ? std::max(0.0, sekunden) : 0.0;
  if (s < 60.0) return {"unter", 0};
  const double m = s / 60.0;
  if (m < 1.5) return {"min1", 1};
  if (m < 10.0) return {"min", static_cast<int>(std::floor(m + 0.5))};
  if (m < 90.0) return {"min", static_cast<int>(std::floor(m / 5.0 + 0.5)) * 5};
  // Hours beyond any recording stay a number, not an overflow.
  return {"std", static_cast<int>(std::min(std::floor(m / 60.0 + 0.5), 1e9))};
}

std::pair<std::string, int> runde_zeit(const nlohmann::ordered_json& sekunden) noexcept {
  if (sekunden.is_number()) return runde_zeit(sekunden.get<double>());
  if (sekunden.is_string()) {
    const std::string& t = sekunden.get_ref<const std::string&>();
    std::istringstream ein(t);
    ein.imbue(std::locale::classic());
    double d = 0.0;
    if (ein >> d) {
      ein >> std::ws;
      if (ein.eof()) return runde_zeit(d);
    }
  }
  return runde_zeit(0.0);
}

std::string fehler_schluessel(const std::string& job, std::exception_ptr fehler) {
  if (job == "speichern") return "sitzung.err.speichern";
  if (job != "start" || !fehler) return "sitzung.err.allgemein";
  try {
    std::rethrow_exception(fehler);
  } catch (const KontoFehlt&) {
    return "sitzung.err.konto";
  } catch (const sitzung::QuelleFehler& e) {
    if (e.spur == "mikro") return "sitzung.err.mikro";
    if (e.spur == "desktop") return "sitzung.err.desktop";
  } catch (...) {
  }
  return "sitzung.err.allgemein";
}

RettungErgebnis rettung_lesen(const std::string& wert) noexcept {
  try {
    const auto j = nlohmann::json::parse(wert, nullptr, false);
    if (j.is_array() && j.size() == 2 && j[0].is_number_integer()) {
      RettungErgebnis r{j[0].get<int>(), j[1].is_string() ? j[1].get<std::string>() : std::string()};
      return r;
    }
  } catch (...) {
  }
  return {};
}

std::pair<bool, double> erk_auf_platte(const std::filesystem::path& ordner) noexcept {
  try {
    const auto erk = ordner / ERK_ORDNER;
    std::error_code f;
    if (std::filesystem::is_regular_file(erk / ERK_ERGEBNIS, f)) return {true, 1.0};
    if (!std::filesystem::is_regular_file(erk / ERK_PLAN, f)) return {false, 0.0};
    const auto plan = json_datei(erk / ERK_PLAN);
    if (!plan || !plan->is_object()) return {false, 0.0};
    const auto it = plan->find("abschnitte");
    if (it == plan->end() || !it->is_array() || it->empty()) return {false, 0.0};
    std::size_t fertig = 0;
    for (const auto& e : std::filesystem::directory_iterator(erk)) {
      const std::string name = e.path().filename().string();
      if (name.size() >= 15 && name.rfind("abschnitt-", 0) == 0 && name.ends_with(".json")) ++fertig;
    }
    return {false, std::min(1.0, static_cast<double>(fertig) / static_cast<double>(it->size()))};
  } catch (...) {
    return {false, 0.0};
  }
}


namespace {

std::vector<std::string> teile(const std::string& pfad) {
  std::vector<std::string> aus;
  std::string stueck;
  for (char c : pfad) {
    if (c == '/' || c == '\\') {
      if (!stueck.empty()) aus.push_back(stueck);
      stueck.clear();
    } else {
      stueck += c;
    }
  }
  if (!stueck.empty()) aus.push_back(stueck);
  return aus;
}

std::vector<std::string> gefaltet(const std::vector<std::string>& teile) {
  std::vector<std::string> aus;
  for (const auto& t : teile) aus.push_back(text::to_utf8(text::fold(text::from_utf8(t))));
  return aus;
}

std::string verbunden(const std::vector<std::string>& teile) {
  std::string aus;
  for (const auto& t : teile) aus += (aus.empty() ? "" : " \u203a ") + t;
  return aus;
}

}  // namespace

bool gleicher_ort(const std::string& a, const std::string& b) {
  const bool a_absolut = !a.empty() && (a[0] == '/' || a[0] == '\\');
  const bool b_absolut = !b.empty() && (b[0] == '/' || b[0] == '\\');
  return a_absolut == b_absolut && gefaltet(teile(a)) == gefaltet(teile(b));
}

std::string ort_kurz(const std::string& ort, const std::vector<Basis>& basen) {
  const auto eigene = teile(ort);
  const auto eigene_f = gefaltet(eigene);
  for (const auto& b : basen) {
    const auto basis_f = gefaltet(teile(b.pfad));
    if (b.pfad.empty() || basis_f.size() > eigene_f.size() ||
        !std::equal(basis_f.begin(), basis_f.end(), eigene_f.begin()))
      continue;
    std::vector<std::string> aus{b.name};
    aus.insert(aus.end(), eigene.begin() + static_cast<std::ptrdiff_t>(basis_f.size()), eigene.end());
    return verbunden(aus);
  }
  if (eigene.empty()) return ort;
  return verbunden(std::vector<std::string>(eigene.end() - std::min<std::ptrdiff_t>(2, eigene.size()), eigene.end()));
}

long long mb_je_stunde(const std::string& qualitaet, std::optional<long long> bitrate, int aac_bytes_je_s) {
  const long long ton = qualitaet == "beste" ? 1037 : 87;
  if (!bitrate || *bitrate <= 0) return ton;
  long long br = *bitrate;
  if (qualitaet == "kompakt") br = std::max<long long>(br / 2, 400000);
  const double video = static_cast<double>(br) / 8.0 * 3600.0 / 1e6 + aac_bytes_je_s * 3600.0 / 1e6;
  return static_cast<long long>(std::nearbyint(static_cast<double>(ton) + video));
}

std::string groesse_text(long long mb, const std::string& sprache) {
  static const std::array<const char*, 18> KOMMA{"cs", "da", "de", "es", "fi", "fr", "it", "nb", "nl",
                                                 "nn", "no", "pl", "pt", "ro", "ru", "sv", "tr", "uk"};
  const bool komma = std::any_of(KOMMA.begin(), KOMMA.end(), [&](const char* k) { return sprache == k; });
  const bool ru = sprache == "ru" || sprache == "uk";
  const char* mb_name = sprache == "fr" ? "Mo" : ru ? "МБ" : "MB";
  const char* gb_name = sprache == "fr" ? "Go" : ru ? "ГБ" : "GB";
  if (mb < 1000) {
    const auto zehner = static_cast<long long>(std::nearbyint(static_cast<double>(mb) / 10.0)) * 10;
    return fmt::format("{} {}", zehner, mb_name);
  }
  std::string zahl = fmt::format("{:.1f}", static_cast<double>(mb) / 1000.0);
  if (komma) std::replace(zahl.begin(), zahl.end(), '.', ',');
  return zahl + " " + gb_name;
}

}  // namespace quorvel::ui_qml::sitzung_steuerung
