#include "models/models_catalog.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>

#include "core/file_ops.h"
#include "core/json_text.h"
#include "core/paths.h"
#include "core/text/utf8_text.h"

namespace quorvel::models_catalog {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

const std::vector<std::string> DE_FILLERS = {"äh", "ähm", "öhm", "ähh", "ehm", "uhm", "hmm", "öhem"};
const std::vector<std::string> EN_FILLERS = {"uhm", "hmm"};
constexpr std::string_view STANDARD_PREFIX = "Vocabulary:";
constexpr std::string_view PLATZHALTER = "PLATZHALTER";

// Which model a language had in the earlier assignment.
enum class Alt { Englisch, Deutsch, Geteilt, Voll };

struct Sprache {
  std::string_view code, name, prefix;
  Alt alt;
};

// Catalogue order; the order of both tables and of languages().
constexpr Sprache SPRACHEN[] = {
    {"en", "English", "Vocabulary:", Alt::Englisch},
    {"de", "Deutsch", "Vokabular:", Alt::Deutsch},
    {"zh", "中文 (Chinese)", "Vocabulary:", Alt::Geteilt},
    {"es", "Español", "Vocabulario:", Alt::Voll},
    {"hi", "हिन्दी (Hindi)", "Vocabulary:", Alt::Geteilt},
    {"ar", "العربية (Arabic)", "Vocabulary:", Alt::Geteilt},
    {"pt", "Português", "Vocabulário:", Alt::Geteilt},
    {"ru", "Русский (Russian)", "Vocabulary:", Alt::Geteilt},
    {"ja", "日本語 (Japanese)", "Vocabulary:", Alt::Geteilt},
    {"fr", "Français", "Vocabulaire :", Alt::Geteilt},
    {"ko", "한국어 (Korean)", "Vocabulary:", Alt::Geteilt},
    {"it", "Italiano", "Vocabolario:", Alt::Voll},
    {"tr", "Türkçe", "Sözlük:", Alt::Geteilt},
    {"pl", "Polski", "Słownictwo:", Alt::Geteilt},
    {"nl", "Nederlands", "Woordenschat:", Alt::Voll},
    {"id", "Bahasa Indonesia", "Kosakata:", Alt::Geteilt},
    {"vi", "Tiếng Việt", "Vocabulary:", Alt::Geteilt},
    {"th", "ไทย (Thai)", "Vocabulary:", Alt::Geteilt},
    {"sv", "Svenska", "Ordförråd:", Alt::Geteilt},
    {"uk", "Українська (Ukrainian)", "Vocabulary:", Alt::Geteilt},
};

// Reading the pins file: every missing or mistyped value is a broken build.
const Json& feld(const Json& objekt, std::string_view name) {
  auto it = objekt.find(name);
  if (!objekt.is_object() || it == objekt.end()) {
    throw PinsFehler("model pins: missing value " + std::string(name));
  }
  return *it;
}

std::string textwert(const Json& objekt, std::string_view name) {
  const Json& wert = feld(objekt, name);
  if (!wert.is_string()) throw PinsFehler("model pins: " + std::string(name) + " is no text");
  return wert.get<std::string>();
}

DateiPin datei_pin(const Json& wert) {
  const Json& size = feld(wert, "size");
  if (!size.is_number_integer()) throw PinsFehler("model pins: size is no integer");
  return {size.get<std::int64_t>(), textwert(wert, "sha256")};
}

Dateien dateien(const Json& objekt) {
  if (!objekt.is_object()) throw PinsFehler("model pins: a file list is no object");
  Dateien liste;
  for (const auto& [name, wert] : objekt.items()) liste.emplace_back(name, datei_pin(wert));
  return liste;
}

Json pins_lesen(const fs::path& datei) {
  std::string inhalt;
  if (auto ec = file_ops::read(datei, inhalt)) throw PinsFehler("model pins unreadable: " + file_ops::reason(ec));
  try {
    return json_text::parse(inhalt);
  } catch (const std::exception& e) {
    throw PinsFehler(std::string("model pins unreadable: ") + e.what());
  }
}

std::string hub_url(const Katalog& k, const Json& repo_stand, std::string_view datei) {
  return k.HUB_BASIS + "/" + textwert(repo_stand, "repo") + "/resolve/" + textwert(repo_stand, "revision") + "/" +
         std::string(datei);
}

Eintrag geteilt(const Katalog& k, std::string_view name, std::string_view prefix,
                const std::vector<std::string>& fillers) {
  Eintrag e;
  e.model_id = "whisper-large-v3-turbo";
  e.name = name;
  e.ct2_repo = k.MULTILINGUAL_CT2;
  e.ggml_rel = MULTILINGUAL_GGML;
  e.ggml_sha256 = k.MULTILINGUAL_SHA256;
  e.ggml_size = k.MULTILINGUAL_SIZE;
  e.license = "MIT";
  e.license_verified = true;
  e.dedicated = false;
  e.prompt_prefix = std::string(prefix);
  e.fillers = fillers;
  return e;
}

Eintrag voll(const Katalog& k, std::string_view name, std::string_view prefix,
             const std::vector<std::string>& fillers) {
  Eintrag e = geteilt(k, name, prefix, fillers);
  e.model_id = "whisper-large-v3";
  e.ct2_repo = k.FULL_V3_CT2;
  e.ct2_revision = k.FULL_V3_CT2_REVISION;
  e.ct2_rel = k.FULL_V3_CT2_REL;
  e.ct2_files = k.FULL_V3_CT2_FILES;
  e.ggml_rel = FULL_V3_GGML;
  e.ggml_url = k.FULL_V3_URL;
  e.ggml_sha256 = k.FULL_V3_SHA256;
  e.ggml_size = k.FULL_V3_SIZE;
  e.license = "Apache-2.0";
  e.dedicated = true;
  return e;
}

Eintrag englisch(const Katalog& k, const Json& pins) {
  Eintrag e = geteilt(k, "English", STANDARD_PREFIX, EN_FILLERS);
  DateiPin ggml = datei_pin(feld(pins, "ggml"));
  e.engine = "qwen";
  e.model_id = "qwen3-asr-1.7b";
  e.ggml_rel = QWEN_GGUF;
  e.ggml_sha256 = ggml.sha256;
  e.ggml_size = ggml.size;
  e.license = "Apache-2.0";
  e.dedicated = true;
  return e;
}

Eintrag deutsch(const Json& pins) {
  DateiPin ggml = datei_pin(feld(pins, "ggml"));
  Eintrag e;
  e.model_id = "whisper-large-v3-turbo-german";
  e.name = "Deutsch";
  e.ct2_repo = textwert(pins, "ct2_repo");
  e.ggml_rel = "models/ggml-model.bin";
  e.ggml_sha256 = ggml.sha256;
  e.ggml_size = ggml.size;
  e.license = "Apache-2.0";
  e.license_verified = true;
  e.dedicated = true;
  e.prompt_prefix = "Vokabular:";
  e.fillers = DE_FILLERS;
  return e;
}

Eintrag weckmodell(const Katalog& k, const Json& whisper) {
  DateiPin ggml = datei_pin(feld(whisper, "base"));
  Eintrag e;
  e.model_id = "whisper-base";
  e.name = "Hey Quorvel (klein)";
  e.ggml_rel = "models/ggml-base.bin";
  e.ggml_url = hub_url(k, whisper, "ggml-base.bin");
  e.ggml_sha256 = ggml.sha256;
  e.ggml_size = ggml.size;
  e.license = "MIT";
  e.license_verified = true;
  return e;
}

std::pair<std::string, CpuPin> cpu_pin(const Json& pins) {
  return {textwert(pins, "ct2_repo"), CpuPin{textwert(pins, "ct2_revision"), dateien(feld(pins, "ct2_files"))}};
}

void modelle_lesen(Katalog& k, const Json& pins) {
  k.HUB_BASIS = textwert(pins, "hub_basis");
  const Json& whisper = feld(pins, "whisper_ggml");
  const Json& multi = feld(pins, "multilingual");
  k.MULTILINGUAL_CT2 = textwert(multi, "ct2_repo");
  DateiPin turbo = datei_pin(feld(multi, "ggml"));
  k.MULTILINGUAL_SHA256 = turbo.sha256;
  k.MULTILINGUAL_SIZE = turbo.size;
  const Json& v3 = feld(pins, "full_v3");
  k.FULL_V3_CT2 = textwert(v3, "ct2_repo");
  k.FULL_V3_CT2_REVISION = textwert(v3, "ct2_revision");
  k.FULL_V3_CT2_REL = std::string(FULL_V3_CT2_REL_PREFIX) + k.FULL_V3_CT2_REVISION.substr(0, 12);
  k.FULL_V3_CT2_FILES = dateien(feld(v3, "ct2_files"));
  k.FULL_V3_URL = hub_url(k, whisper, "ggml-large-v3.bin");
  DateiPin large = datei_pin(feld(whisper, "large_v3"));
  k.FULL_V3_SHA256 = large.sha256;
  k.FULL_V3_SIZE = large.size;
  k.WECKMODELL = weckmodell(k, whisper);
  k.LEGACY_CT2_ARTIFACTS = {cpu_pin(multi), cpu_pin(feld(pins, "deutsch"))};
}

void parakeet_lesen(Katalog& k, const Json& pins) {
  const Json& pk = feld(pins, "parakeet");
  k.PARAKEET_MODELL_ID = textwert(pk, "modell_id");
  k.PARAKEET_LIZENZ_URL = textwert(pk, "lizenz_url");
  k.PARAKEET_HF_BEARBEITER = textwert(pk, "hf_bearbeiter");
  k.PARAKEET_HF_REPO = textwert(pk, "hf_repo");
  k.PARAKEET_HF_STAND = textwert(pk, "hf_stand");
  k.PARAKEET_HF_DATEIEN = dateien(feld(pk, "hf_dateien"));
}

// A language's own model whose file has no established source cannot be
// fetched: the language keeps its name, prefix and fillers on the
// multilingual model of the profile instead, so it can still be dictated.
bool ladbar(const Eintrag& e) {
  return !ist_platzhalter(e.ggml_sha256) && !ist_platzhalter(e.ggml_url.value_or(""));
}

using Mehrsprachig = Eintrag (*)(const Katalog&, std::string_view, std::string_view, const std::vector<std::string>&);

Eintrag oder_ersatz(const Katalog& k, const Eintrag& eigen, Mehrsprachig mehrsprachig) {
  if (ladbar(eigen)) return eigen;
  Eintrag e = mehrsprachig(k, eigen.name, *eigen.prompt_prefix, *eigen.fillers);
  e.ersatz_fuer = eigen.model_id;
  return e;
}

void tabellen_bauen(Katalog& k, const Json& pins) {
  const Eintrag englisch_eigen = englisch(k, feld(pins, "englisch"));
  for (const Sprache& s : SPRACHEN) {
    switch (s.alt) {
      case Alt::Englisch: k.LEGACY_CATALOG.emplace_back(s.code, oder_ersatz(k, englisch_eigen, geteilt)); break;
      case Alt::Deutsch:
        k.LEGACY_CATALOG.emplace_back(s.code, oder_ersatz(k, deutsch(feld(pins, "deutsch")), geteilt));
        break;
      case Alt::Voll: k.LEGACY_CATALOG.emplace_back(s.code, voll(k, s.name, s.prefix, {})); break;
      case Alt::Geteilt: k.LEGACY_CATALOG.emplace_back(s.code, geteilt(k, s.name, s.prefix, {})); break;
    }
  }
  // The current assignment keeps each language's name, prefix and fillers
  // but moves every Whisper language to the full large-v3 model.
  for (const auto& [code, alt] : k.LEGACY_CATALOG) {
    k.CATALOG.emplace_back(code, code == "en" ? oder_ersatz(k, englisch_eigen, voll)
                                              : voll(k, alt.name, *alt.prompt_prefix, *alt.fillers));
  }
  k.FALLBACK_ENTRY = voll(k, "Automatisch", STANDARD_PREFIX, {});
  k.LEGACY_FALLBACK_ENTRY = geteilt(k, "Automatisch", STANDARD_PREFIX, {});
}

// The optional display-name file may rename a language of the current
// table and nothing else: an override carrying any other key could move a
// language to another model, revision or licence state, so it is skipped
// whole. Silent by design: the file is a local customisation.
void load_catalog(Tabelle& catalog, const fs::path& datei) {
  std::error_code ec;
  if (datei.empty() || !fs::exists(datei, ec)) return;
  try {
    std::string inhalt;
    if (file_ops::read(datei, inhalt)) return;
    Json namen = json_text::parse(inhalt);
    if (!namen.is_object()) return;
    for (const auto& [code, ueber] : namen.items()) {
      if (!ueber.is_object()) continue;
      auto eintrag = std::find_if(catalog.begin(), catalog.end(), [&](const auto& p) { return p.first == code; });
      if (eintrag == catalog.end()) continue;
      if (ueber.size() > ueber.count("name")) continue;  // a key besides the name
      if (auto name = ueber.find("name"); name != ueber.end() && name->is_string()) {
        eintrag->second.name = name->get<std::string>();
      }
    }
  } catch (const std::exception&) {
  }
}

struct Ablage {
  std::mutex mutex;
  // Every catalogue ever installed stays alive, so a reference handed out
  // before a replacement never dangles.
  std::deque<std::unique_ptr<const Katalog>> alle;
  std::atomic<const Katalog*> aktuell{nullptr};
};

Ablage& ablage() {
  static Ablage a;
  return a;
}

}  // namespace

Quellen standard_quellen() {
  fs::path assets = paths::app_root() / "assets";
  return {assets / "model_pins.json", assets / "catalog.json"};
}

Katalog bauen(const Quellen& quellen) {
  Json pins = pins_lesen(quellen.pins);
  Katalog k;
  modelle_lesen(k, pins);
  parakeet_lesen(k, pins);
  tabellen_bauen(k, pins);
  load_catalog(k.CATALOG, quellen.namen);
  return k;
}

void laden(const Quellen& quellen) { installieren(bauen(quellen)); }

void installieren(Katalog k) {
  auto neu = std::make_unique<const Katalog>(std::move(k));
  Ablage& a = ablage();
  std::lock_guard lock(a.mutex);
  a.aktuell = neu.get();
  a.alle.push_back(std::move(neu));
}

const Katalog& katalog() {
  Ablage& a = ablage();
  if (const Katalog* k = a.aktuell.load()) return *k;
  std::lock_guard lock(a.mutex);
  if (a.aktuell.load() == nullptr) {
    a.alle.push_back(std::make_unique<const Katalog>(bauen(standard_quellen())));
    a.aktuell = a.alle.back().get();
  }
  return *a.aktuell.load();
}

bool ist_platzhalter(std::string_view wert) { return wert.find(PLATZHALTER) != std::string_view::npos; }

std::string modell_anzeigename(const Eintrag& e) {
  if (e.model_id == "whisper-large-v3") return "Whisper large-v3";
  if (e.model_id == "whisper-large-v3-turbo") return "Whisper large-v3 turbo";
  return e.model_id;
}

std::string basis_code(std::optional<std::string_view> lang) {
  std::string_view code = lang.value_or(std::string_view{});
  return text::lower_utf8(code.substr(0, code.find('-')));
}

const Eintrag& get(std::optional<std::string_view> lang, std::string_view profile) {
  if (profile != PROFIL_FULL_V3 && profile != PROFIL_LEGACY) {
    throw std::invalid_argument("Unbekanntes Modellprofil: " + text::zitiert(profile));
  }
  const Katalog& k = katalog();
  bool legacy = profile == PROFIL_LEGACY;
  const Tabelle& tabelle = legacy ? k.LEGACY_CATALOG : k.CATALOG;
  const Eintrag& rueckfall = legacy ? k.LEGACY_FALLBACK_ENTRY : k.FALLBACK_ENTRY;
  std::string code = basis_code(lang);
  if (code.empty() || code == "auto") return rueckfall;
  for (const auto& [schluessel, eintrag] : tabelle) {
    if (schluessel == code) return eintrag;
  }
  return rueckfall;
}

std::vector<std::string> languages() {
  std::vector<std::string> codes;
  for (const auto& [code, eintrag] : katalog().CATALOG) codes.push_back(code);
  return codes;
}

}  // namespace quorvel::models_catalog
