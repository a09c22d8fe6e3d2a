#include "notes/dashboard/einstellungen.h"

#include "core/atomic_file.h"
#include "core/file_ops.h"
#include "core/json_text.h"
#include "core/json_wert.h"
#include "core/kaputt_sicherung.h"
#include "core/text/numeric.h"
#include "core/text/utf.h"
#include "core/text/utf8_text.h"
#include "platform/known_folders.h"

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace quorvel::notiz_dashboard {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

constexpr std::array<std::string_view, 3> MODI{"BesteZwei", "Bestes", "Fest"};
constexpr std::array<std::string_view, 2> MOTOREN{"Lokal", "Groq"};
constexpr std::array<std::string_view, 11> WAHRHEITEN{
    "weckwort_an",          "immer_vorne", "prio_drei_hoechste", "modell_immer_geladen",
    "bewegung_an",          "hintergrund", "autostart",          "willkommen_gesehen",
    "einfuehrung_gesehen",  "hintergrund_hinweis_gesehen",       "anheften_hinweis_gesehen"};
constexpr std::array<std::string_view, 7> FREIE_TEXTE{"mikrofon_fest", "ton_ausgabe",   "engine_ordner",   "modell_haupt",
                                                      "modell_weckwort", "ordner",      "mikrofon_zuletzt"};
constexpr std::array<std::string_view, 5> PFLICHT_TEXTE{"sprache", "titel_adresse", "titel_modell",
                                                        "groq_erkennung_modell", "groq_titel_modell"};

Json vorgaben_bauen() {
  Json v = Json::object();
  v["weckwort_an"] = false;
  v["stille_ende_s"] = 5.0;
  v["hoechstdauer_s"] = 300;
  v["mikrofon_modus"] = "BesteZwei";
  v["mikrofon_fest"] = nullptr;
  v["mikrofone_max"] = 4;
  v["ton_ausgabe"] = nullptr;
  v["ton_lautstaerke"] = 0.6;
  v["sprache"] = "de";
  v["erkennung"] = "Lokal";
  v["engine_ordner"] = nullptr;
  v["modell_haupt"] = nullptr;
  v["modell_weckwort"] = nullptr;
  v["titel_ki"] = "Lokal";
  v["titel_adresse"] = "http://127.0.0.1:11434/v1";
  v["titel_modell"] = "qwen2.5:3b-instruct";
  v["groq_erkennung_modell"] = "whisper-large-v3-turbo";
  v["groq_titel_modell"] = "llama-3.1-8b-instant";
  v["ordner"] = nullptr;
  v["immer_vorne"] = false;
  v["prio_drei_hoechste"] = false;
  v["prio_farben"] = Json::array({0, 1, 2});
  v["zoom_prozent"] = 100;
  v["modell_immer_geladen"] = false;
  v["bewegung_an"] = true;
  v["mikrofon_zuletzt"] = nullptr;
  v["hintergrund"] = true;
  v["autostart"] = false;
  v["lage_haupt"] = nullptr;
  v["lage_popout"] = nullptr;
  v["willkommen_gesehen"] = false;
  v["einfuehrung_gesehen"] = false;
  v["hintergrund_hinweis_gesehen"] = false;
  v["anheften_hinweis_gesehen"] = false;
  return v;
}

// A number of any value that reads as one; none for what does not, and for
// not-a-number and the infinities, which no field may hold.
std::optional<double> zahl(const Json& w) {
  std::optional<double> z;
  if (w.is_string()) {
    z = text::float_von(w.get_ref<const std::string&>());
  } else if (w.is_boolean()) {
    z = w.get<bool>() ? 1.0 : 0.0;
  } else if (w.is_number()) {
    z = w.get<double>();
  }
  if (z && !std::isfinite(*z)) return std::nullopt;
  return z;
}

double zahl_oder(const Json& w, double vorgabe) { return zahl(w).value_or(vorgabe); }

double klemmen(double x, double unten, double oben) { return std::min(oben, std::max(unten, x)); }

long long ganz(double x) { return static_cast<long long>(std::trunc(x)); }

std::optional<std::string> text_oder_none(const Json& w) {
  if (w.is_null()) return std::nullopt;
  const std::string roh = w.is_string() ? w.get<std::string>() : json_wert::als_text(w);
  std::string t(text::strip_utf8(roh));
  if (t.empty()) return std::nullopt;
  return t;
}

Json lage(const Json& w) {
  if (!w.is_object()) return nullptr;
  Json l = Json::object();
  for (const char* name : {"x", "y", "breite", "hoehe"}) {
    const auto it = w.find(name);
    if (it == w.end()) return nullptr;
    const auto g = json_wert::als_ganzzahl(*it);
    if (!g) return nullptr;
    l[name] = (std::string_view(name) == "breite" || std::string_view(name) == "hoehe") ? std::max(*g, 1LL) : *g;
  }
  const auto m = w.find("maximiert");
  l["maximiert"] = m != w.end() && json_wert::wahr(*m);
  return l;
}

Json farben(const Json& w, const Json& basiswert) {
  const Json* liste = nullptr;
  static const Json STANDARD = Json::array({0, 1, 2});
  if (w.is_array() && w.size() == 3) {
    liste = &w;
  } else if (basiswert.is_array()) {
    liste = &basiswert;
  } else {
    liste = &STANDARD;
  }
  Json out = Json::array();
  for (std::size_t i = 0; i < liste->size() && i < 3; ++i) {
    out.push_back(ganz(klemmen(zahl_oder((*liste)[i], 0.0), 0.0, static_cast<double>(FARBEN - 1))));
  }
  return out;
}

template <std::size_t N>
bool eines_von(const Json& w, const std::array<std::string_view, N>& erlaubt) {
  if (!w.is_string()) return false;
  const auto& s = w.get_ref<const std::string&>();
  return std::find(erlaubt.begin(), erlaubt.end(), s) != erlaubt.end();
}

void ueberlagern(Json& ziel, const Json& quelle) {
  for (auto it = quelle.begin(); it != quelle.end(); ++it) ziel[it.key()] = it.value();
}

// The file's object, none for anything a load cannot use: no file, no UTF-8,
// a byte-order mark, no JSON, no object.
std::optional<Json> json_lesen(const fs::path& p) {
  std::string roh;
  if (file_ops::read(p, roh) || !text::is_valid_utf8(roh)) return std::nullopt;
  Json d = json_text::parse_or_discarded(roh, {.reject_bom = true, .allow_nonfinite = true});
  if (d.is_discarded() || !d.is_object()) return std::nullopt;
  return d;
}

bool vorhanden(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

// Keeps the bytes of an unreadable own file beside it, named as the notes
// storage names its copies of the same file; empty when the copy is made or
// nothing needs one.
std::optional<std::string> unlesbares_beiseite(const fs::path& ziel) {
  std::error_code ec;
  if (!fs::is_regular_file(ziel, ec) || json_lesen(ziel)) return std::nullopt;
  const kaputt_sicherung::Benennung nummern{
      [](int n) { return "einstellungen.kaputt-" + std::to_string(n) + ".json"; }, 9999, "einstellungen.kaputt.json"};
  const auto meldung = kaputt_sicherung::beiseite(ziel, "Sprachnotizen-Einstellungen unlesbar", std::nullopt, nummern);
  if (meldung && !meldung->value("kopie", std::string()).empty()) return std::nullopt;
  const std::string grund = meldung ? meldung->value("kopie_fehler", std::string()) : std::string();
  return grund.empty() ? std::string("unlesbare Einstellungen nicht gesichert") : grund;
}

}  // namespace

const Json& vorgaben() {
  static const Json V = vorgaben_bauen();
  return V;
}

Json einstellungen_klemmen(const Json& roh) { return einstellungen_klemmen(roh, Json()); }

Json einstellungen_klemmen(const Json& roh, const Json& basis) {
  const Json& v = vorgaben();
  Json b = v;
  if (basis.is_object()) ueberlagern(b, basis);
  Json e = b;
  if (roh.is_object()) ueberlagern(e, roh);

  for (auto name : WAHRHEITEN) e[name] = json_wert::wahr(e[name]);
  e["stille_ende_s"] = klemmen(zahl_oder(e["stille_ende_s"], zahl_oder(b["stille_ende_s"], 5.0)), 0.5, 30.0);
  e["hoechstdauer_s"] = ganz(klemmen(zahl_oder(e["hoechstdauer_s"], zahl_oder(b["hoechstdauer_s"], 300.0)), 10, 3600));
  if (!eines_von(e["mikrofon_modus"], MODI)) e["mikrofon_modus"] = "BesteZwei";
  e["mikrofone_max"] = ganz(klemmen(zahl_oder(e["mikrofone_max"], 4.0), 1, static_cast<double>(MIKROFONE_MAX)));
  e["ton_lautstaerke"] = klemmen(zahl_oder(e["ton_lautstaerke"], zahl_oder(b["ton_lautstaerke"], 0.6)), 0.0, 1.0);
  for (const char* name : {"erkennung", "titel_ki"}) {
    if (!eines_von(e[name], MOTOREN)) e[name] = "Lokal";
  }
  for (auto name : FREIE_TEXTE) {
    const auto t = text_oder_none(e[name]);
    e[name] = t ? Json(*t) : Json(nullptr);
  }
  for (auto name : PFLICHT_TEXTE) {
    auto t = text_oder_none(e[name]);
    if (!t) t = text_oder_none(b[name]);
    e[name] = t ? Json(*t) : v.at(name);
  }
  e["prio_farben"] = farben(e["prio_farben"], b["prio_farben"]);
  e["zoom_prozent"] = zoom_klemmen(e["zoom_prozent"]);
  for (const char* name : {"lage_haupt", "lage_popout"}) e[name] = lage(e[name]);
  return e;
}

long long zoom_klemmen(const Json& p) {
  const double z = std::nearbyint(zahl_oder(p, 100.0));
  const double r = std::floor((z + static_cast<double>(ZOOM_SCHRITT / 2)) / static_cast<double>(ZOOM_SCHRITT)) *
                   static_cast<double>(ZOOM_SCHRITT);
  return ganz(klemmen(r, static_cast<double>(ZOOM_MIN), static_cast<double>(ZOOM_MAX)));
}

long long zoom_schritt(long long jetzt, long long richtung) {
  if (richtung == 0) return 100;
  const long long d = richtung > 0 ? 1 : -1;
  return zoom_klemmen(Json(jetzt + d * ZOOM_SCHRITT));
}

fs::path alte_einstellungen_pfad() {
  return platform::known_folder_path(platform::KnownFolder::RoamingAppData) / "Quorvel Notizen" /
         std::string(EINSTELLUNGEN_DATEI);
}

GeladeneEinstellungen einstellungen_laden(const std::optional<fs::path>& daten, const std::optional<fs::path>& alte_datei) {
  if (!daten) return {einstellungen_klemmen(Json::object()), std::nullopt};
  const fs::path eigen = *daten / std::string(EINSTELLUNGEN_DATEI);
  if (vorhanden(eigen)) {
    auto d = json_lesen(eigen);
    if (!d) return {einstellungen_klemmen(Json::object()), std::string(NOTIZ_KAPUTT)};
    return {einstellungen_klemmen(*d), std::nullopt};
  }
  const fs::path quelle = alte_datei ? *alte_datei : alte_einstellungen_pfad();
  if (vorhanden(quelle)) {
    if (auto d = json_lesen(quelle)) return {einstellungen_klemmen(*d), std::string(NOTIZ_UEBERNOMMEN)};
  }
  return {einstellungen_klemmen(Json::object()), std::nullopt};
}

std::optional<std::string> einstellungen_speichern(const std::optional<fs::path>& daten, const Json& e) {
  if (!daten) return std::nullopt;
  const fs::path ziel = *daten / std::string(EINSTELLUNGEN_DATEI);
  const std::string text = json_text::dump(einstellungen_klemmen(e), {.indent = 2, .ensure_ascii = false});
  if (std::error_code ec = file_ops::create_directories(*daten)) return ec.message();
  if (auto grund = unlesbares_beiseite(ziel)) return grund;
  atomic_file::Options o;
  o.partial = *daten / (std::string(EINSTELLUNGEN_DATEI) + "." + std::to_string(::getpid()) + ".neu");
  if (std::error_code ec = atomic_file::replace(ziel, text, o)) return ec.message();
  return std::nullopt;
}

}  // namespace quorvel::notiz_dashboard
