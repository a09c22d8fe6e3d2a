// The value rules and the dictation journal around the moment of a crash.
#include <cmath>
#include <map>
#include <vector>

#include "core/json_text.h"
#include "core/text/utf.h"
#include "watch/absturz/gemeinsam.h"
#include "watch/absturz.h"
#include "watch/absturz_bericht.h"

namespace quorvel::absturz_bericht {
namespace {

using absturz::intern::getrimmt;

// A decimal text as Python's float() reads it; none for anything else.
std::optional<double> dezimal(const std::string& text) {
  std::string t = getrimmt(text);
  if (t.empty()) return std::nullopt;
  std::string klein = absturz::intern::klein(t);
  std::string ohne = klein[0] == '+' || klein[0] == '-' ? klein.substr(1) : klein;
  if (ohne == "inf" || ohne == "infinity") return klein[0] == '-' ? -INFINITY : INFINITY;
  if (ohne == "nan") return NAN;
  try {
    std::size_t n = 0;
    double d = std::stod(t, &n);
    return n == t.size() ? std::optional(d) : std::nullopt;
  } catch (...) {
    return std::nullopt;
  }
}

std::optional<long long> aus_double(double d) {
  if (std::isnan(d)) return std::nullopt;
  if (std::isinf(d)) throw Bereichsfehler("cannot convert float infinity to integer");
  return static_cast<long long>(std::trunc(d));
}

}  // namespace

std::optional<std::string> _als_str(const nlohmann::ordered_json& wert, std::optional<std::size_t> max_len) {
  if (wert.is_null() || wert.is_boolean()) return std::nullopt;
  std::string text = wert.is_string() ? wert.get<std::string>()
                     : wert.is_number_float() ? json_text::format_double(wert.get<double>())
                                              : json_text::dump(wert);
  std::u32string t = text::from_utf8(getrimmt(text));
  if (t.empty()) return std::nullopt;
  if (max_len && t.size() > *max_len) t.resize(*max_len);
  return text::to_utf8(t);
}

std::optional<long long> _als_int(const nlohmann::ordered_json& wert) {
  if (wert.is_null() || wert.is_boolean()) return std::nullopt;
  if (wert.is_number_integer()) return wert.get<long long>();
  if (wert.is_number_unsigned()) return static_cast<long long>(wert.get<std::uint64_t>());
  if (wert.is_number_float()) return aus_double(wert.get<double>());
  if (!wert.is_string()) return std::nullopt;
  std::string t = getrimmt(wert.get<std::string>());
  try {
    std::size_t n = 0;
    long long ganz = std::stoll(t, &n);
    if (n == t.size() && !t.empty()) return ganz;
  } catch (...) {
  }
  auto d = dezimal(t);
  return d ? aus_double(*d) : std::nullopt;
}

std::optional<std::filesystem::path> _journal_datei(const std::filesystem::path& appdata) noexcept {
  try {
    std::filesystem::path tief = appdata;
    for (auto teil : JOURNAL_PFAD_TEILE) tief /= std::string(teil);
    for (const auto& kandidat : {appdata / "journal.jsonl", tief}) {
      std::error_code ec;
      if (std::filesystem::is_regular_file(kandidat, ec)) return kandidat;
    }
  } catch (...) {
  }
  return std::nullopt;
}

nlohmann::ordered_json _journal_lesen(const std::filesystem::path& appdata, std::optional<double> passiert_at) {
  auto leer = nlohmann::ordered_json::object();
  auto datei = _journal_datei(appdata);
  if (!datei || !passiert_at || *passiert_at == 0) return leer;
  auto text = absturz::intern::lesen(*datei);
  if (!text) return leer;
  struct Gruppe {
    std::optional<long long> t0;
    std::vector<std::string> zustaende;
  };
  std::vector<std::pair<std::string, Gruppe>> gruppen;
  std::map<std::string, std::size_t> stelle;
  for (const auto& zeile : text::zeilen(*text)) {
    nlohmann::ordered_json wert;
    try {
      wert = json_text::parse(zeile, json_text::ParseOptions{.reject_bom = false, .allow_nonfinite = true});
    } catch (...) {
      continue;
    }
    if (!wert.is_object() || !wert.contains("k")) continue;
    const auto& k = wert["k"];
    if (k.is_array() || k.is_object()) throw std::invalid_argument("unhashable journal key");
    bool wahr = !(k.is_null() || (k.is_boolean() && !k.get<bool>()) || (k.is_number() && k.get<double>() == 0) ||
                  (k.is_string() && k.get<std::string>().empty()));
    if (!wahr) continue;
    std::string schluessel = k.dump();
    auto [it, neu] = stelle.emplace(schluessel, gruppen.size());
    if (neu) gruppen.emplace_back(schluessel, Gruppe{});
    Gruppe& g = gruppen[it->second].second;
    auto t = _als_int(wert.value("t", nlohmann::ordered_json()));
    if (t && (!g.t0 || *t < *g.t0)) g.t0 = t;
    if (auto z = _als_str(wert.value("z", nlohmann::ordered_json()))) g.zustaende.push_back(*z);
  }
  const Gruppe* gewaehlt = nullptr;
  for (const auto& [_, g] : gruppen) {
    if (!g.t0 || g.zustaende.empty() || !absturz::eintrag_offen(g.zustaende)) continue;
    double abstand = *passiert_at - static_cast<double>(*g.t0);
    if (abstand < 0 || abstand > LOSLASSEN_FENSTER_S) continue;
    if (!gewaehlt || *g.t0 > *gewaehlt->t0) gewaehlt = &g;
  }
  if (!gewaehlt) return leer;
  std::string stationen;
  for (const auto& z : gewaehlt->zustaende) stationen += (stationen.empty() ? "" : ",") + z;
  nlohmann::ordered_json facts;
  facts["beim_loslassen"] = true;
  facts["sekunden_seit_loslassen"] = static_cast<long long>(std::trunc(*passiert_at - static_cast<double>(*gewaehlt->t0)));
  facts["stationen"] = stationen;
  return facts;
}

}  // namespace quorvel::absturz_bericht
