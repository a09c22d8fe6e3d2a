#include "sessions/sitzung_ki/ergebnis_ansicht.h"

#include <cmath>
#include <cstdio>

#include "core/text/chars.h"
#include "core/text/numeric.h"
#include "core/text/utf.h"
#include "sessions/sitzung_ki/ergebnis_datei.h"

namespace quorvel::sitzung_ki::ergebnis {

using Json = nlohmann::ordered_json;

namespace {

const Json& feld(const Json& o, const char* k) {
  static const Json leer;
  if (!o.is_object()) return leer;
  const auto it = o.find(k);
  return it == o.end() ? leer : *it;
}

// A stored value as text: a string as it is, a number in its JSON form,
// anything else (absent, null, false) empty.
std::string als_text(const Json& w) {
  if (w.is_string()) return w.get<std::string>();
  if (w.is_number()) return w.dump();
  if (w.is_boolean() && w.get<bool>()) return "True";
  return {};
}

std::string getrimmt(const Json& w) { return text::to_utf8(text::strip(text::from_utf8(als_text(w)))); }

bool ist_wahr(const Json& w) { return w.is_boolean() && w.get<bool>(); }

// Python's truth of a stored value.
bool wahrheit(const Json& w) {
  if (w.is_null()) return false;
  if (w.is_boolean()) return w.get<bool>();
  if (w.is_number()) return w.get<double>() != 0.0;
  if (w.is_string() || w.is_array() || w.is_object()) return !w.empty();
  return true;
}

Json absatz(const char* art, std::string marke, std::string titel, std::string text) {
  return {{"art", art}, {"marke", std::move(marke)}, {"titel", std::move(titel)}, {"text", std::move(text)}};
}

}  // namespace

std::string marke_kurz(const Json& sekunden) {
  std::optional<double> s;
  if (sekunden.is_number() && !sekunden.is_boolean()) s = sekunden.get<double>();
  else if (sekunden.is_boolean()) s = sekunden.get<bool>() ? 1.0 : 0.0;
  else if (sekunden.is_string()) s = text::float_von(sekunden.get<std::string>());
  if (!s || !std::isfinite(*s)) return {};
  long long g = static_cast<long long>(std::trunc(*s));
  if (g < 0) g = 0;
  char puffer[48];
  if (g >= 3600)
    std::snprintf(puffer, sizeof puffer, "%lld:%02lld:%02lld", g / 3600, g / 60 % 60, g % 60);
  else
    std::snprintf(puffer, sizeof puffer, "%02lld:%02lld", g / 60 % 60, g % 60);
  return puffer;
}

std::vector<std::size_t> echte_aufgaben(const Json& d) {
  std::vector<std::size_t> echte;
  const Json& a = feld(d, "aufgaben");
  if (!a.is_array()) return echte;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].is_object() && !getrimmt(feld(a[i], "text")).empty()) echte.push_back(i);
  return echte;
}

Json ansicht(const Json& d, const std::string& du) {
  const Json& z = feld(d, "zusammenfassung");
  Json absaetze = Json::array();
  if (auto worum = getrimmt(feld(z, "worum")); !worum.empty()) absaetze.push_back(absatz("worum", "", "", worum));
  if (const Json& p = feld(z, "punkte"); p.is_array())
    for (const auto& e : p)
      if (auto t = getrimmt(feld(e, "text")); e.is_object() && !t.empty())
        absaetze.push_back(absatz("punkt", marke_kurz(feld(e, "start_s")), "", t));
  if (const Json& k = feld(z, "kapitel"); k.is_array())
    for (const auto& e : k)
      if (auto t = getrimmt(feld(e, "kurz")); e.is_object() && !t.empty())
        absaetze.push_back(absatz("kapitel", marke_kurz(feld(e, "start_s")), getrimmt(feld(e, "titel")), t));
  Json aufgaben = Json::array();
  for (auto i : echte_aufgaben(d)) {
    const Json& a = d["aufgaben"][i];
    const Json& wer = feld(a, "wer");
    aufgaben.push_back({{"text", getrimmt(feld(a, "text"))},
                        {"wer", wahrheit(feld(a, "fuer_mich")) ? du : (wer.is_string() ? wer.get<std::string>() : "")},
                        {"marke", marke_kurz(feld(a, "start_s"))},
                        {"erledigt", ist_wahr(feld(a, "erledigt"))}});
  }
  const Json& sprache = feld(d, "sprache");
  return {{"titel", getrimmt(feld(z, "titel"))},
          {"absaetze", std::move(absaetze)},
          {"aufgaben", std::move(aufgaben)},
          {"sprache", sprache.is_string() ? sprache.get<std::string>() : als_text(sprache)}};
}

std::string klartext(const Json& v, const std::string& ueberschrift, const std::string& aufgaben_titel) {
  if (!v.is_object() || v.empty()) return {};
  std::vector<std::string> teile{ueberschrift, v["titel"].get<std::string>()};
  std::string block;
  for (const auto& a : v["absaetze"]) {
    if (!block.empty()) block += "\n\n";
    const auto marke = a["marke"].get<std::string>();
    if (!marke.empty()) block += "[" + marke + "] ";
    const auto titel = a["titel"].get<std::string>();
    if (a["art"] == "kapitel" && !titel.empty()) block += titel + ": ";
    block += a["text"].get<std::string>();
  }
  teile.push_back(block);
  if (!v["aufgaben"].empty()) {
    teile.push_back(aufgaben_titel);
    std::string liste;
    for (const auto& a : v["aufgaben"]) {
      if (!liste.empty()) liste += "\n";
      liste += a["erledigt"].get<bool>() ? "[x] " : "[ ] ";
      const auto marke = a["marke"].get<std::string>();
      if (!marke.empty()) liste += "[" + marke + "] ";
      liste += a["text"].get<std::string>();
      const auto wer = a["wer"].get<std::string>();
      if (!wer.empty()) liste += " (" + wer + ")";
    }
    teile.push_back(liste);
  }
  std::string aus;
  for (const auto& t : teile) {
    if (t.empty()) continue;
    if (!aus.empty()) aus += "\n\n";
    aus += t;
  }
  return aus;
}

bool abhaken(const std::filesystem::path& ordner, int index, bool erledigt) {
  return aendere(ordner, [&](const std::optional<Json>& d) -> std::optional<Json> {
    if (!d) return std::nullopt;
    const auto echte = echte_aufgaben(*d);
    if (index < 0 || static_cast<std::size_t>(index) >= echte.size()) return std::nullopt;
    Json neu = *d;
    Json& a = neu["aufgaben"][echte[static_cast<std::size_t>(index)]];
    if (ist_wahr(feld(a, "erledigt")) == erledigt) return std::nullopt;
    a["erledigt"] = erledigt;
    return neu;
  });
}

}  // namespace quorvel::sitzung_ki::ergebnis
