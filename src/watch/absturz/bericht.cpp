// The start report: whether the previous run ended uncleanly, and which one
// crash code explains that end.
#include <cmath>
#include <limits>
#include <mutex>

#include "core/atomic_file.h"
#include "core/fehlercodes.h"
#include "core/gerundet.h"
#include "core/json_text.h"
#include "core/text/utf.h"
#include "platform/process.h"
#include "watch/absturz.h"
#include "watch/absturz/gemeinsam.h"

namespace quorvel::absturz {
namespace {

using namespace intern;
using Json = nlohmann::ordered_json;

const std::vector<std::string> SPEICHER_PRUEFEN{"A-100", "A-101", "A-102", "A-103", "A-107", "A-110"};
constexpr double ANKER_NACH_S = 60.0;

std::mutex& marken_sperre() {
  static std::mutex m;
  return m;
}
std::function<std::string()>& marken_quelle() {
  static std::function<std::string()> quelle;
  return quelle;
}

// Python's int(wert or 0): a missing or false value is 0; raises for text
// that is no whole number.
long long ganz_oder_null(const Json& marke, const char* key) {
  auto it = marke.find(key);
  if (it == marke.end() || it->is_null() || (it->is_boolean() && !it->get<bool>())) return 0;
  if (it->is_boolean()) return 1;
  if (it->is_number_integer()) return it->get<long long>();
  if (it->is_number_unsigned()) return static_cast<long long>(it->get<std::uint64_t>());
  if (it->is_number_float()) return static_cast<long long>(std::trunc(it->get<double>()));
  if (it->is_string()) {
    if (it->get<std::string>().empty()) return 0;
    std::size_t n = 0;
    std::string t = getrimmt(it->get<std::string>());
    long long v = std::stoll(t, &n);
    if (n != t.size()) throw std::invalid_argument(key);
    return v;
  }
  throw std::invalid_argument(key);
}

// float(wert or 0) in the same manner.
double zahl_oder_null(const Json& marke, const char* key) {
  auto it = marke.find(key);
  if (it == marke.end() || it->is_null() || (it->is_boolean() && !it->get<bool>())) return 0;
  if (it->is_boolean()) return 1;
  if (it->is_number()) return it->get<double>();
  if (it->is_string()) {
    if (it->get<std::string>().empty()) return 0;
    std::size_t n = 0;
    std::string t = getrimmt(it->get<std::string>());
    double v = std::stod(t, &n);
    if (n != t.size()) throw std::invalid_argument(key);
    return v;
  }
  throw std::invalid_argument(key);
}

// The creation time the marker names; none when missing, 0 or unreadable.
std::optional<std::uint64_t> erstellt_von(const Json& marke) {
  try {
    long long e = ganz_oder_null(marke, "erstellt");
    if (e > 0) return static_cast<std::uint64_t>(e);
  } catch (...) {
  }
  return std::nullopt;
}

std::optional<double> leben_von(const Json& marke) {
  try {
    double l = zahl_oder_null(marke, "lebenszeichen");
    if (l != 0 && std::isfinite(l)) return l;
  } catch (...) {
  }
  return std::nullopt;
}

std::optional<Json> marke_lesen(const fs::path& appdata) {
  auto text = lesen(_lauf_pfad(appdata));
  if (!text) return std::nullopt;
  try {
    return json_text::parse(*text);
  } catch (...) {
    return std::nullopt;
  }
}

bool lebt(const Json& marke) {
  return _prozess_lebt(ganz_oder_null(marke, "pid"), erstellt_von(marke));
}

bool ist_windows_absolut(const std::string& p) {
  if (p.size() >= 3 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':' && (p[2] == '\\' || p[2] == '/')) {
    return true;
  }
  return p.size() >= 2 && (p[0] == '\\' || p[0] == '/') && p[1] == p[0];
}

std::vector<std::string> namen_fuer(const std::optional<std::vector<std::string>>& gegeben, const Json& marke) {
  std::vector<std::string> namen;
  if (gegeben) {
    namen = *gegeben;
  } else if (_ist_gepackt()) {
    namen = {"Quorvel-Daza.exe", "Quorvel.exe"};
  } else {
    namen = {platform::own_executable().filename().string()};
  }
  auto exe = marke.find("exe");
  if (exe != marke.end() && exe->is_string() && ist_windows_absolut(exe->get<std::string>())) {
    namen.push_back(exe->get<std::string>());
  }
  return namen;
}

Json gerundet_oder_null(std::optional<double> wert, int stellen) {
  return wert ? Json(zahl::gerundet(*wert, stellen)) : Json();
}

void zur_a106(Json& ergebnis) {
  ergebnis["ursprungscode"] = ergebnis["code"];
  ergebnis["code"] = "A-106";
  ergebnis["text"] = fehlercodes::bedeutung("A-106");
}

void basis(Json& e, const std::string& code, const std::optional<Eintrag>& ereignis) {
  auto f = [&](const char* key) { return ereignis ? ereignis->feld(key) : std::string(); };
  e["code"] = code;
  e["modul"] = f("modulname");
  e["ausnahme"] = f("ausnahmecode");
  e["text"] = fehlercodes::bedeutung(code);
  e["offset"] = f("offset");
  e["modulpfad"] = f("modulpfad");
  e["modul_version"] = f("modulversion");
  auto zeit = ereignis ? _zeit_von(*ereignis) : std::nullopt;
  e["passiert_at"] = zeit ? Json(*zeit) : Json();
}

void laufdaten(Json& e, const Json& marke, double start_ts, std::optional<double> ende, const Berichtsoptionen& o) {
  e["start_ts"] = start_ts;
  e["laufzeit_s"] = ende && *ende != 0 && start_ts != 0 ? gerundet_oder_null(*ende - start_ts, 1) : Json();
  auto v = marke.find("version");
  e["version"] = v != marke.end() && v->is_string() ? v->get<std::string>() : std::string();
  e["nach_neustart"] = o.nach_neustart;
  e["neustart_ausgesetzt"] = o.neustart_ausgesetzt;
}

void festhalten(const fs::path& appdata, const Json& ergebnis) {
  _absturz_protokollieren(appdata, ergebnis);
  _ausstehend_schreiben(appdata, ergebnis);
}

Json entscheiden(const fs::path& appdata, const Berichtsoptionen& o) {
  Json marke;
  if (o._marke) {
    marke = *o._marke;
  } else {
    auto gelesen = marke_lesen(appdata);
    if (!gelesen) return Json();
    marke = *gelesen;
  }
  if (!marke.is_object()) return Json();
  const long long pid = ganz_oder_null(marke, "pid");
  const double start_ts = zahl_oder_null(marke, "start");
  if (!o._marke && lebt(marke)) return Json();
  const auto namen = namen_fuer(o.exe_namen, marke);
  const auto ereignis = ereignis_lesen(start_ts, namen);
  const auto leben = leben_von(marke);
  const double von = leben ? *leben - FENSTER_VOR_S : start_ts;
  const double bis = leben ? *leben + FENSTER_NACH_S : std::numeric_limits<double>::infinity();

  std::string ende_art, fremd;
  if (!ereignis && sitzungsende_nach(von)) {
    ende_art = system_ende_art(von, bis);
    if (ende_art.empty() && !leben) ende_art = "windows";
  }
  if (!ereignis && ende_art.empty() && leben) fremd = fremder_absturz(von, bis, namen);

  if (!ende_art.empty() || !fremd.empty()) {
    const std::string code = ende_art == "strom" ? "A-112" : ende_art == "windows" ? "A-111" : "A-113";
    Json notiz;
    notiz["sitzungsende"] = !ende_art.empty();
    notiz["ende_art"] = ende_art.empty() ? "fremd" : ende_art;
    notiz["fremdes_programm"] = fremd;
    notiz["start_ts"] = start_ts;
    _absturz_log_zeile(appdata, notiz);
    Json e;
    basis(e, code, std::nullopt);
    e["kein_absturz"] = true;
    e["fremdes_programm"] = fremd;
    laufdaten(e, marke, start_ts, leben, o);
    festhalten(appdata, e);
    return e;
  }

  const double crash_von = leben ? std::max(start_ts, *leben - FENSTER_VOR_S) : start_ts;
  const std::optional<double> crash_bis = o._bis && *o._bis != 0 ? o._bis : std::nullopt;
  const fs::path crash_log = appdata / "crash.log";
  Json e;
  if (ereignis) {
    basis(e, ereignis->feld("ereignisart") == "haenger" ? "A-110" : code_fuer(ereignis->feld("ausnahmecode")), ereignis);
  } else if (_crash_log_neuer_als(crash_log, crash_von, crash_bis)) {
    basis(e, "A-105", std::nullopt);
    std::string spur = _crash_log_speicher(crash_log, crash_von, crash_bis);
    if (!spur.empty()) {
      zur_a106(e);
      e["speicher_spur"] = spur;
    }
  } else {
    basis(e, "A-100", std::nullopt);
  }
  const std::optional<double> passiert =
      e["passiert_at"].is_number() ? std::optional(e["passiert_at"].get<double>()) : std::nullopt;
  const std::string code = e["code"].get<std::string>();
  if (std::find(SPEICHER_PRUEFEN.begin(), SPEICHER_PRUEFEN.end(), code) != SPEICHER_PRUEFEN.end()) {
    std::optional<double> anker = passiert ? passiert : leben ? std::optional(*leben + ANKER_NACH_S) : std::nullopt;
    if (anker) {
      if (auto knapp = speicher_erschoepft(*anker - SPEICHER_VOR_S, *anker + SPEICHER_NACH_S, pid)) {
        Json k = knapp->als_json();
        k["abstand_s"] = zahl::gerundet(*anker - knapp->zeit, 2);
        zur_a106(e);
        e["speicher_knapp"] = k;
      }
    }
  }
  laufdaten(e, marke, start_ts, passiert, o);
  Json auszug = _journal_einfrieren(o._spur ? *o._spur : appdata, passiert, start_ts);
  e["beim_loslassen"] = auszug.value("beim_loslassen", false) == true;
  if (auszug.contains("sekunden_seit_loslassen") && !auszug["sekunden_seit_loslassen"].is_null()) {
    e["sekunden_seit_loslassen"] = auszug["sekunden_seit_loslassen"];
  }
  if (auszug.contains("stationen") && auszug["stationen"].is_string() && !auszug["stationen"].get<std::string>().empty()) {
    e["stationen"] = auszug["stationen"];
  }
  if (auszug.contains("diktat_offen")) e["diktat_offen"] = auszug["diktat_offen"];
  festhalten(appdata, e);
  return e;
}

}  // namespace

void set_konto_marke(std::function<std::string()> quelle) {
  std::lock_guard lock(marken_sperre());
  marken_quelle() = std::move(quelle);
}

Json bericht_vorbereiten(const fs::path& appdata) noexcept {
  try {
    auto marke = marke_lesen(appdata);
    if (!marke || !marke->is_object() || lebt(*marke)) return Json();
    const fs::path spur = appdata / std::string(SPUR_ORDNER);
    try {
      fs::create_directories(spur);
      const fs::path ziel = spur / std::string(absturz_bericht::JOURNAL_PFAD_TEILE.back());
      std::error_code ec;
      if (auto quelle = absturz_bericht::_journal_datei(appdata)) {
        fs::copy_file(*quelle, ziel, fs::copy_options::overwrite_existing, ec);
      } else {
        fs::remove(ziel, ec);
      }
    } catch (...) {
    }
    Json v;
    v["appdata"] = appdata.string();
    v["marke"] = *marke;
    v["spur"] = spur.string();
    v["bis"] = _eigener_start_ts();
    return v;
  } catch (...) {
    return Json();
  }
}

Json bericht_auswerten(const Json& vorbereitung, Berichtsoptionen optionen) noexcept {
  try {
    if (!vorbereitung.is_object() || vorbereitung.empty()) return Json();
    optionen._marke = vorbereitung.at("marke");
    optionen._spur = fs::path(vorbereitung.at("spur").get<std::string>());
    optionen._bis = vorbereitung.at("bis").get<double>();
    return bericht_beim_start(fs::path(vorbereitung.at("appdata").get<std::string>()), optionen);
  } catch (...) {
    return Json();
  }
}

Json bericht_beim_start(const fs::path& appdata, const Berichtsoptionen& optionen) noexcept {
  try {
    return entscheiden(appdata, optionen);
  } catch (...) {
    return Json();
  }
}

Json _journal_einfrieren(const fs::path& appdata, std::optional<double> passiert_at, double start_ts) noexcept {
  Json nein;
  nein["beim_loslassen"] = false;
  try {
    if (passiert_at) {
      Json facts = absturz_bericht::_journal_lesen(appdata, passiert_at);
      return facts.empty() ? nein : facts;
    }
    if (start_ts == 0) return nein;
    auto datei = absturz_bericht::_journal_datei(appdata);
    if (!datei) return nein;
    auto text = lesen(*datei);
    if (!text) return nein;
    struct Diktat {
      std::optional<double> t0;
      std::vector<std::string> zustaende;
    };
    std::vector<Diktat> diktate;
    std::map<std::string, std::size_t> stelle;
    for (const auto& zeile : text::zeilen(*text)) {
      Json w;
      try {
        w = json_text::parse(zeile, json_text::ParseOptions{.reject_bom = false, .allow_nonfinite = true});
      } catch (...) {
        continue;
      }
      if (!w.is_object() || !w.contains("k")) continue;
      const Json& k = w["k"];
      if (k.is_null() || (k.is_string() && k.get<std::string>().empty()) || (k.is_boolean() && !k.get<bool>())) continue;
      auto [it, neu] = stelle.emplace(k.dump(), diktate.size());
      if (neu) diktate.emplace_back();
      Diktat& d = diktate[it->second];
      if (w.contains("t") && w["t"].is_number() && !w["t"].is_boolean()) {
        double t = w["t"].get<double>();
        if (!d.t0 || t < *d.t0) d.t0 = t;
      }
      if (w.contains("z") && !w["z"].is_null()) {
        std::string z = w["z"].is_string() ? w["z"].get<std::string>() : w["z"].dump();
        if (!z.empty()) d.zustaende.push_back(z);
      }
    }
    const Diktat* offen = nullptr;
    for (const auto& d : diktate) {
      if (!d.t0 || d.zustaende.empty() || !eintrag_offen(d.zustaende) || !(*d.t0 > start_ts)) continue;
      if (!offen || *d.t0 > *offen->t0) offen = &d;
    }
    if (!offen) return nein;
    std::string stationen;
    for (const auto& z : offen->zustaende) stationen += (stationen.empty() ? "" : ",") + z;
    Json e;
    e["beim_loslassen"] = false;
    e["diktat_offen"] = true;
    e["sekunden_seit_loslassen"] = nullptr;
    e["stationen"] = stationen;
    return e;
  } catch (...) {
    return nein;
  }
}

void _ausstehend_schreiben(const fs::path& appdata, const Json& ergebnis) noexcept {
  try {
    Json kopie = ergebnis;
    std::string konto;
    try {
      std::function<std::string()> quelle;
      {
        std::lock_guard lock(marken_sperre());
        quelle = marken_quelle();
      }
      if (quelle) konto = quelle();
    } catch (...) {
      konto.clear();
    }
    kopie["konto"] = konto;
    fs::create_directories(appdata);
    atomic_file::replace(appdata / "absturz_ausstehend.json",
                         json_text::dump(kopie, json_text::DumpOptions{.ensure_ascii = false}));
  } catch (...) {
  }
}

}  // namespace quorvel::absturz
