#include "watch/diagnose_datenschutz.h"

#include <cctype>
#include <cmath>

#include "core/text/regex.h"
#include "core/text/utf.h"

namespace quorvel::diagnose_datenschutz {
namespace {

const std::set<std::string> BACKENDS{"whispercpp", "parakeet", "whisper", "cpu", "faster_whisper", "faster-whisper"};

const std::set<std::string> TEXT_FIELDS{"app_version", "ausnahme", "backend", "bericht_id", "code", "engine_variant",
                                        "fehlercode_haeufigst", "gpu_name", "messkontext", "modul", "modul_version",
                                        "offset", "perf_klasse", "rechenwerk", "signatur", "sprache", "stationen",
                                        "treiber"};
const std::set<std::string> BOOL_FIELDS{"beim_loslassen", "diktat_offen", "warmhalten"};
const std::set<std::string> STATIONEN{"aufgenommen", "ende",  "erkannt",     "gemeldet",    "gesichert",  "start",
                                      "stop",        "ton_zurueck", "verarbeiten", "wiederholen", "zugestellt"};
const std::map<std::string, std::string> GPU_HERSTELLER{{"nvidia", "NVIDIA"},       {"amd", "AMD"},
                                                        {"ati", "AMD"},             {"intel", "Intel"},
                                                        {"microsoft", "Microsoft"}, {"qualcomm", "Qualcomm"},
                                                        {"apple", "Apple"}};
const std::set<std::string> SPRACHEN{"ar", "auto", "de", "en", "es", "fr", "hi", "id", "it", "ja", "ko",
                                     "nl", "pl", "pt", "ru", "sv", "th", "tr", "uk", "vi", "zh"};

std::string klein(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Lower-cased file name to the form the list writes it in.
const std::map<std::string, std::string>& RUNTIME_MODULES() {
  static const std::map<std::string, std::string> module = [] {
    std::map<std::string, std::string> m;
    const char* QT_MODULES =
        "Core Gui Network OpenGL Widgets Qml QmlMeta QmlModels QmlWorkerScript Quick Svg Multimedia "
        "MultimediaWidgets QuickControls2 QuickTemplates2 QuickLayouts QuickDialogs2 QuickDialogs2QuickImpl "
        "QuickDialogs2Utils Concurrent DBus PrintSupport Sql Xml Pdf PdfWidgets SvgWidgets OpenGLWidgets "
        "QuickShapes QuickParticles QuickTest ShaderTools Help UiTools StateMachine";
    std::string wort;
    for (const char* p = QT_MODULES;; ++p) {
      if (*p == ' ' || *p == '\0') {
        std::string name = "Qt6" + wort + ".dll";
        m.emplace(klein(name), name);
        wort.clear();
        if (*p == '\0') break;
      } else {
        wort += *p;
      }
    }
    for (const char* name :
         {"Quorvel-Daza.exe", "Quorvel.exe", "whisper-server.exe", "whisper.dll", "qwindows.dll", "qoffscreen.dll",
          "qschannelbackend.dll", "qopensslbackend.dll", "qwasapi.dll", "qwindowsmediaplugin.dll", "ntdll.dll",
          "kernel32.dll", "kernelbase.dll", "ucrtbase.dll", "vcruntime140.dll", "vcruntime140_1.dll", "msvcp140.dll",
          "combase.dll", "ole32.dll", "winmm.dll", "audioses.dll", "mmdevapi.dll", "avrt.dll", "nvcuda.dll",
          "nvwgf2umx.dll", "atidxx64.dll", "amdxx64.dll", "igd10iumd64.dll", "igc64.dll", "vulkan-1.dll"}) {
      m.emplace(klein(name), name);
    }
    return m;
  }();
  return module;
}

bool passt(const char32_t* muster, const std::string& text, bool caseless = false) {
  const auto& rx = text::Regex::cached(muster, text::RegexOptions{.caseless = caseless});
  return rx.fullmatch(text::from_utf8(text)).has_value();
}

bool geschwaerzt(const std::string& text) {
  static const text::Regex rx(
      U"[@\\\\\\r\\n]|[A-Za-z]:/|https?://|bearer\\s|sk-[A-Za-z0-9]|access[_ -]?token|refresh[_ -]?token|api[_ -]?key",
      text::RegexOptions{.caseless = true});
  return rx.search(text::from_utf8(text)).has_value();
}

bool ist_signatur(const std::string& s) {
  if (!passt(U"(?:[a-z0-9_.+-]+\\.(?:dll|exe)|[a-z]-[0-9]{3})\\|(?:[0-9.]+|-)\\|(?:0x[0-9a-f]+|-)", s)) return false;
  std::string kopf = s.substr(0, s.find('|'));
  return RUNTIME_MODULES().count(kopf) != 0 || passt(U"[a-z]-[0-9]{3}", kopf);
}

bool stationen_ok(const std::string& s) {
  if (s.empty()) return false;
  std::size_t pos = 0;
  while (true) {
    std::size_t komma = s.find(',', pos);
    if (!STATIONEN.count(s.substr(pos, komma == std::string::npos ? std::string::npos : komma - pos))) return false;
    if (komma == std::string::npos) return true;
    pos = komma + 1;
  }
}

std::optional<std::string> hersteller(const std::string& s) {
  static const text::Regex rx(U"([A-Za-z]+)(?:(?![\\p{L}\\p{N}_])|[(\\[])");
  std::u32string t = text::from_utf8(s);
  auto m = rx.match(t);
  if (!m) return std::nullopt;
  auto it = GPU_HERSTELLER.find(klein(text::to_utf8(m->str(1))));
  if (it == GPU_HERSTELLER.end()) return std::nullopt;
  return it->second;
}

// The stored value of a text under `feld`, none when it does not pass.
std::optional<std::string> text_regel(const std::string& feld, const std::string& s) {
  if (feld == "backend") return BACKENDS.count(s) ? std::optional(s) : std::nullopt;
  if (feld == "engine_variant") {
    static const std::set<std::string> v{"auto", "cpu", "cuda", "vulkan", "brimo", "pelko", ""};
    return v.count(s) ? std::optional(s) : std::nullopt;
  }
  if (feld == "perf_klasse") {
    static const std::set<std::string> v{"A", "B", "C", "D", "E", ""};
    return v.count(s) ? std::optional(s) : std::nullopt;
  }
  auto wenn = [&](bool ok) { return ok ? std::optional(s) : std::nullopt; };
  if (feld == "code" || feld == "fehlercode_haeufigst") return wenn(passt(U"(?:[A-Z]-[0-9]{3}|E[0-9]{2}|OK)", s));
  if (feld == "treiber" || feld == "app_version" || feld == "modul_version") {
    return wenn(passt(U"[0-9]{1,5}(?:\\.[0-9]{1,5}){1,3}(?:[-+][a-z0-9.]+)?", s));
  }
  if (feld == "offset" || feld == "ausnahme") return wenn(passt(U"0x[0-9a-fA-F]{1,16}", s));
  if (feld == "modul") {
    auto it = RUNTIME_MODULES().find(klein(s));
    return it == RUNTIME_MODULES().end() ? std::nullopt : std::optional(it->second);
  }
  if (feld == "stationen") return wenn(stationen_ok(s));
  if (feld == "bericht_id" || feld == "messkontext") return wenn(passt(U"[a-f0-9]{24,64}", s));
  if (feld == "signatur") return wenn(ist_signatur(s));
  if (feld == "sprache") return wenn(SPRACHEN.count(s) != 0);
  if (feld == "rechenwerk") {
    static const std::set<std::string> v{"cpu", "cuda", "unbekannt", "vulkan"};
    return wenn(v.count(s) != 0);
  }
  if (feld == "gpu_name") return hersteller(s);
  return std::nullopt;
}

bool zahl_ok(const Json& w) {
  if (!w.is_number()) return false;
  if (w.is_number_integer() || w.is_number_unsigned()) {
    double d = w.get<double>();
    return std::fabs(d) < 1e15;
  }
  double d = w.get<double>();
  return std::isfinite(d) && std::fabs(d) < 1e15;
}

}  // namespace

const std::map<std::string, std::set<std::string>>& ENUMS() {
  static const std::map<std::string, std::set<std::string>> e{
      {"backend", BACKENDS},
      {"engine_variant", {"auto", "cpu", "cuda", "vulkan", "brimo", "pelko"}},
      {"ui_language", {"de", "en", "es", "fr", "it"}},
      {"theme", {"light", "dark", "system"}},
      {"perf_klasse", {"A", "B", "C", "D", "E"}},
      {"model_size",
       {"tiny", "base", "small", "medium", "large", "large-v2", "large-v3", "large-v3-turbo", "brimo", "pelko"}},
      {"z", {"aufgenommen", "erkannt", "gesichert", "gemeldet", "zugestellt"}},
      {"quelle", {"mikrofon", "rettung"}},
      {"update_mode", {"auto", "manual", "notify", "ask"}},
      {"compute_type", {"auto", "float16", "float32", "int8", "int8_float16"}},
      {"ausgabeweg", {"auto", "clipboard", "typing", "paste"}},
  };
  return e;
}

const std::set<std::string>& NUMERIC() {
  static const std::set<std::string> n{
      "beam_size", "cpu_threads",  "dauer",     "format",  "idle_unload_min",        "input_device", "laufzeit_s",
      "load_ms",   "measured_rtf", "modellstufe_ms_je_100z", "n_erfolg", "n_fehlzeit", "n_gesamt", "n_laden",
      "offset",    "parakeet_anlaeufe", "passiert_at", "perf_level", "pid", "sample_rate", "sprosse_gemm_gflops",
      "start",     "stream_min_chars", "t", "t_erfolg", "t_fenster", "t_fenster_s", "t_gesamt", "t_laden_s"};
  return n;
}

const std::set<std::string>& BOOLEAN() {
  static const std::set<std::string> b{"adaptive_mode", "auslastung_anzeige", "beim_loslassen", "diktat_offen",
                                       "gerettet", "ladebalken_aktiv", "mitlaufen", "mitlaufen_gedrosselt",
                                       "modell_warmhalten", "parakeet_bestaetigt", "reduced_motion",
                                       "telemetrie_optin", "ui_v3", "wiederholt"};
  return b;
}

Json berichtwerte(const Json& data) {
  Json out = Json::object();
  if (!data.is_object()) return out;
  for (const auto& [feld, wert] : data.items()) {
    if (wert.is_boolean()) {
      if (BOOL_FIELDS.count(feld)) out[feld] = wert;
    } else if (wert.is_number()) {
      if (!TEXT_FIELDS.count(feld) && !BOOL_FIELDS.count(feld) && zahl_ok(wert)) out[feld] = wert;
    } else if (wert.is_string()) {
      const std::string s = wert.get<std::string>();
      if (geschwaerzt(s) || !TEXT_FIELDS.count(feld)) continue;
      if (auto gespeichert = text_regel(feld, s)) out[feld] = *gespeichert;
    }
  }
  if (data.contains("signatur") && !out.contains("signatur") && out.contains("code")) {
    out["signatur"] = klein(out["code"].get<std::string>()) + "|-|-";
  }
  return out;
}

Json felder(const Json& data, const std::vector<std::string>& permitted) {
  Json out = Json::object();
  if (!data.is_object()) return out;
  for (const auto& name : permitted) {
    auto it = data.find(name);
    if (it == data.end()) continue;
    const Json& w = *it;
    bool ok = false;
    if (auto e = ENUMS().find(name); e != ENUMS().end()) {
      ok = w.is_string() && e->second.count(w.get<std::string>());
    } else if (BOOLEAN().count(name)) {
      ok = w.is_boolean();
    } else if (NUMERIC().count(name)) {
      ok = zahl_ok(w);
    } else if (name == "code") {
      ok = w.is_string() && (w.get<std::string>() == "OK" || passt(U"[A-Z]-[0-9]{3}", w.get<std::string>()));
    } else if (name == "version" || name == "app_version" || name == "modul_version") {
      ok = w.is_string() && passt(U"[0-9]{1,4}(?:\\.[0-9]{1,4}){1,3}", w.get<std::string>());
    } else if (name == "k") {
      ok = w.is_string() && passt(U"[0-9]{4}-[0-9]{6}-[0-9]{1,9}", w.get<std::string>());
    }
    if (ok) out[name] = w;
  }
  return out;
}

}  // namespace quorvel::diagnose_datenschutz
