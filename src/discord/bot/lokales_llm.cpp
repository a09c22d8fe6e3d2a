#include "discord/bot/lokales_llm.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <vector>

#include "core/json_text.h"
#include "discord/bot/komponenten.h"
#include "discord/bot/modelle.h"

namespace quorvel::discord_bot::lokales_llm {
namespace {

namespace fs = std::filesystem;

struct Eintrag {
  double zeit;
  std::optional<fs::path> fund;
};

std::mutex mutex;
std::map<std::string, Eintrag>& suche_stand() {
  static std::map<std::string, Eintrag> stand;
  return stand;
}
std::function<double()>& uhr() {
  static std::function<double()> u;
  return u;
}

double jetzt() {
  {
    std::lock_guard lock(mutex);
    if (uhr()) return uhr()();
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string klein(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::optional<fs::path> aus_ollama(const fs::path& home) {
  const auto modelle = home / ".ollama" / "models";
  const auto ordner = modelle / "manifests" / std::string(modelle::OLLAMA_REGISTRY) / "library" / "qwen3";
  std::vector<std::string> tags;
  try {
    for (const auto& e : fs::directory_iterator(ordner)) {
      auto name = e.path().filename().string();
      if (name.starts_with("4b-instruct")) tags.push_back(std::move(name));
    }
  } catch (const std::exception&) {
    tags.clear();
  }
  auto gruppe = [](const std::string& t) { return t == "4b-instruct" ? 0 : klein(t).find("q4") != std::string::npos ? 1 : 2; };
  std::sort(tags.begin(), tags.end(), [&](const std::string& a, const std::string& b) {
    return gruppe(a) != gruppe(b) ? gruppe(a) < gruppe(b) : a < b;
  });
  for (const auto& tag : tags) {
    auto m = modelle::manifest_lesen(ordner / tag, modelle, tag);
    if (m && modelle::ist_gguf(m->blob, komponenten::LLM_FREMD_MIN_BYTES, komponenten::LLM_FREMD_MAX_BYTES)) return m->blob;
  }
  return std::nullopt;
}

std::optional<fs::path> in_ordner(const fs::path& ort) {
  const auto gesucht = klein(std::string(komponenten::LLM_DATEI));
  try {
    std::error_code ec;
    if (!fs::is_directory(ort, ec)) return std::nullopt;
    for (fs::recursive_directory_iterator it(ort), ende; it != ende; ++it) {
      if (klein(it->path().filename().string()) != gesucht) continue;
      if (static_cast<std::int64_t>(fs::file_size(it->path())) == komponenten::LLM_BYTES &&
          modelle::ist_gguf(it->path(), komponenten::LLM_BYTES)) {
        return it->path();
      }
    }
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

}  // namespace

std::optional<fs::path> suchen(const fs::path& home) {
  if (auto fund = aus_ollama(home)) return fund;
  const std::string hub_repo = "models--" + std::string(modelle::HERAUSGEBER) + "--Qwen3-4B-Instruct-2507-GGUF";
  for (const auto& ort : {home / ".lmstudio" / "models", home / ".cache" / "lm-studio" / "models",
                          home / ".cache" / "huggingface" / "hub" / hub_repo}) {
    if (auto fund = in_ordner(ort)) return fund;
  }
  return std::nullopt;
}

std::optional<fs::path> vorhandenes_llm(const std::optional<fs::path>& gegeben) {
  const auto home = gegeben ? *gegeben : modelle::home();
  const auto schluessel = home.string();
  const double nun = jetzt();
  {
    std::lock_guard lock(mutex);
    auto it = suche_stand().find(schluessel);
    std::error_code ec;
    if (it != suche_stand().end() && nun - it->second.zeit < komponenten::SUCHE_MERKEN_S &&
        (!it->second.fund || fs::is_regular_file(*it->second.fund, ec))) {
      return it->second.fund;
    }
  }
  auto fund = suchen(home);
  const double danach = jetzt();
  std::lock_guard lock(mutex);
  suche_stand()[schluessel] = Eintrag{danach, fund};
  return fund;
}

void set_uhr(std::function<double()> neu) {
  std::lock_guard lock(mutex);
  uhr() = std::move(neu);
}

}  // namespace quorvel::discord_bot::lokales_llm
