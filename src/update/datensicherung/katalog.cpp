#include <algorithm>
#include <fstream>
#include <iterator>
#include <regex>
#include <system_error>

#include "core/branding.h"
#include "core/config_appdata.h"
#include "core/crypto_store.h"
#include "core/json_text.h"
#include "core/nutzerdaten.h"
#include "core/paths.h"
#include "core/text/utf.h"
#include "update/datensicherung/datensicherung.h"
#include "update/datensicherung/intern.h"

namespace quorvel::datensicherung {
namespace {

struct Muster {
  std::regex ausdruck;
  bool verschluesselt;
  const char* form;
  const char* merge;
};

// The account part: a hyphen and the key, as short as the whole name allows.
#define K "(?:-([^/\\\\:*?\"<>|\\r\\n\\x00]+?))?"

const std::vector<Muster>& muster() {
  // Archive rows come before the plain ones, so the archive's suffix never
  // becomes part of an account key.
  static const std::vector<Muster> m = {
      {std::regex("^config\\.json$"), false, "json", "einstellung"},
      {std::regex("^discord_setup\\.json$"), false, "json", "einstellung"},
      {std::regex("^launcher/pakete\\.json$"), false, "json", "einstellung"},
      {std::regex("^stats" K "\\.json$"), true, "json", "zahl"},
      {std::regex("^kopftraining" K "\\.json$"), false, "json", "zahl"},
      {std::regex("^woerter_buch\\.jsonl$"), false, "text", "vereinigung"},
      {std::regex("^history" K "_archiv\\.json$"), true, "json", "vereinigung"},
      {std::regex("^history" K "\\.json$"), true, "json", "vereinigung"},
      {std::regex("^history_trash" K "_archiv\\.json$"), true, "json", "vereinigung"},
      {std::regex("^history_trash" K "\\.json$"), true, "json", "vereinigung"},
      {std::regex("^history" K "_archiv_notfall\\.jsonl$"), true, "zeilen", "vereinigung"},
      {std::regex("^history" K "_notfall\\.jsonl$"), true, "zeilen", "vereinigung"},
      {std::regex("^dictionary" K "\\.json$"), true, "json", "vereinigung"},
      {std::regex("^notfall\\.jsonl$"), true, "zeilen", "vereinigung"},
      {std::regex("^legacy-dictionary-owner\\.json$"), true, "json", "vereinigung"},
  };
  return m;
}
#undef K

#define F "[0-9a-f]{24}"
struct LokalMuster {
  std::string_view ort;
  std::regex ausdruck;
  const char* form;
  const char* merge;
};
const std::vector<LokalMuster>& lokal_muster() {
  static const std::vector<LokalMuster> m = {
      {"vorlagen", std::regex("^vorlagen-" F "\\.json$"), "json", "vorlagen"},
      {"vorlagen", std::regex("^vorlagen-" F "\\.json\\.stand(?:\\.alt)?$"), "roh", "fehlt"},
      {"vorlagen", std::regex("^vorlagen-" F "\\.versionen/[0-9A-Za-z_-]{1,80}\\.json$"), "json", "vereinigung"},
      {"ziziru-chats", std::regex("^" F "/(?:uebersicht|(?:chat|weg)-[0-9a-f]{32})\\.qvv$"), "roh", "fehlt"},
  };
  return m;
}
#undef F

bool ist_leerraum(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000 || (c >= 0x1C && c <= 0x1F);
}

std::vector<std::string> teile(std::string_view s) {
  std::vector<std::string> out;
  std::size_t anfang = 0;
  while (true) {
    const auto pos = s.find('/', anfang);
    out.emplace_back(s.substr(anfang, pos == std::string_view::npos ? std::string_view::npos : pos - anfang));
    if (pos == std::string_view::npos) break;
    anfang = pos + 1;
  }
  return out;
}

fs::path unter(const fs::path& wurzel, const std::vector<std::string>& segmente, std::size_t ab = 0) {
  fs::path p = wurzel;
  for (std::size_t i = ab; i < segmente.size(); ++i) p /= segmente[i];
  return p;
}

std::string klein_getrimmt(std::string s) {
  const auto ws = [](unsigned char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); };
  while (!s.empty() && ws(static_cast<unsigned char>(s.back()))) s.pop_back();
  std::size_t a = 0;
  while (a < s.size() && ws(static_cast<unsigned char>(s[a]))) ++a;
  s.erase(0, a);
  for (auto& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

std::optional<Eintrag> lokal_eintrag(const std::string& rel, const Ordner& appdata, const Ordner& lad) {
  const auto seg = teile(rel);
  if (seg.size() < 3) return std::nullopt;
  const nutzerdaten::LokalerOrt* ort = nutzerdaten::ort(seg[1]);
  if (ort == nullptr || ort->sicherung.empty() || !nutzerdaten::datei_zaehlt(*ort, seg.back())) return std::nullopt;
  const Ordner wurzel = lokalordner(appdata, lad);
  if (!wurzel) return std::nullopt;
  std::string innen;
  for (std::size_t i = 2; i < seg.size(); ++i) {
    if (i > 2) innen += '/';
    innen += seg[i];
  }
  for (const auto& m : lokal_muster()) {
    if (m.ort != ort->ordner || !std::regex_match(innen, m.ausdruck)) continue;
    return Eintrag{rel, unter(*wurzel / std::string(ort->ordner), seg, 2), "", false, m.form, m.merge};
  }
  return std::nullopt;
}

}  // namespace

namespace intern {
bool gueltiger_name(std::string_view rel) {
  if (rel.empty() || rel.front() == '/' || rel.find(':') != std::string_view::npos) return false;
  for (const auto& s : teile(rel)) {
    if (s == "..") return false;
  }
  for (unsigned char c : rel) {
    if (c < 0x20) return false;
  }
  const std::u32string cps = text::from_utf8(rel);
  if (cps.empty() || ist_leerraum(cps.front()) || ist_leerraum(cps.back())) return false;
  return true;
}
}  // namespace intern

int behalten(std::string_view art) {
  if (art == "regelmaessig") return 7;
  return 3;
}

fs::path datenordner(const Ordner& appdata) { return appdata ? *appdata : config::appdata_dir(); }

Ordner lokalordner(const Ordner& appdata, const Ordner& lad) {
  if (lad) return lad;
  if (appdata) return std::nullopt;
  try {
    return paths::nutzerordner("LOCALAPPDATA", branding::APP_NAME);
  } catch (...) {
    return std::nullopt;
  }
}

std::optional<Eintrag> eintrag_fuer(std::string_view rel_ein, const Ordner& appdata, const Ordner& lad) {
  std::string rel(rel_ein);
  std::replace(rel.begin(), rel.end(), '\\', '/');
  if (!intern::gueltiger_name(rel)) return std::nullopt;
  if (rel.starts_with(LOKAL_PRAEFIX)) return lokal_eintrag(rel, appdata, lad);
  for (const auto& m : muster()) {
    std::smatch treffer;
    if (!std::regex_match(rel, treffer, m.ausdruck)) continue;
    std::string key = treffer.size() > 1 && treffer[1].matched ? klein_getrimmt(treffer[1].str()) : "";
    if (m.verschluesselt && rel.starts_with("legacy-")) key.clear();
    return Eintrag{rel, unter(datenordner(appdata), teile(rel)), key, m.verschluesselt, m.form, m.merge};
  }
  return std::nullopt;
}

std::vector<Eintrag> bestand(const Ordner& appdata, const Ordner& lad, bool umzug) {
  std::vector<std::string> kandidaten;
  try {
    std::vector<std::string> hier;
    const fs::path ordner = datenordner(appdata);
    const auto regulaer = [](const fs::directory_entry& e) {
      std::error_code ec;
      return e.symlink_status(ec).type() == fs::file_type::regular;
    };
    for (const auto& e : fs::directory_iterator(ordner)) {
      if (regulaer(e)) hier.push_back(e.path().filename().string());
    }
    std::error_code ec;
    if (fs::symlink_status(ordner / "launcher", ec).type() == fs::file_type::directory) {
      for (const auto& e : fs::directory_iterator(ordner / "launcher")) {
        if (regulaer(e)) hier.push_back("launcher/" + e.path().filename().string());
      }
    }
    kandidaten = std::move(hier);
  } catch (...) {
  }
  if (const Ordner wurzel = lokalordner(appdata, lad)) {
    for (const auto& ort : nutzerdaten::LOKAL) {
      if (ort.sicherung.empty() || (umzug && !ort.umzug)) continue;
      for (const auto& rel : nutzerdaten::dateien(*wurzel, ort)) {
        kandidaten.push_back(std::string(LOKAL_PRAEFIX) + std::string(ort.ordner) + "/" + rel);
      }
    }
  }
  std::sort(kandidaten.begin(), kandidaten.end());
  std::vector<Eintrag> out;
  for (const auto& k : kandidaten) {
    if (auto e = eintrag_fuer(k, appdata, lad)) out.push_back(std::move(*e));
  }
  return out;
}

Json nicht_dabei(bool umzug) {
  Json out = Json::object();
  for (const auto& ort : nutzerdaten::LOKAL) {
    if (ort.sicherung.empty() || (umzug && !ort.umzug)) out[std::string(ort.ordner)] = std::string(ort.grund);
  }
  return out;
}

std::pair<Json, std::string> lesen(const Eintrag& e) {
  try {
    if (e.form == "text") {
      const std::string roh = intern::datei_bytes(e.pfad);
      if (!intern::ist_utf8(roh)) throw intern::Fehler("Kodierungsfehler", "kein gültiges UTF-8");
      std::string text;
      text.reserve(roh.size());
      for (std::size_t i = 0; i < roh.size(); ++i) {
        if (roh[i] == '\r') {
          text += '\n';
          if (i + 1 < roh.size() && roh[i + 1] == '\n') ++i;
        } else {
          text += roh[i];
        }
      }
      return {Json(text), ""};
    }
    if (e.form == "roh") return {Json(intern::base64(intern::datei_bytes(e.pfad))), ""};
    if (e.form == "zeilen") {
      Json liste = Json::array();
      for (auto& z : crypto_store::zeilen_lesen(e.pfad, e.key)) liste.push_back(std::move(z));
      return {liste, ""};
    }
    if (e.verschluesselt) {
      auto [wert, stand] = crypto_store::read_json_status(e.pfad, nullptr, e.key);
      if (stand != crypto_store::OK) return {nullptr, "nicht lesbar (" + stand + ")"};
      return {wert, ""};
    }
    const std::string roh = intern::datei_bytes(e.pfad);
    json_text::ParseOptions o;
    o.allow_nonfinite = true;
    try {
      return {json_text::parse(roh, o), ""};
    } catch (const json_text::ParseError& f) {
      throw intern::Fehler("JsonFehler", f.what());
    }
  } catch (...) {
    return {nullptr, intern::fehlertext()};
  }
}

std::string kanonisch(const Json& wert) {
  json_text::DumpOptions o;
  o.ensure_ascii = false;
  o.sort_keys = true;
  o.item_separator = ",";
  o.key_separator = ":";
  return json_text::dump(wert, o);
}

bool ist_geraete_schluessel(std::string_view key) {
  return std::find(std::begin(GERAETE_SCHLUESSEL), std::end(GERAETE_SCHLUESSEL), key) != std::end(GERAETE_SCHLUESSEL) ||
         std::any_of(std::begin(GERAETE_PRAEFIXE), std::end(GERAETE_PRAEFIXE),
                     [key](std::string_view praefix) { return key.starts_with(praefix); });
}

Json ohne_geraet(std::string_view rel, const Json& inhalt) {
  if (rel != "config.json" || !inhalt.is_object()) return inhalt;
  Json out = Json::object();
  for (auto it = inhalt.begin(); it != inhalt.end(); ++it) {
    if (!ist_geraete_schluessel(it.key())) out[it.key()] = it.value();
  }
  return out;
}

}  // namespace quorvel::datensicherung
