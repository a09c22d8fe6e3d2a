#include "watch/tempo_bericht.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <thread>

#include "core/config_appdata.h"
#include "core/file_ops.h"
#include "core/json_text.h"
#include "core/logging.h"
#include "core/sha256.h"
#include "core/version.h"
#include "models/asr_policy.h"
#include "models/hardware.h"
#include "models/perf_tracker.h"
#include "platform/memory_status.h"
#include "watch/diagnose_datenschutz.h"
#include "watch/diagnostic_consent.h"
#include "watch/schrumpfen.h"

namespace quorvel::tempo_bericht {
namespace {

namespace fs = std::filesystem;

// The hyphenated name of the in-process CPU recogniser.
constexpr const char* CPU_ERKENNER = "faster-whisper";

const std::vector<std::string> SPRACHEN{"auto", "de", "en", "es", "fr", "it", "nl", "pt", "pl", "ru", "uk",
                                        "tr",   "ar", "hi", "id", "ja", "ko", "zh", "sv", "th", "vi"};

const std::vector<std::pair<std::string, std::size_t>> ENGER{
    {"fehlercode_haeufigst", 32}, {"backend", 32}, {"engine_variant", 32}, {"perf_klasse", 16}, {"app_version", 32}};

const std::vector<std::string> STREICHEN{
    "fehlercode_haeufigst", "gpu_name",        "vram_mb",       "engine_variant",  "backend",
    "cpu_kerne",            "ram_gb",          "warmhalten",    "app_version",     "kaltstart_anteil",
    "neuversuch_anteil",    "fehler_anteil",   "n_gesamt",      "t_gesamt_p90",    "t_gesamt_median",
    "perf_klasse",          "load_ms",         "n_samples",     "t_fenster_p90",   "t_fenster_median"};

logging::Channel& log() { return logging::get("quorvel.tempo"); }

// Runs a source; what it raises is logged and gives none.
template <class F>
auto leise(F&& fn) -> std::optional<std::decay_t<decltype(*fn())>> {
  try {
    return fn();
  } catch (const std::exception& e) {
    log().debug("tempo: Quelle ausgefallen ({})", e.what());
  } catch (...) {
    log().debug("tempo: Quelle ausgefallen (unbekannt)");
  }
  return std::nullopt;
}

std::string kompakt(const Json& d, bool sortiert) {
  return json_text::dump(d, json_text::DumpOptions{.ensure_ascii = false, .sort_keys = sortiert,
                                                   .item_separator = ",", .key_separator = ":"});
}

std::optional<double> zahl_aus(const Json& w) {
  if (w.is_boolean() || w.is_null()) return std::nullopt;
  if (w.is_number()) return w.get<double>();
  if (w.is_string()) {
    const std::string s = w.get<std::string>();
    try {
      std::size_t n = 0;
      double v = std::stod(s, &n);
      while (n < s.size() && std::isspace(static_cast<unsigned char>(s[n]))) ++n;
      auto a = s.find_first_not_of(" \t\r\n");
      if (a != std::string::npos && n == s.size()) return v;
    } catch (...) {
    }
  }
  return std::nullopt;
}

bool wahr(const Json& w) {
  if (w.is_null()) return false;
  if (w.is_boolean()) return w.get<bool>();
  if (w.is_number()) return w.get<double>() != 0;
  return !w.empty();
}

Json feld(const Json& d, const char* key) {
  auto it = d.find(key);
  return it == d.end() ? Json() : *it;
}

std::pair<std::optional<std::string>, std::optional<long long>> gpu_werte() {
  auto bestand = hardware::bestand(0.0);
  if (!bestand || !bestand->sicher()) return {};
  auto echte = bestand->echte();
  if (echte.empty()) return {};
  const hardware::Adapter* karte = &echte.front();
  for (const auto& a : echte)
    if (std::max(0.0, a.vram_gb) > std::max(0.0, karte->vram_gb)) karte = &a;
  std::optional<long long> mb;
  if (karte->vram_gb > 0) mb = static_cast<long long>(std::nearbyint(karte->vram_gb * 1024));
  return {_als_str(Json(karte->name), MAX_GPU_NAME), mb};
}

}  // namespace

const std::vector<std::string>& ERLAUBTE_FELDER() {
  static const std::vector<std::string> felder{
      "backend",          "engine_variant",    "gpu_name",       "vram_mb",        "cpu_kerne",
      "ram_gb",           "perf_klasse",       "t_fenster_median", "t_fenster_p90", "t_gesamt_median",
      "t_gesamt_p90",     "load_ms",           "kaltstart_anteil", "neuversuch_anteil", "fehler_anteil",
      "fehlercode_haeufigst", "n_samples",     "n_gesamt",       "warmhalten",     "app_version",
      "gemessen_at",      "format",            "bericht_id",     "messkontext",    "sprache",
      "rechenwerk",       "n_verlauf",         "n_erfolg_zeit",  "n_fehlzeit",     "n_codes",
      "n_erfolg",         "n_tipper",          "n_stille",       "n_unbestaetigt", "n_schutz",
      "n_laden",          "n_stimmgrenzfall",  "n_nullaufnahme", "n_vad_still",    "n_leise_stimme",
      "zeit_erfolg_ende", "t_fehl_median",     "t_fehl_p90",     "load_wait_ms",   "zeit_start",
      "zeit_ende"};
  return felder;
}

std::optional<std::string> _als_str(const Json& wert, std::optional<std::size_t> max_len) {
  if (wert.is_null()) return std::nullopt;
  std::string s = wert.is_string() ? wert.get<std::string>() : wert.dump();
  if (wert.is_boolean()) s = wert.get<bool>() ? "True" : "False";
  const auto a = s.find_first_not_of(" \t\r\n\f\v");
  if (a == std::string::npos) return std::nullopt;
  s = s.substr(a, s.find_last_not_of(" \t\r\n\f\v") - a + 1);
  if (max_len && *max_len > 0) {
    Json j = Json::object();
    j["t"] = s;
    schrumpfen::kuerzen(j, "t", *max_len);
    s = j["t"].get<std::string>();
  }
  return s;
}

std::optional<double> _als_zahl(const Json& wert, std::optional<int> runden) {
  auto v = zahl_aus(wert);
  if (!v || !std::isfinite(*v) || *v < 0) return std::nullopt;
  if (runden) return telemetry::runde(*v, *runden);
  return v;
}

std::optional<long long> _als_int(const Json& wert) {
  if (wert.is_boolean()) return wert.get<bool>() ? 1 : 0;
  if (wert.is_number_integer()) return wert.get<long long>();
  auto v = zahl_aus(wert);
  if (!v || !std::isfinite(*v) || std::fabs(*v) > 9.2e18) return std::nullopt;
  return static_cast<long long>(std::trunc(*v));
}

std::optional<double> _als_anteil(const Json& wert) {
  auto v = zahl_aus(wert);
  if (!v || !std::isfinite(*v)) return std::nullopt;
  return std::clamp(*v, 0.0, 1.0);
}

Json _cfg_get(const config::Quelle* config, const std::string& schluessel, const Json& vorgabe) {
  if (!config) return vorgabe;
  try {
    return config->get(schluessel, vorgabe);
  } catch (...) {
    return vorgabe;
  }
}

Json _perf_json_lesen(const std::optional<fs::path>& perf_pfad) {
  fs::path pfad;
  try {
    pfad = perf_pfad ? *perf_pfad : telemetry::PERF_PATH();
  } catch (...) {
    return Json::object();
  }
  std::string text;
  if (file_ops::read(pfad, text)) return Json::object();
  try {
    Json j = json_text::parse(text);
    return j.is_object() ? j : Json::object();
  } catch (...) {
    return Json::object();
  }
}

std::optional<std::string> _rechenwerk_aus_protokoll(const std::optional<fs::path>& pfad) {
  std::string text;
  try {
    const fs::path datei = pfad ? *pfad : config::appdata_dir() / "whispercpp.log";
    std::ifstream ein(datei, std::ios::binary);
    if (!ein) return std::nullopt;
    ein.seekg(0, std::ios::end);
    const auto groesse = static_cast<std::uint64_t>(ein.tellg());
    const auto ab = groesse > WHISPER_LOG_SCHWANZ ? groesse - WHISPER_LOG_SCHWANZ : 0;
    ein.seekg(static_cast<std::streamoff>(ab));
    text.resize(groesse - ab);
    ein.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(ein.gcount()));
  } catch (...) {
    return std::nullopt;
  }
  // The last "whisper_backend_init_gpu:" report decides.
  constexpr std::string_view MARKE = "whisper_backend_init_gpu:";
  std::optional<std::string> zuletzt;
  bool gefunden = false;
  for (std::size_t p = text.find(MARKE); p != std::string::npos; p = text.find(MARKE, p + 1)) {
    std::size_t i = p + MARKE.size();
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    std::string_view rest(text.data() + i, text.size() - i);
    if (rest.starts_with("no GPU found")) {
      zuletzt = "cpu";
      gefunden = true;
      continue;
    }
    if (!rest.starts_with("using")) continue;
    std::size_t j = 5;
    const std::size_t blank = j;
    while (j < rest.size() && std::isspace(static_cast<unsigned char>(rest[j]))) ++j;
    if (j == blank) continue;
    const std::size_t name_a = j;
    while (j < rest.size() && std::isalpha(static_cast<unsigned char>(rest[j]))) ++j;
    if (j == name_a) continue;
    std::string name(rest.substr(name_a, j - name_a));
    while (j < rest.size() && std::isdigit(static_cast<unsigned char>(rest[j]))) ++j;
    const std::size_t blank2 = j;
    while (j < rest.size() && std::isspace(static_cast<unsigned char>(rest[j]))) ++j;
    if (j == blank2 || !rest.substr(j).starts_with("backend")) continue;
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    zuletzt = (name == "vulkan" || name == "cuda") ? std::optional<std::string>(name) : std::nullopt;
    gefunden = true;
  }
  return gefunden ? zuletzt : std::nullopt;
}

Json sammle(const config::Quelle& config, const std::optional<fs::path>& perf_pfad_gegeben,
            const std::optional<fs::path>& whisper_log) {
  Json out = Json::object();
  auto setze = [&](const std::string& name, const auto& wert) {
    if (wert) out[name] = *wert;
  };
  for (const char* name : {"backend", "engine_variant", "perf_klasse"}) setze(name, _als_str(_cfg_get(&config, name)));
  auto gpu = leise([] { return std::optional(gpu_werte()); })
                 .value_or(std::pair<std::optional<std::string>, std::optional<long long>>{});
  setze("gpu_name", gpu.first);
  setze("vram_mb", gpu.second);
  setze("cpu_kerne", leise([]() -> std::optional<long long> {
          const unsigned n = std::thread::hardware_concurrency();
          return n == 0 ? std::nullopt : std::optional<long long>(n);
        }));
  setze("ram_gb", leise([]() -> std::optional<double> {
          const auto bytes = platform::total_physical_memory();
          if (bytes == 0) return std::nullopt;
          return telemetry::runde(static_cast<double>(bytes) / 1073741824.0, 1);
        }));

  std::optional<fs::path> perf_pfad = perf_pfad_gegeben;
  if (!perf_pfad) {
    try {
      perf_pfad = asr_policy::perf_path(config);
    } catch (...) {
    }
  }
  Json perf = leise([&] { return std::optional(_perf_json_lesen(perf_pfad)); }).value_or(Json::object());
  const bool format2 = feld(perf, "format").is_number() && feld(perf, "format").get<double>() == 2;
  if (format2) {
    const Json kontext = feld(perf, "messkontext");
    if (!kontext.is_null() && !(kontext.is_string() && kontext.get<std::string>().empty()) &&
        kontext != Json(telemetry::context_key(config)))
      perf = Json{{"format", 2}};
  }
  auto zahl = [&](const char* name, int stellen) { setze(name, _als_zahl(feld(perf, name), stellen)); };
  auto ganz = [&](const char* name) { setze(name, _als_int(feld(perf, name))); };
  zahl("t_fenster_median", 3);
  zahl("t_fenster_p90", 3);
  zahl("load_ms", 1);
  ganz("n_samples");
  zahl("t_gesamt_median", 3);
  zahl("t_gesamt_p90", 3);
  ganz("n_gesamt");
  for (const char* name : {"kaltstart_anteil", "neuversuch_anteil", "fehler_anteil"})
    setze(name, _als_anteil(feld(perf, name)));
  setze("fehlercode_haeufigst", _als_str(feld(perf, "fehlercode_haeufigst")));
  out["format"] = format2 ? 2 : 1;
  for (const char* name : {"n_verlauf", "n_erfolg_zeit", "n_fehlzeit", "n_codes", "n_erfolg", "n_tipper", "n_stille",
                           "n_unbestaetigt", "n_schutz", "n_laden", "n_stimmgrenzfall", "n_nullaufnahme",
                           "n_vad_still", "n_leise_stimme", "zeit_erfolg_ende", "zeit_start", "zeit_ende"})
    ganz(name);
  zahl("t_fehl_median", 3);
  zahl("t_fehl_p90", 3);
  zahl("load_wait_ms", 3);
  if (const Json k = feld(perf, "messkontext"); k.is_string()) {
    const std::string s = k.get<std::string>();
    if (s.size() == 24 && s.find_first_not_of("0123456789abcdef") == std::string::npos) out["messkontext"] = s;
  }
  const Json sprache = _cfg_get(&config, "language", "");
  if (sprache.is_string() && std::find(SPRACHEN.begin(), SPRACHEN.end(), sprache.get<std::string>()) != SPRACHEN.end())
    out["sprache"] = sprache;
  const std::string backend = out.value("backend", std::string());
  if (backend == CPU_ERKENNER) {
    out["rechenwerk"] = "cpu";
  } else if (backend == "whispercpp") {
    out["rechenwerk"] = leise([&] { return _rechenwerk_aus_protokoll(whisper_log); }).value_or("unbekannt");
  } else {
    out["rechenwerk"] = "unbekannt";
  }
  if (format2) {
    for (const auto& [praefix, zaehler] : {std::pair{"t_fenster", "n_verlauf"}, std::pair{"t_gesamt", "n_erfolg_zeit"},
                                           std::pair{"t_fehl", "n_fehlzeit"}}) {
      if (feld(out, zaehler).is_null() || feld(out, zaehler) == 0) {
        out.erase(std::string(praefix) + "_median");
        out.erase(std::string(praefix) + "_p90");
      }
    }
    if (feld(out, "n_laden").is_null() || feld(out, "n_laden") == 0) {
      out.erase("load_ms");
      out.erase("load_wait_ms");
    }
  }
  const Json warm = _cfg_get(&config, "modell_warmhalten");
  if (!warm.is_null()) out["warmhalten"] = wahr(warm);
  if (auto v = leise([] { return std::optional(std::string(version::VERSION)); })) setze("app_version", _als_str(Json(*v)));
  out["gemessen_at"] =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  out = diagnose_datenschutz::berichtwerte(out);
  Json ohne_zeit = out;
  ohne_zeit.erase("gemessen_at");
  out["bericht_id"] = sha256::hex(kompakt(ohne_zeit, true)).substr(0, 32);
  return diagnose_datenschutz::berichtwerte(out);
}

bool faellig(const config::Quelle& config, double jetzt) {
  if (!diagnostic_consent::allowed(nullptr)) return false;
  const double gesendet = _als_zahl(_cfg_get(&config, "tempo_gesendet_at", 0)).value_or(0.0);
  if (jetzt - gesendet >= MINDESTABSTAND_S) return true;
  if (wahr(_cfg_get(&config, "tempo_messung_gesendet", false))) return false;
  Json perf = _perf_json_lesen(std::nullopt);
  try {
    perf = _perf_json_lesen(asr_policy::perf_path(config));
  } catch (...) {
  }
  const auto n = _als_int(feld(perf, "n_gesamt"));
  return n && *n != 0;
}

std::string signatur(const Json& d) {
  Json ohne = d.is_object() ? d : Json::object();
  ohne.erase("gemessen_at");
  ohne.erase("bericht_id");
  return sha256::hex(kompakt(ohne, true));
}

Json begrenze(const Json& d) {
  static const schrumpfen::Plan plan{.max_bytes = MAX_BYTES,
                                     .felder = ERLAUBTE_FELDER(),
                                     .grenze = [](const std::string& f) { return f == "gpu_name" ? MAX_GPU_NAME : MAX_TEXT; },
                                     .enger = ENGER,
                                     .nach_jedem_engeren = false,
                                     .streichen = STREICHEN,
                                     .zuletzt_alle = true};
  Json nur = Json::object();
  if (d.is_object()) {
    for (const auto& [k, v] : d.items())
      if (std::find(ERLAUBTE_FELDER().begin(), ERLAUBTE_FELDER().end(), k) != ERLAUBTE_FELDER().end()) nur[k] = v;
  }
  return schrumpfen::schrumpfe(diagnose_datenschutz::berichtwerte(nur), plan);
}

}  // namespace quorvel::tempo_bericht
