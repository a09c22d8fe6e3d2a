#include "dictation/engines/ladepruefung/ladepruefung.h"

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <tuple>
#include <variant>

#include "core/text/utf8_text.h"
#include "dictation/engines/dienste.h"
#include "dictation/engines/ladepruefung/pe_lesen.h"
#include "platform/error_mode.h"
#include "platform/registry.h"
#include "platform/windows_env.h"

namespace quorvel::ladepruefung {
namespace {

namespace fs = std::filesystem;

constexpr std::array<std::string_view, 3> VULKAN_SPUREN{"ggml_vulkan", "vk::", "vulkan"};
constexpr std::array<std::string_view, 6> FEHLER_SPUREN{"error", "exception", "failed", "assert", "abort", "terminate"};
constexpr std::array<const char*, 2> TREIBER_SCHLUESSEL{"SOFTWARE\\Khronos\\Vulkan\\Drivers",
                                                        "SOFTWARE\\WOW6432Node\\Khronos\\Vulkan\\Drivers"};
constexpr const char* LADER = "vulkan-1.dll";

struct Stempel {
  std::string pfad;
  std::optional<long long> groesse;
  std::optional<long long> zeit_ns;
  auto operator<=>(const Stempel&) const = default;
};

Stempel stempel(const std::string& pfad) {
  struct stat info {};
  if (::stat(pfad.c_str(), &info) != 0) return {pfad, std::nullopt, std::nullopt};
  return {pfad, static_cast<long long>(info.st_size),
          static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec};
}

using Schluessel = std::variant<std::pair<Stempel, Stempel>, Stempel>;  // check, or "tauglich"

std::mutex cache_mutex;
std::map<Schluessel, std::variant<std::vector<std::string>, bool>> CACHE;

template <class T>
std::optional<T> nachschlagen(const Schluessel& key) {
  std::lock_guard lock(cache_mutex);
  auto it = CACHE.find(key);
  if (it == CACHE.end()) return std::nullopt;
  return std::get<T>(it->second);
}

template <class T>
void merken(const Schluessel& key, T wert) {
  std::lock_guard lock(cache_mutex);
  CACHE[key] = std::move(wert);
}

std::string windows_ordner() {
  for (const char* name : {"WINDIR", "SystemRoot"}) {
    auto wert = platform::environment_variable_any_case(name);
    if (wert && !wert->empty()) return *wert;
  }
  return "C:\\Windows";
}

bool ist_datei(const std::string& pfad) {
  std::error_code ec;
  return fs::is_regular_file(pfad, ec);
}

std::string treiber_kennung() {
  try {
    std::vector<std::string> namen;
    for (const char* key : TREIBER_SCHLUESSEL) {
      auto werte = platform::registry_value_names(platform::Hive::LocalMachine, key);
      if (werte.ok()) namen.insert(namen.end(), werte.value.begin(), werte.value.end());
    }
    std::sort(namen.begin(), namen.end());
    std::string text;
    for (std::size_t i = 0; i < namen.size(); ++i) text += (i ? "|" : "") + namen[i];
    return text;
  } catch (...) {
    return {};
  }
}

}  // namespace

VulkanUntauglich::VulkanUntauglich(std::vector<std::string> fehlt, std::string engine_dir, std::string grund)
    : std::runtime_error(text_de_en(
          "Die Grafikkarte lässt sich für die Spracherkennung nicht nutzen. Quorvel rechnet deshalb auf dem Prozessor.",
          "The graphics card can't be used for speech recognition. Quorvel uses the processor instead.")),
      fehlt_(std::move(fehlt)),
      engine_dir_(std::move(engine_dir)),
      grund_(std::move(grund)) {}

std::string VulkanUntauglich::technisch() const {
  std::string text = grund_ + ": ";
  for (std::size_t i = 0; i < fehlt_.size(); ++i) text += (i ? ", " : "") + fehlt_[i];
  return text;
}

bool fehlermodus_still() noexcept {
  try {
    auto vorher = platform::get_error_mode();
    std::uint32_t modus = vorher.ok() ? vorher.value : platform::set_error_mode(0);
    platform::set_error_mode(modus | platform::SEM_FAILCRITICALERRORS | platform::SEM_NOOPENFILEERRORBOX);
    return true;
  } catch (...) {
    return false;
  }
}

std::string system_lader() { return (fs::path(windows_ordner()) / "System32" / LADER).string(); }

std::string lader_fuer(std::string_view engine_dir) {
  std::vector<std::string> ordner;
  if (!engine_dir.empty()) ordner.emplace_back(engine_dir);
  const std::string windows = windows_ordner();
  ordner.push_back((fs::path(windows) / "System32").string());
  ordner.push_back((fs::path(windows) / "System").string());
  ordner.push_back(windows);
  std::stringstream path(platform::environment_variable_any_case("PATH").value_or(""));
  for (std::string eintrag; std::getline(path, eintrag, ';');) {
    if (!eintrag.empty()) ordner.push_back(eintrag);
  }
  for (const auto& o : ordner) {
    auto kandidat = (fs::path(o) / LADER).string();
    if (ist_datei(kandidat)) return kandidat;
  }
  return system_lader();
}

std::string lader_kennung(std::optional<std::string> pfad) {
  Stempel s = stempel(pfad && !pfad->empty() ? *pfad : system_lader());
  std::string lader = s.groesse ? std::to_string(*s.groesse) + "|" + std::to_string(*s.zeit_ns) : "";
  return lader + "#" + treiber_kennung();
}

std::vector<std::string> fehlende_funktionen(std::string_view engine_dir) {
  const std::string bibliothek = (fs::path(engine_dir) / "ggml-vulkan.dll").string();
  if (!ist_datei(bibliothek)) return {};
  const std::string lader = lader_fuer(engine_dir);
  const Schluessel key = std::pair{stempel(bibliothek), stempel(lader)};
  if (auto gemerkt = nachschlagen<std::vector<std::string>>(key)) return *gemerkt;
  std::vector<std::string> bedarf;
  try {
    bedarf = importe(bibliothek, LADER).value_or(std::vector<std::string>{});
  } catch (...) {
    return {};
  }
  std::set<std::string> fehlt;
  if (!ist_datei(lader)) {
    fehlt.insert(bedarf.begin(), bedarf.end());
    if (fehlt.empty()) fehlt.insert(LADER);
  } else {
    try {
      auto angebot = exporte(lader);
      for (const auto& name : bedarf) {
        if (!angebot.contains(name)) fehlt.insert(name);
      }
    } catch (...) {
      return {};
    }
  }
  std::vector<std::string> liste(fehlt.begin(), fehlt.end());
  merken(key, liste);
  return liste;
}

bool lader_tauglich(std::optional<std::string> pfad) {
  const std::string lader = pfad && !pfad->empty() ? *pfad : lader_fuer("");
  if (!ist_datei(lader)) return false;
  const Schluessel key = stempel(lader);
  if (auto gemerkt = nachschlagen<bool>(key)) return *gemerkt;
  std::unordered_set<std::string> angebot;
  try {
    angebot = exporte(lader);
  } catch (...) {
    return true;
  }
  bool tauglich = std::all_of(VULKAN_GRUNDBEDARF.begin(), VULKAN_GRUNDBEDARF.end(),
                              [&](std::string_view name) { return angebot.contains(std::string(name)); });
  merken(key, tauglich);
  return tauglich;
}

bool vulkan_abbruch_im_protokoll(std::optional<std::string_view> text) {
  std::vector<std::string> zeilen;
  std::stringstream rest(text::lower_ascii(text.value_or("")));
  for (std::string zeile; std::getline(rest, zeile);) zeilen.push_back(zeile);
  std::size_t ab = zeilen.size() > 60 ? zeilen.size() - 60 : 0;
  auto hat = [](const std::string& zeile, const auto& spuren) {
    return std::any_of(spuren.begin(), spuren.end(),
                       [&](std::string_view s) { return zeile.find(s) != std::string::npos; });
  };
  return std::any_of(zeilen.begin() + static_cast<long>(ab), zeilen.end(),
                     [&](const std::string& z) { return hat(z, VULKAN_SPUREN) && hat(z, FEHLER_SPUREN); });
}

std::string text_de_en(std::string de, std::string en) {
  try {
    return engines::sprache() == "de" ? de : en;
  } catch (...) {
    return de;
  }
}

}  // namespace quorvel::ladepruefung
