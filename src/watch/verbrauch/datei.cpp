#include <cerrno>
#include <chrono>
#include <cmath>
#include <string>
#include <system_error>

#include "core/atomic_file.h"
#include "core/file_ops.h"
#include "core/json_text.h"
#include "watch/verbrauch_zentrale.h"

namespace quorvel::verbrauch {
namespace {

std::filesystem::path mit_endung(const std::filesystem::path& pfad, std::string_view endung) {
  return std::filesystem::path(pfad.native() + std::string(endung));
}

// Access refused or the file held by another program: the file stays and
// nothing is ever written over it.
bool gesperrt(const std::error_code& ec) {
  return ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted ||
         ec == std::errc::device_or_resource_busy || ec == std::errc::resource_unavailable_try_again ||
         ec == std::errc::text_file_busy;
}

struct Kaputt {
  std::string grund;
};

void zeile_anhaengen(std::string& text, const Zeile& w) {
  text += '[';
  for (std::size_t i = 0; i < w.size(); ++i) {
    if (i) text += ',';
    text += std::to_string(w[i]);
  }
  text += ']';
}

void zeilen_anhaengen(std::string& text, std::string_view schluessel, const std::vector<Zeile>& zeilen) {
  text += ",\"";
  text += schluessel;
  text += "\":[";
  for (std::size_t i = 0; i < zeilen.size(); ++i) {
    if (i) text += ',';
    zeile_anhaengen(text, zeilen[i]);
  }
  text += ']';
}

Json zeilen_json(const std::vector<Zeile>& zeilen) {
  Json liste = Json::array();
  for (const Zeile& w : zeilen) liste.push_back(Json(std::vector<std::int64_t>(w.begin(), w.end())));
  return liste;
}

bool wahr(const Json& wert) {
  if (wert.is_boolean()) return wert.get<bool>();
  if (wert.is_number()) {
    double d = wert.get<double>();
    return d != 0.0;
  }
  if (wert.is_string() || wert.is_array() || wert.is_object()) return !wert.empty();
  return false;
}

}  // namespace

Json diktat_sauber(const Json& d) {
  if (!d.is_object()) return nullptr;
  auto feld = [&](const char* name) -> Json { return d.contains(name) ? d[name] : Json(nullptr); };
  auto t = zahl(feld("t"));
  auto warte = zahl(feld("warte"));
  if (!t || !warte || *warte <= 0) return nullptr;
  auto ton = zahl(feld("ton"));
  Json spitzen = Json::object();
  if (const Json roh = feld("spitzen"); roh.is_object()) {
    for (const auto& [name, wert] : roh.items()) {
      if (std::find(GROESSEN.begin(), GROESSEN.end(), name) == GROESSEN.end()) continue;
      auto z = zahl(wert);
      if (z && *z >= 0) spitzen[name] = *z;
    }
  }
  Json sauber = Json::object();
  sauber["t"] = *t;
  sauber["warte"] = *warte;
  sauber["ton"] = ton ? Json(*ton) : Json(nullptr);
  sauber["kalt"] = wahr(feld("kalt"));
  sauber["neu"] = ganzzahl_von(feld("neu"));
  sauber["geraet"] = gekuerzt(feld("geraet"), 12);
  sauber["modell"] = gekuerzt(feld("modell"), 40);
  sauber["spitzen"] = std::move(spitzen);
  return sauber;
}

std::string als_text(const Schnappschuss& daten) {
  std::string text;
  text.reserve(64 + (daten.minuten.size() + daten.stunden.size()) * 120 + daten.diktate.size() * 160);
  text += "{\"format\":";
  text += std::to_string(FORMAT);
  zeilen_anhaengen(text, "minuten", daten.minuten);
  zeilen_anhaengen(text, "stunden", daten.stunden);
  text += ",\"diktate\":[";
  const json_text::DumpOptions kompakt{.ensure_ascii = false, .item_separator = ",", .key_separator = ":"};
  for (std::size_t i = 0; i < daten.diktate.size(); ++i) {
    if (i) text += ',';
    text += json_text::dump(daten.diktate[i], kompakt);
  }
  text += "]}";
  return text;
}

void Zentrale::laden() {
  const std::filesystem::path& pfad = *_pfad;
  if (!std::filesystem::exists(pfad)) return;
  std::string roh;
  try {
    std::error_code ec;
    const auto groesse = std::filesystem::file_size(pfad, ec);
    if (!ec && groesse > DATEI_MAX_BYTES) throw Kaputt{"zu gross"};
    if (!ec) ec = file_ops::read(pfad, roh);
    if (ec) {
      _ladefehler = (gesperrt(ec) ? "gesperrt: " : "nicht lesbar: ") + ec.message();
      _speichern_erlaubt = false;
      return;
    }
    if (roh.size() > DATEI_MAX_BYTES) throw Kaputt{"zu gross"};
    Json oben;
    try {
      oben = json_text::parse(roh);
    } catch (const std::exception& fehler) {
      throw Kaputt{fehler.what()};
    }
    if (!oben.is_object() || !oben.contains("format") || !oben["format"].is_number() ||
        oben["format"].get<double>() != FORMAT)
      throw Kaputt{"fremdes Format"};
    for (auto [schluessel, store] : {std::pair{"minuten", &_minuten}, std::pair{"stunden", &_stunden}}) {
      const Json& zeilen = oben.contains(schluessel) ? oben[schluessel] : Json();
      if (!zeilen.is_array()) continue;
      for (const Json& zeile : zeilen)
        if (auto e = Eimer::aus_liste(zeile)) store->insert_or_assign(e->start(), *e);
    }
    if (oben.contains("diktate") && oben["diktate"].is_array()) {
      const Json& liste = oben["diktate"];
      const std::size_t ab = liste.size() > DIKTATE_MAX ? liste.size() - DIKTATE_MAX : 0;
      for (std::size_t i = ab; i < liste.size(); ++i)
        if (Json d = diktat_sauber(liste[i]); !d.is_null()) _diktate.push_back(std::move(d));
    }
  } catch (const Kaputt& kaputt) {
    _ladefehler = "kaputt: " + kaputt.grund;
    beiseitelegen(pfad);
    return;
  }
  (void)_uhr();
  aufraeumen(true);
}

void Zentrale::beiseitelegen(const std::filesystem::path& pfad) {
  std::filesystem::path ziel = mit_endung(pfad, ".kaputt");
  std::error_code ec = file_ops::rename_no_replace(pfad, ziel);
  if (ec == std::errc::file_exists) {
    const auto sekunden = std::chrono::duration_cast<std::chrono::seconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
    const std::string stamm = "." + std::to_string(sekunden);
    // A second set-aside within the same second takes a counted name: a
    // set-aside never replaces an earlier one.
    for (int k = 1; k <= 100 && (k == 1 || ec == std::errc::file_exists); ++k) {
      ziel = mit_endung(pfad, stamm + (k == 1 ? "" : "-" + std::to_string(k)) + ".kaputt");
      ec = file_ops::rename_no_replace(pfad, ziel);
    }
  }
  if (ec) _speichern_erlaubt = false;
}

Schnappschuss Zentrale::schnappschuss() const {
  Schnappschuss s;
  const std::lock_guard lock(_lock);
  s.minuten.reserve(_minuten.size());
  for (const auto& [start, e] : _minuten) s.minuten.push_back(e.w);
  s.stunden.reserve(_stunden.size());
  for (const auto& [start, e] : _stunden) s.stunden.push_back(e.w);
  s.diktate.assign(_diktate.begin(), _diktate.end());
  return s;
}

Json Zentrale::daten() const {
  Schnappschuss s = schnappschuss();
  Json d = Json::object();
  d["format"] = FORMAT;
  d["minuten"] = zeilen_json(s.minuten);
  d["stunden"] = zeilen_json(s.stunden);
  d["diktate"] = Json(s.diktate);
  return d;
}

bool Zentrale::speichern(bool erzwingen) {
  if (!_pfad || !_speichern_erlaubt) return false;
  {
    const std::lock_guard lock(_lock);
    if (!_geaendert && !erzwingen) return false;
    _geaendert = false;
  }
  const std::lock_guard schreib(_schreibsperre);
  return schreiben();
}

bool Zentrale::schreiben() {
  const std::string text = als_text(schnappschuss());
  const std::filesystem::path& pfad = *_pfad;
  std::error_code ec = file_ops::create_directories(pfad.parent_path());
  atomic_file::Options optionen;
  optionen.partial = mit_endung(pfad, ".tmp");
  if (!ec) ec = atomic_file::replace(pfad, text, optionen);
  if (!ec) return true;
  {
    const std::lock_guard lock(_lock);
    _geaendert = true;
  }
  std::error_code weg;
  std::filesystem::remove(mit_endung(pfad, ".tmp"), weg);
  return false;
}

}  // namespace quorvel::verbrauch
