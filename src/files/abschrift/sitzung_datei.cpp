#include "files/abschrift/sitzung_datei.h"

#include "core/atomic_file.h"
#include "core/gerundet.h"
#include "core/json_text.h"
#include "core/path_key.h"
#include "core/sha256.h"
#include "core/text/chars.h"
#include "core/text/utf.h"
#include "core/text/utf8_text.h"
#include "sessions/besitzer_kennung.h"
#include "sessions/sitzung/angaben.h"
#include "sessions/sitzung/ordner_sperre.h"
#include "sessions/sitzung_bibliothek/bibliothek.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace quorvel::abschrift::sitzung_datei {

namespace {

std::optional<std::pair<std::uintmax_t, std::int64_t>> status_von(const fs::path& p) {
  std::error_code ec;
  const auto s = fs::status(p, ec);
  if (ec || !fs::exists(s)) return std::nullopt;
  const auto groesse = fs::is_regular_file(s) ? fs::file_size(p, ec) : 0;
  if (ec) return std::nullopt;
  const auto zeit = fs::last_write_time(p, ec);
  if (ec) return std::nullopt;
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::file_clock::to_sys(zeit).time_since_epoch());
  return std::make_pair(groesse, static_cast<std::int64_t>(ns.count()));
}

std::string pfad_form(const fs::path& p, platform::PathRules regeln) {
  std::string f = path_key::form(p, regeln);
  if (regeln == platform::PathRules::Windows) std::replace(f.begin(), f.end(), '/', '\\');
  return f;
}

std::optional<Json> lies_objekt(const fs::path& pfad) {
  std::ifstream f(pfad, std::ios::binary);
  if (!f) return std::nullopt;
  std::ostringstream puffer;
  puffer << f.rdbuf();
  if (f.bad()) return std::nullopt;
  json_text::ParseOptions o;
  o.reject_bom = true;
  o.allow_nonfinite = true;
  Json j = json_text::parse_or_discarded(puffer.str(), o);
  if (!j.is_object()) return std::nullopt;
  return j;
}

fs::path kopf_pfad(const fs::path& ordner) { return ordner / sitzung_bibliothek::META; }
fs::path ergebnis_pfad(const fs::path& ordner) { return ordner / ERK_ORDNER / ERK_ERGEBNIS; }

bool gueltige_id(const std::string& s) {
  if (s.size() < 2 || s.size() > 4 || s[0] != 'S' || s[1] < '1' || s[1] > '9') return false;
  return std::all_of(s.begin() + 1, s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

void schreibe_kopf(const fs::path& ordner, const Json& angaben) { ersetze(kopf_pfad(ordner), als_datei(angaben)); }

}  // namespace

std::optional<Json> lies_json(const fs::path& pfad) { return lies_objekt(pfad); }

std::string als_datei(const Json& j) {
  json_text::DumpOptions d;
  d.indent = 1;
  d.ensure_ascii = false;
  return json_text::dump(j, d);
}

void ersetze(const fs::path& ziel, std::string_view bytes) {
  atomic_file::Options o;
  o.partial = fs::path(ziel.string() + ".teil");
  // Another program reading the target makes Windows refuse the replace
  // for a moment; elsewhere this never comes up.
  constexpr int VERSUCHE = 6;
  for (int n = 1;; ++n) {
    const std::error_code ec = atomic_file::replace(ziel, bytes, o);
    if (!ec) return;
    if (ec != std::errc::permission_denied || n == VERSUCHE) throw std::system_error(ec, "Kopfdatei");
    std::this_thread::sleep_for(std::chrono::milliseconds(50 * n));
  }
}

std::string kennung_fuer(const std::vector<fs::path>& quellen, bool verlauf, std::string_view besitzer,
                         platform::PathRules regeln) {
  std::string roh = verlauf ? "verlauf:" : "datei:";
  roh += besitzer;
  roh += '|';
  for (std::size_t i = 0; i < quellen.size(); ++i) {
    if (i) roh += '\n';
    roh += pfad_form(quellen[i], regeln);
    if (const auto s = status_von(quellen[i])) {
      roh += '|' + std::to_string(s->first) + '|' + std::to_string(s->second);
    } else {
      roh += "|?|?";
    }
  }
  return sha256::hex(text::repair_utf8(roh, "?")).substr(0, 32);
}

Json original_von(const fs::path& pfad) {
  const auto s = status_von(pfad);
  std::string endung = text::lower_utf8(pfad.extension().string());
  const bool video = std::find(std::begin(VIDEO_ENDUNGEN), std::end(VIDEO_ENDUNGEN), endung) != std::end(VIDEO_ENDUNGEN);
  Json o = Json::object();
  o["pfad"] = pfad.string();
  o["name"] = pfad.filename().string();
  o["groesse"] = s ? s->first : 0;
  o["geaendert_ns"] = s ? s->second : 0;
  o["art"] = video ? "video" : "audio";
  return o;
}

Json neue_angaben(const std::string& kennung, const std::vector<fs::path>& quellen, const NeueAngaben& o) {
  if (quellen.empty()) throw std::invalid_argument("neue_angaben braucht eine Quelle");
  Json a = Json::object();
  a["version"] = 1;
  a["kennung"] = kennung;
  a["zustand"] = "aufgenommen";
  a["herkunft"] = HERKUNFT_DATEI;
  a["quelle"] = "beides";
  a["spuren"] = Json::array({SPUR});
  a["kanaele"] = Json::object({{SPUR, 1}});
  a["begonnen"] = sitzung::lokal_iso(o.begonnen);
  a["dauer_s"] = zahl::gerundet(o.dauer_s, 3);
  a["datei"] = quellen.front().string();
  a["video"] = "";
  a["original"] = original_von(quellen.front());
  a["abschrift"] = Json::object({{"zustand", "wartet"}});
  if (!o.titel.empty()) a["titel"] = o.titel;
  if (o.verlauf) a["teile"] = o.teile && o.teile->is_array() ? *o.teile : Json::array();
  if (!o.besitzer.empty()) a["besitzer"] = sitzung::besitzer_kennung(o.besitzer);
  return a;
}

void schreibe(const fs::path& ordner, const Json& angaben) {
  fs::create_directories(ordner);
  const sitzung::OrdnerSperre sperre(ordner);
  schreibe_kopf(ordner, angaben);
}

std::optional<Json> lies(const fs::path& ordner) { return lies_objekt(kopf_pfad(ordner)); }

Json aendere(const fs::path& ordner, const Json& felder) {
  const sitzung::OrdnerSperre sperre(ordner);
  auto a = lies(ordner);
  if (!a) throw std::system_error(std::make_error_code(std::errc::io_error), "Kopfdatei nicht lesbar");
  for (const auto& [name, wert] : felder.items()) {
    if (name == "abschrift" && wert.is_object()) {
      Json alt = a->contains("abschrift") && (*a)["abschrift"].is_object() ? (*a)["abschrift"] : Json::object();
      for (const auto& [k, v] : wert.items()) alt[k] = v;
      (*a)["abschrift"] = std::move(alt);
    } else {
      (*a)[name] = wert;
    }
  }
  schreibe_kopf(ordner, *a);
  return *a;
}

bool ist_datei_sitzung(const Json& angaben) {
  return angaben.is_object() && angaben.contains("herkunft") && angaben["herkunft"] == HERKUNFT_DATEI;
}

std::optional<Json> lies_ergebnis(const fs::path& ordner) { return lies_objekt(ergebnis_pfad(ordner)); }

std::vector<Json> lies_saetze(const fs::path& ordner) {
  std::vector<Json> saetze;
  const auto e = lies_ergebnis(ordner);
  if (!e || !e->contains("saetze") || !(*e)["saetze"].is_array()) return saetze;
  for (const auto& s : (*e)["saetze"]) {
    if (s.is_object()) saetze.push_back(s);
  }
  return saetze;
}

Json saubere_namen(const Json& namen) {
  Json sauber = Json::object();
  if (!namen.is_object()) return sauber;
  for (const auto& [id, name] : namen.items()) {
    if (!gueltige_id(id) || !name.is_string()) continue;
    std::u32string einzeln;
    bool luecke = false;
    for (char32_t c : text::from_utf8(name.get<std::string>())) {
      if (text::is_space(c)) {
        luecke = !einzeln.empty();
        continue;
      }
      if (luecke) einzeln += U' ';
      luecke = false;
      einzeln += c;
    }
    if (einzeln.size() > 40) einzeln.resize(40);
    if (!einzeln.empty()) sauber[id] = text::to_utf8(einzeln);
  }
  return sauber;
}

Json sprecher_namen_setzen(const fs::path& ordner, const Json& namen) {
  Json sauber = saubere_namen(namen);
  aendere(ordner, Json::object({{"sprecher_namen", sauber}}));
  return sauber;
}

int sprecher_setzen(const fs::path& ordner, const Json& zuordnung) {
  std::vector<std::pair<std::int64_t, Json>> paare;
  if (zuordnung.is_array()) {
    for (std::size_t i = 0; i < zuordnung.size(); ++i) paare.emplace_back(static_cast<std::int64_t>(i), zuordnung[i]);
  } else if (zuordnung.is_object()) {
    for (const auto& [k, v] : zuordnung.items()) {
      std::int64_t nr = 0;
      const char* ende = k.data() + k.size();
      const auto [p, ec] = std::from_chars(k.data(), ende, nr);
      if (ec != std::errc() || p != ende || k.empty()) throw std::invalid_argument("Satznummer nicht lesbar");
      paare.emplace_back(nr, v);
    }
  } else {
    throw std::invalid_argument("Zuordnung ist weder Liste noch Tabelle");
  }
  // Read, change and write under the folder's lock, so the run and the
  // speaker store never write over each other's sentences.
  if (!fs::is_directory(ordner)) return 0;
  const sitzung::OrdnerSperre sperre(ordner);
  auto e = lies_ergebnis(ordner);
  if (!e || !e->contains("saetze") || !(*e)["saetze"].is_array()) return 0;
  Json& saetze = (*e)["saetze"];
  int aenderungen = 0;
  for (const auto& [nr, id] : paare) {
    if (!id.is_string() || !gueltige_id(id.get<std::string>())) continue;
    if (nr < 0 || nr >= static_cast<std::int64_t>(saetze.size())) continue;
    Json& satz = saetze[static_cast<std::size_t>(nr)];
    if (!satz.is_object()) throw std::invalid_argument("Satz ist kein Objekt");
    if (!satz.contains("sprecher") || satz["sprecher"] != id) {
      satz["sprecher"] = id;
      ++aenderungen;
    }
  }
  if (aenderungen) ersetze(ergebnis_pfad(ordner), als_datei(*e));
  return aenderungen;
}

}  // namespace quorvel::abschrift::sitzung_datei
