#include "notes/sprachnotizen/einstellungen.h"

#include "core/config_appdata.h"
#include "core/json_text.h"
#include "core/json_wert.h"
#include "core/text/utf8_text.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <functional>
#include <initializer_list>

namespace quorvel::sprachnotizen::einstellungen {

namespace {

using Json = nlohmann::ordered_json;

constexpr std::initializer_list<std::string_view> MIKROFON_MODI{BESTE_ZWEI, BESTES, FEST};
constexpr std::initializer_list<std::string_view> MOTOREN{LOKAL, GROQ};

std::filesystem::path umgebungsordner(const char* name) {
  const char* wert = std::getenv(name);
  if (wert != nullptr && *wert != '\0') return wert;
  return {};
}

[[noreturn]] void fehler(std::string_view name, std::string_view suffix) {
  throw EinstellungsFehler(std::string(name) + std::string(suffix));
}

bool wahr(const Json& w, std::string_view name) {
  if (!w.is_boolean()) fehler(name, ": erwartet wahr oder falsch");
  return w.get<bool>();
}

double zahl(const Json& w, std::string_view name) {
  if (!w.is_number()) fehler(name, ": erwartet eine Zahl");
  return w.get<double>();
}

long long ganz(const Json& w, std::string_view name, std::optional<long long> minimum = std::nullopt) {
  if (!w.is_number_integer()) fehler(name, ": erwartet eine ganze Zahl");
  // Beyond the signed range only the sign matters here; clamping brings every
  // stored integer into a small range later.
  const long long wert =
      w.is_number_unsigned() && w.get<unsigned long long>() > static_cast<unsigned long long>(LLONG_MAX)
          ? LLONG_MAX
          : w.get<long long>();
  if (minimum && wert < *minimum) fehler(name, ": darf nicht negativ sein");
  return wert;
}

std::string text(const Json& w, std::string_view name) {
  if (!w.is_string()) fehler(name, ": erwartet Text");
  return w.get<std::string>();
}

std::optional<std::string> text_oder_nichts(const Json& w, std::string_view name) {
  if (w.is_null()) return std::nullopt;
  return text(w, name);
}

std::string wahl(const Json& w, std::string_view name, std::initializer_list<std::string_view> erlaubt) {
  if (w.is_string()) {
    const auto& s = w.get_ref<const std::string&>();
    for (auto e : erlaubt) {
      if (s == e) return s;
    }
  }
  std::string liste;
  for (auto e : erlaubt) liste += (liste.empty() ? "" : ", ") + std::string(e);
  fehler(name, ": erwartet einen von " + liste);
}

std::vector<long long> farben(const Json& w, std::string_view name) {
  if (!w.is_array() || w.size() != 3) fehler(name, ": erwartet drei Zahlen");
  std::vector<long long> out;
  for (const auto& f : w) out.push_back(ganz(f, name, 0));
  for (long long f : out) {
    if (f > 255) fehler(name, ": höchstens 255");
  }
  return out;
}

std::optional<FensterLage> lage(const Json& w, std::string_view name) {
  if (w.is_null()) return std::nullopt;
  return lage_aus_dict(w, name);
}

Json roh_json(const std::string& text) {
  try {
    return json_text::parse(text, {.allow_nonfinite = true});
  } catch (const json_text::ParseError&) {
    return Json(text);
  }
}

std::string kompakt(const Json& w) { return json_text::dump(w, {.ensure_ascii = false}); }

Json oder_null(const std::optional<std::string>& s) { return s ? Json(*s) : Json(nullptr); }

// One stored field: its name, how a checked value goes in, how it comes out.
struct Feld {
  std::string_view name;
  std::function<void(Einstellungen&, const Json&, std::string_view)> lesen;
  std::function<Json(const Einstellungen&)> schreiben;
};

#define QV_FELD(name, pruefung)                                                                        \
  Feld {                                                                                               \
    #name, [](Einstellungen& e, const Json& w, std::string_view n) { e.name = pruefung; },            \
        [](const Einstellungen& e) { return Json(e.name); }                                            \
  }
#define QV_OPTIONAL(name)                                                                              \
  Feld {                                                                                               \
    #name, [](Einstellungen& e, const Json& w, std::string_view n) { e.name = text_oder_nichts(w, n); }, \
        [](const Einstellungen& e) { return oder_null(e.name); }                                        \
  }
#define QV_LAGE(name)                                                                                  \
  Feld {                                                                                               \
    #name, [](Einstellungen& e, const Json& w, std::string_view n) { e.name = lage(w, n); },           \
        [](const Einstellungen& e) { return e.name ? lage_als_dict(*e.name) : Json(nullptr); }          \
  }

// The stored fields in the order of the settings file.
const std::vector<Feld>& felder() {
  static const std::vector<Feld> alle{
      QV_FELD(weckwort_an, wahr(w, n)),
      QV_FELD(stille_ende_s, zahl(w, n)),
      QV_FELD(hoechstdauer_s, ganz(w, n, 0)),
      QV_FELD(mikrofon_modus, wahl(w, n, MIKROFON_MODI)),
      QV_OPTIONAL(mikrofon_fest),
      QV_FELD(mikrofone_max, ganz(w, n, 0)),
      QV_OPTIONAL(ton_ausgabe),
      QV_FELD(ton_lautstaerke, zahl(w, n)),
      QV_FELD(sprache, text(w, n)),
      QV_FELD(erkennung, wahl(w, n, MOTOREN)),
      QV_OPTIONAL(engine_ordner),
      QV_OPTIONAL(modell_haupt),
      QV_OPTIONAL(modell_weckwort),
      QV_FELD(titel_ki, wahl(w, n, MOTOREN)),
      QV_FELD(titel_adresse, text(w, n)),
      QV_FELD(titel_modell, text(w, n)),
      QV_FELD(groq_erkennung_modell, text(w, n)),
      QV_FELD(groq_titel_modell, text(w, n)),
      QV_OPTIONAL(ordner),
      QV_FELD(immer_vorne, wahr(w, n)),
      QV_FELD(prio_drei_hoechste, wahr(w, n)),
      QV_FELD(prio_farben, farben(w, n)),
      QV_FELD(zoom_prozent, ganz(w, n, 0)),
      QV_FELD(modell_immer_geladen, wahr(w, n)),
      QV_FELD(bewegung_an, wahr(w, n)),
      QV_OPTIONAL(mikrofon_zuletzt),
      QV_FELD(hintergrund, wahr(w, n)),
      QV_FELD(autostart, wahr(w, n)),
      QV_LAGE(lage_haupt),
      QV_LAGE(lage_popout),
      QV_FELD(willkommen_gesehen, wahr(w, n)),
      QV_FELD(hintergrund_hinweis_gesehen, wahr(w, n)),
      QV_FELD(stille_ende_gewaehlt, wahr(w, n)),
  };
  return alle;
}

#undef QV_FELD
#undef QV_OPTIONAL
#undef QV_LAGE

bool ist_feld(std::string_view key) {
  const auto& f = felder();
  return std::any_of(f.begin(), f.end(), [&](const Feld& x) { return x.name == key; });
}

std::optional<std::string> getrimmt_oder_nichts(const std::optional<std::string>& s) {
  if (!s) return std::nullopt;
  const std::string_view t = text::strip_utf8(*s);
  if (t.empty()) return std::nullopt;
  return std::string(t);
}

std::string getrimmt_oder_basis(const std::string& s, const std::string& basis) {
  const std::string_view t = text::strip_utf8(s);
  return t.empty() ? basis : std::string(t);
}

bool gleiche_cfg(const std::string& a, const std::string& b) {
  if (a == b) return true;
  if (a.empty() || b.empty()) return false;
  const Json ja = json_text::parse_or_discarded(a, {.allow_nonfinite = true});
  const Json jb = json_text::parse_or_discarded(b, {.allow_nonfinite = true});
  if (ja.is_discarded() || jb.is_discarded()) return false;
  return json_text::equal_ignoring_order(ja, jb);
}

}  // namespace

long long Einstellungen::zoom() const { return std::max(std::min(zoom_prozent, ZOOM_MAX), ZOOM_MIN); }

double Einstellungen::lautstaerke() const {
  if (std::isnan(ton_lautstaerke)) return 1.0;
  return std::max(std::min(ton_lautstaerke, 1.0), 0.0);
}

std::optional<std::string> Einstellungen::fremd_wert(std::string_view key) const {
  for (const auto& [k, w] : fremd) {
    if (k == key) return w;
  }
  return std::nullopt;
}

void Einstellungen::fremd_setzen(std::string_view key, std::string json_wert) {
  for (auto& [k, w] : fremd) {
    if (k == key) {
      w = std::move(json_wert);
      return;
    }
  }
  fremd.emplace_back(std::string(key), std::move(json_wert));
}

void Einstellungen::fremd_entfernen(std::string_view key) {
  std::erase_if(fremd, [&](const auto& e) { return e.first == key; });
}

void drei_hoechste_setzen(Einstellungen& e, const nlohmann::ordered_json& ja) {
  e.prio_drei_hoechste = json_wert::wahr(ja);
}

FensterLage lage_aus_dict(const nlohmann::ordered_json& d, std::string_view name) {
  if (!d.is_object()) fehler(name, ": erwartet ein Objekt");
  const std::string n(name);
  auto hole = [&](const char* key) -> const Json& {
    const auto it = d.find(key);
    if (it == d.end()) fehler(name, std::string(": Feld '") + key + "' fehlt");
    return *it;
  };
  FensterLage l;
  l.x = ganz(hole("x"), n + ".x");
  l.y = ganz(hole("y"), n + ".y");
  l.breite = ganz(hole("breite"), n + ".breite", 0);
  l.hoehe = ganz(hole("hoehe"), n + ".hoehe", 0);
  const auto m = d.find("maximiert");
  l.maximiert = m != d.end() && wahr(*m, n + ".maximiert");
  return l;
}

nlohmann::ordered_json lage_als_dict(const FensterLage& l) {
  Json j = Json::object();
  j["x"] = l.x;
  j["y"] = l.y;
  j["breite"] = l.breite;
  j["hoehe"] = l.hoehe;
  j["maximiert"] = l.maximiert;
  return j;
}

Einstellungen aus_dict(const nlohmann::ordered_json& d) {
  if (!d.is_object()) throw EinstellungsFehler("Einstellungen: erwartet ein Objekt");
  Einstellungen e;
  for (const auto& f : felder()) {
    const auto it = d.find(std::string(f.name));
    if (it != d.end()) f.lesen(e, *it, f.name);
  }
  for (auto it = d.begin(); it != d.end(); ++it) {
    if (!ist_feld(it.key())) e.fremd.emplace_back(it.key(), kompakt(it.value()));
  }
  stille_standard_nachziehen(e, d);
  return e;
}

Einstellungen aus_json(std::string_view text) {
  Json d;
  try {
    d = json_text::parse(text, {.allow_nonfinite = true});
  } catch (const json_text::ParseError& e) {
    throw EinstellungsFehler(std::string("kein gültiges JSON (") + e.what() + ")");
  }
  return aus_dict(d);
}

nlohmann::ordered_json als_dict(const Einstellungen& e) {
  Json d = Json::object();
  for (const auto& f : felder()) d[std::string(f.name)] = f.schreiben(e);
  for (const auto& [k, w] : e.fremd) {
    if (!d.contains(k)) d[k] = roh_json(w);
  }
  return d;
}

std::string als_json(const Einstellungen& e) {
  return json_text::dump(als_dict(e), {.indent = 2, .ensure_ascii = false, .item_separator = ","});
}

void stille_standard_nachziehen(Einstellungen& e, const nlohmann::ordered_json& roh) {
  if (roh.contains("stille_ende_gewaehlt") || !roh.contains("stille_ende_s")) return;
  if (e.stille_ende_s == STILLE_ALT_STANDARD_S) {
    e.stille_ende_s = STILLE_STANDARD_S;
  } else {
    e.stille_ende_gewaehlt = true;
  }
}

Einstellungen klemmen(const Einstellungen& neu, const std::optional<Einstellungen>& basis) {
  const Einstellungen b = basis.value_or(Einstellungen{});
  Einstellungen r = neu;
  r.stille_ende_s = std::isfinite(neu.stille_ende_s) ? std::min(std::max(neu.stille_ende_s, 0.5), 30.0)
                                                     : b.stille_ende_s;
  r.hoechstdauer_s = std::min<long long>(std::max<long long>(neu.hoechstdauer_s, 10), 3600);
  r.mikrofone_max = std::min(std::max<long long>(neu.mikrofone_max, 1), MIKROFONE_HOECHSTENS);
  r.ton_lautstaerke = std::isfinite(neu.ton_lautstaerke) ? std::min(std::max(neu.ton_lautstaerke, 0.0), 1.0)
                                                         : b.ton_lautstaerke;
  for (auto feld : {&Einstellungen::mikrofon_fest, &Einstellungen::ton_ausgabe, &Einstellungen::engine_ordner,
                    &Einstellungen::modell_haupt, &Einstellungen::modell_weckwort, &Einstellungen::ordner}) {
    r.*feld = getrimmt_oder_nichts(neu.*feld);
  }
  for (auto feld : {&Einstellungen::sprache, &Einstellungen::titel_adresse, &Einstellungen::titel_modell,
                    &Einstellungen::groq_erkennung_modell, &Einstellungen::groq_titel_modell}) {
    r.*feld = getrimmt_oder_basis(neu.*feld, b.*feld);
  }
  std::vector<long long> f = neu.prio_farben;
  for (long long standard : {0, 1, 2}) f.push_back(standard);
  f.resize(3);
  for (long long& x : f) x = std::min(std::max<long long>(x, 0), FARBEN - 1);
  r.prio_farben = f;
  r.zoom_prozent = std::min(std::max(neu.zoom_prozent, ZOOM_MIN), ZOOM_MAX);
  auto erlaubt = [](const std::string& s, std::initializer_list<std::string_view> liste) {
    return std::find(liste.begin(), liste.end(), s) != liste.end();
  };
  if (!erlaubt(r.mikrofon_modus, MIKROFON_MODI)) r.mikrofon_modus = std::string(BESTE_ZWEI);
  if (!erlaubt(r.erkennung, MOTOREN)) r.erkennung = std::string(LOKAL);
  if (!erlaubt(r.titel_ki, MOTOREN)) r.titel_ki = std::string(LOKAL);
  return r;
}

std::filesystem::path notizordner(const Einstellungen& e) {
  const std::string_view ordner = e.ordner ? text::strip_utf8(*e.ordner) : std::string_view();
  if (!ordner.empty()) return std::string(ordner);
  std::filesystem::path profil = umgebungsordner("USERPROFILE");
  if (profil.empty()) profil = umgebungsordner("HOME");
  return profil / "Documents" / "Quorvel Notizen";
}

Neuaufbau neuaufbau(const Einstellungen& a, const Einstellungen& n) {
  Neuaufbau r;
  const bool quelle = !gleiche_cfg(a.quorvel_cfg, n.quorvel_cfg) || a.engine_ordner != n.engine_ordner;
  r.weck = quelle || a.modell_weckwort != n.modell_weckwort;
  r.haupt = quelle || a.modell_haupt != n.modell_haupt || a.erkennung != n.erkennung ||
            a.groq_erkennung_modell != n.groq_erkennung_modell;
  r.titel = a.titel_ki != n.titel_ki || a.titel_adresse != n.titel_adresse || a.titel_modell != n.titel_modell ||
            a.groq_titel_modell != n.groq_titel_modell;
  r.lauscher = r.weck || a.weckwort_an != n.weckwort_an || a.stille_ende_s != n.stille_ende_s ||
               a.hoechstdauer_s != n.hoechstdauer_s || a.mikrofon_modus != n.mikrofon_modus ||
               a.mikrofon_fest != n.mikrofon_fest || a.mikrofone_max != n.mikrofone_max || a.sprache != n.sprache ||
               a.mikrofon != n.mikrofon;
  return r;
}

std::filesystem::path standard_daten() {
  try {
    return config::appdata_dir() / "Sprachnotizen";
  } catch (const std::exception&) {
    std::filesystem::path basis = umgebungsordner("APPDATA");
    if (basis.empty()) basis = umgebungsordner("HOME");
    return basis / "Quorvel" / "Sprachnotizen";
  }
}

std::optional<std::filesystem::path> alte_app_datei() {
  const std::filesystem::path eigen = umgebungsordner(std::string(ALTE_APP_UMGEBUNG).c_str());
  if (!eigen.empty()) return eigen / DATEI;
  const std::filesystem::path appdata = umgebungsordner("APPDATA");
  if (!appdata.empty()) return appdata / "Quorvel Notizen" / DATEI;
  return std::nullopt;
}

}  // namespace quorvel::sprachnotizen::einstellungen
