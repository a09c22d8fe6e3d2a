#include "watch/diagnose_paket.h"

#include <sys/utsname.h>
#include <zip.h>

#include <algorithm>
#include <chrono>
#include <set>

#include "core/file_ops.h"
#include "core/json_text.h"
#include "core/local_time.h"
#include "core/logdatei.h"
#include "core/text/utf.h"
#include "core/version.h"
#include "watch/diagnose_datenschutz.h"

namespace quorvel::diagnose_paket {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

constexpr int RUNDEN = 40;
constexpr std::size_t KUERZEN_AB = 200;
const std::set<std::string> KUERZBAR{"absturz.log", "crash.log", "quorvel.log", "whispercpp.log", "journal.jsonl"};

std::string utf8_ersetzt(const std::string& roh) { return text::to_utf8(text::from_utf8(roh)); }

bool gueltiges_utf8(std::string_view b) {
  for (std::size_t i = 0; i < b.size();) {
    const auto schritt = text::utf8_step(b, i);
    if (!schritt.valid) return false;
    i += schritt.length;
  }
  return true;
}

json_text::DumpOptions zeile(bool sortiert) {
  return json_text::DumpOptions{.ensure_ascii = false, .sort_keys = sortiert};
}

std::optional<std::string> text_datei(const fs::path& pfad, std::optional<std::int64_t> zeilen, bool vorgaenger) {
  auto t = logdatei::schwanz(pfad, zeilen, LESE_MAX_BYTES, vorgaenger);
  if (!t) return std::nullopt;
  return diagnose_datenschutz::protokoll(*t);
}

// The whole file when it is no larger than the read bound.
std::optional<std::string> klein_lesen(const fs::path& pfad) {
  std::error_code ec;
  const auto groesse = fs::file_size(pfad, ec);
  if (ec || groesse > static_cast<std::uintmax_t>(LESE_MAX_BYTES)) return std::nullopt;
  std::string text;
  if (file_ops::read(pfad, text)) return std::nullopt;
  return text;
}

std::vector<std::string> zustand_felder() {
  std::vector<std::string> namen;
  for (const auto& n : diagnose_datenschutz::NUMERIC()) namen.push_back(n);
  for (const auto& n : diagnose_datenschutz::BOOLEAN()) namen.push_back(n);
  for (const auto& [n, _] : diagnose_datenschutz::ENUMS()) namen.push_back(n);
  for (const char* n : {"version", "code", "app_version", "modul_version"}) namen.emplace_back(n);
  return namen;
}

std::optional<std::string> zustand_gefiltert(const fs::path& pfad) {
  auto text = klein_lesen(pfad);
  if (!text || !gueltiges_utf8(*text)) return std::nullopt;
  Json j;
  try {
    j = json_text::parse(*text);
  } catch (...) {
    return std::nullopt;
  }
  return json_text::dump(diagnose_datenschutz::felder(j, zustand_felder()), zeile(false));
}

std::optional<std::string> config_gefiltert(const fs::path& pfad) {
  auto text = klein_lesen(pfad);
  if (!text) return std::nullopt;
  Json j;
  try {
    j = json_text::parse(utf8_ersetzt(*text));
  } catch (...) {
    return std::nullopt;
  }
  if (!j.is_object()) return std::nullopt;
  return json_text::dump(diagnose_datenschutz::felder(j, POSITIVLISTE_CONFIG()),
                         json_text::DumpOptions{.indent = 2, .ensure_ascii = false, .sort_keys = true});
}

std::optional<std::string> journal_gefiltert(const fs::path& pfad) {
  std::optional<std::string> text;
  try {
    text = logdatei::schwanz(pfad, std::nullopt, LESE_MAX_BYTES, false);
  } catch (...) {
    return std::nullopt;
  }
  std::string out;
  bool eine = false;
  const std::string alles = text.value_or("");
  std::string_view rest = alles;
  while (!rest.empty()) {
    const auto ende = rest.find('\n');
    std::string_view z = rest.substr(0, ende);
    rest = ende == std::string_view::npos ? std::string_view() : rest.substr(ende + 1);
    Json j;
    try {
      j = json_text::parse(std::string(z));
    } catch (...) {
      continue;
    }
    if (!j.is_object()) continue;
    if (eine) out += '\n';
    out += json_text::dump(diagnose_datenschutz::felder(j, JOURNAL_FELDER()), zeile(true));
    eine = true;
  }
  if (!eine) return std::nullopt;
  return out;
}

std::string system_txt() {
  std::string s = "Zeitpunkt: " + local_time::format(std::chrono::system_clock::now(), "%Y-%m-%d %H:%M:%S") + "\n";
  try {
    s += "Quorvel-Version: " + std::string(version::VERSION) + "\n";
  } catch (...) {
  }
  if (utsname u{}; ::uname(&u) == 0) {
    s += "Windows: " + std::string(u.sysname) + " " + u.release + " " + u.version + "\n";
  }
  s += "Laufzeit: C++20, GCC " __VERSION__ "\n";
  return utf8_ersetzt(s);
}

std::size_t groesse(const std::vector<Eintrag>& d) {
  std::size_t n = 0;
  for (const auto& e : d) n += e.inhalt.size();
  return n;
}

bool schreiben(const fs::path& ziel, const std::vector<Eintrag>& dateien, const std::string& system) {
  std::error_code ec;
  if (ziel.has_parent_path()) fs::create_directories(ziel.parent_path(), ec);
  int fehler = 0;
  zip_t* z = zip_open(ziel.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &fehler);
  if (!z) return false;
  auto hinein = [&](const std::string& name, const std::string& inhalt) {
    zip_source_t* q = zip_source_buffer(z, inhalt.data(), inhalt.size(), 0);
    if (!q) return false;
    const zip_int64_t i = zip_file_add(z, name.c_str(), q, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (i < 0) {
      zip_source_free(q);
      return false;
    }
    return zip_set_file_compression(z, static_cast<zip_uint64_t>(i), ZIP_CM_DEFLATE, 0) == 0;
  };
  bool ok = true;
  for (const auto& e : dateien) ok = ok && hinein(e.name, e.inhalt);
  ok = ok && hinein("system.txt", system);
  if (!ok) {
    zip_discard(z);
    return false;
  }
  return zip_close(z) == 0 || (zip_discard(z), false);
}

}  // namespace

const std::vector<std::string>& JOURNAL_FELDER() {
  static const std::vector<std::string> f{"k", "t", "z", "dauer", "code", "quelle", "gerettet", "wiederholt"};
  return f;
}

const std::vector<std::string>& POSITIVLISTE_CONFIG() {
  static const std::vector<std::string> f{
      "backend", "engine_variant", "perf_klasse", "model_size", "compute_type", "ui_language", "theme", "ausgabeweg",
      "update_mode", "cpu_threads", "idle_unload_min", "input_device", "t_fenster_s", "beam_size", "sample_rate",
      "perf_level", "t_laden_s", "modellstufe_ms_je_100z", "sprosse_gemm_gflops", "stream_min_chars", "measured_rtf",
      "parakeet_anlaeufe", "telemetrie_optin", "modell_warmhalten", "mitlaufen", "ui_v3", "reduced_motion",
      "adaptive_mode", "parakeet_bestaetigt", "mitlaufen_gedrosselt", "auslastung_anzeige", "ladebalken_aktiv",
      "gpu_fallback_grund", "bench_status", "modellstufe_mess_status", "sprosse_gemm_hw", "hw_fingerprint",
      "style_preset", "parakeet_fallback_grund", "parakeet_backend_vorher", "brimo_vorschlag_grund",
      "mitlauf_gedrosselt_grund"};
  return f;
}

std::filesystem::path standard_ziel(const std::filesystem::path& appdata) {
  return appdata / "diagnose" /
         ("diagnose-" + local_time::format(std::chrono::system_clock::now(), "%Y%m%d-%H%M%S") + ".zip");
}

std::vector<Eintrag> _sammeln(const fs::path& appdata) {
  std::vector<Eintrag> dateien;
  auto hinzu = [&](const char* name, const std::optional<std::string>& inhalt) {
    if (inhalt && !inhalt->empty()) dateien.push_back({name, *inhalt});
  };
  try {
    hinzu("absturz.log", text_datei(appdata / "absturz.log", std::nullopt, false));
    hinzu("crash.log", text_datei(appdata / "crash.log", std::nullopt, false));
    hinzu("quorvel.log", text_datei(appdata / "quorvel.log", QUORVEL_LOG_ZEILEN, true));
    hinzu("whispercpp.log", text_datei(appdata / "whispercpp.log", WHISPERCPP_LOG_ZEILEN, false));
    for (const char* name : {"perf.json", "lauf.json", "absturz_ausstehend.json"})
      hinzu(name, zustand_gefiltert(appdata / name));
    hinzu("journal.jsonl", journal_gefiltert(appdata / "Gerettete Aufnahmen" / "_laufend" / "journal.jsonl"));
    hinzu("config.json", config_gefiltert(appdata / "config.json"));
  } catch (...) {
    // What was collected stays; the later sources are not read.
  }
  return dateien;
}

void _begrenzen(std::vector<Eintrag>& dateien, std::size_t system_groesse, std::int64_t max_bytes) {
  for (int runde = RUNDEN; runde > 0 && static_cast<std::int64_t>(groesse(dateien) + system_groesse) > max_bytes;
       --runde) {
    std::optional<std::size_t> wahl;
    for (std::size_t i = 0; i < dateien.size(); ++i) {
      if (!KUERZBAR.contains(dateien[i].name) || dateien[i].inhalt.size() <= KUERZEN_AB) continue;
      if (!wahl || dateien[i].inhalt.size() > dateien[*wahl].inhalt.size()) wahl = i;
    }
    if (!wahl) return;
    const std::string text = utf8_ersetzt(dateien[*wahl].inhalt);
    std::vector<std::string_view> zeilen;
    std::string_view rest = text;
    while (!rest.empty()) {
      const auto ende = rest.find_first_of("\r\n");
      zeilen.push_back(rest.substr(0, ende));
      if (ende == std::string_view::npos) break;
      rest = rest.substr(ende + (rest.compare(ende, 2, "\r\n") == 0 ? 2 : 1));
    }
    if (zeilen.size() <= 1) {
      dateien.erase(dateien.begin() + static_cast<std::ptrdiff_t>(*wahl));
      continue;
    }
    const std::size_t behalten = std::max<std::size_t>(1, zeilen.size() / 2);
    std::string neu;
    for (std::size_t i = zeilen.size() - behalten; i < zeilen.size(); ++i) {
      if (!neu.empty() || i != zeilen.size() - behalten) neu += '\n';
      neu += zeilen[i];
    }
    dateien[*wahl].inhalt = std::move(neu);
  }
}

fs::path bauen(const fs::path& ziel, const fs::path& appdata, const fs::path& /*localappdata*/, std::int64_t max_bytes) {
  std::vector<Eintrag> dateien;
  std::string system;
  try {
    dateien = _sammeln(appdata);
  } catch (...) {
  }
  try {
    system = system_txt();
  } catch (...) {
    system.clear();
  }
  try {
    _begrenzen(dateien, system.size(), max_bytes);
  } catch (...) {
  }
  try {
    if (!schreiben(ziel, dateien, system)) (void)schreiben(ziel, {}, system);
  } catch (...) {
  }
  return ziel;
}

}  // namespace quorvel::diagnose_paket
