#include "discord/bot/sprache/sprach_backend.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

#include "core/paths.h"
#include "core/paths_shared.h"
#include "discord/bot/komponenten.h"
#include "discord/bot/pfade.h"
#include "discord/bot/sprache/piper_dienst.h"
#include "discord/bot/sprache/whisper_dienst.h"
#include "discord/bot_kern/fehler.h"
#include "discord/bot_kern/lokal.h"
#include "models/engine_provision/engine_provision.h"
#include "models/models_catalog.h"

namespace quorvel::discord_bot::sprache {

namespace fs = std::filesystem;

Backend::Backend(std::shared_ptr<WhisperDienst> whisper, std::shared_ptr<PiperDienst> piper)
    : whisper_(std::move(whisper)), piper_(std::move(piper)) {}

fassade::SttErgebnis Backend::stt(const std::string& pcm, const std::string& lang) {
  try {
    return whisper_->erkennen(pcm, lang);
  } catch (const fehler::DiscordBotFehler& e) {
    throw fassade::BackendFehler(503, e.text());
  }
}

std::string Backend::tts(const std::string& text) {
  try {
    return piper_->sprechen(text);
  } catch (const fehler::DiscordBotFehler& e) {
    throw fassade::BackendFehler(503, e.text());
  }
}

nlohmann::json Backend::status() {
  return nlohmann::json{{"stt_modell", whisper_->modell().filename().string()},
                        {"stt_geraet", "auto"},
                        {"stt_geladen", whisper_->geladen()},
                        {"piper_geladen", piper_->geladen()}};
}

void Backend::laden(const std::string& was, const std::string&, const std::string&) {
  try {
    if (was == "stt") whisper_->starten(WHISPER_STARTFRIST, nullptr);
    if (was == "piper") piper_->starten();
  } catch (const fehler::DiscordBotFehler& e) {
    throw fassade::BackendFehler(503, e.text());
  }
}

void Backend::entladen(const std::string& was) {
  if (was == "stt") whisper_->stoppen();
  if (was == "piper") piper_->stoppen();
}

namespace {

bool nicht_leere_datei(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec) && fs::file_size(p, ec) > 0 && !ec;
}

// When a path last hung; it is not opened again for five minutes.
constexpr double HAENGT_MERKEN = 300.0;
std::mutex haengt_mx;
std::map<std::string, double>& haengt() {
  static auto* tabelle = new std::map<std::string, double>();
  return *tabelle;
}

double monoton() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

bool modell_oeffnet_schnell(const fs::path& pfad, std::optional<std::int64_t> groesse, double frist) {
  const double jetzt = monoton();
  const std::string schluessel = pfad.string();
  {
    const std::lock_guard l(haengt_mx);
    const auto it = haengt().find(schluessel);
    if (it != haengt().end() && jetzt - it->second < HAENGT_MERKEN) return false;
  }
  struct Urteil {
    std::mutex mx;
    std::condition_variable cv;
    std::optional<bool> wert;
  };
  auto urteil = std::make_shared<Urteil>();
  // Detached on purpose: a hung open must not hold the caller; the thread
  // holds only its own copies.
  std::thread([urteil, pfad, groesse] {
    bool gut = false;
    std::error_code ec;
    const auto n = fs::file_size(pfad, ec);
    if (!ec && (!groesse || static_cast<std::int64_t>(n) == *groesse)) {
      std::ifstream in(pfad, std::ios::binary);
      char magie[4] = {};
      gut = in.read(magie, 4) && std::string_view(magie, 4) == "lmgg";
    }
    {
      const std::lock_guard l(urteil->mx);
      urteil->wert = gut;
    }
    urteil->cv.notify_all();
  }).detach();
  std::unique_lock l(urteil->mx);
  if (!urteil->cv.wait_for(l, std::chrono::duration<double>(frist), [&] { return urteil->wert.has_value(); })) {
    const std::lock_guard h(haengt_mx);
    haengt()[schluessel] = jetzt;
    return false;
  }
  return *urteil->wert;
}

std::optional<fs::path> whisper_exe() {
  std::vector<fs::path> kandidaten;
  if (auto p = pfade::override_pfad(pfade::ENV_WHISPER)) kandidaten.push_back(*p);
  try {
    const std::string installiert = engine_provision::server_exe_path();
    if (!installiert.empty()) kandidaten.emplace_back(installiert);
  } catch (...) {
    // No engine installed or its folder unreadable: the next candidate.
  }
  for (const auto& k : kandidaten) {
    if (nicht_leere_datei(k)) return k;
  }
  return std::nullopt;
}

std::optional<fs::path> whisper_modell(const std::optional<fs::path>& ordner) {
  if (auto p = pfade::override_pfad(pfade::ENV_WHISPER_MODELL)) {
    if (modell_oeffnet_schnell(*p, std::nullopt)) return *p;
    return std::nullopt;
  }
  std::vector<std::pair<fs::path, std::int64_t>> kandidaten;
  try {
    std::vector<fs::path> wurzeln{paths::data_root()};
    try {
      wurzeln.emplace_back(paths::shared_root());
    } catch (...) {
    }
    try {
      wurzeln.push_back(paths::app_root());
    } catch (...) {
    }
    std::erase_if(wurzeln, [](const fs::path& w) { return w.empty() || !w.is_absolute(); });
    const auto& k = models_catalog::katalog();
    std::vector<std::pair<std::string, std::int64_t>> dateien;
    const auto& tabelle = k.LEGACY_CATALOG.empty() ? k.CATALOG : k.LEGACY_CATALOG;
    for (const auto& [code, e] : tabelle) {
      if (code == "de" && !e.ggml_rel.empty() && e.ggml_size > 0) dateien.emplace_back(e.ggml_rel, e.ggml_size);
    }
    dateien.emplace_back(std::string(models_catalog::MULTILINGUAL_GGML), k.MULTILINGUAL_SIZE);
    dateien.emplace_back(std::string(models_catalog::FULL_V3_GGML), k.FULL_V3_SIZE);
    for (const auto& [rel, groesse] : dateien) {
      for (const auto& w : wurzeln) kandidaten.emplace_back(w / fs::path(rel), groesse);
    }
  } catch (...) {
    // The dictation's models cannot be listed: the bot's own one still counts.
  }
  if (ordner) kandidaten.emplace_back(*ordner / komponenten::WHISPER_DATEI, komponenten::WHISPER_BYTES);
  for (const auto& [pfad, groesse] : kandidaten) {
    std::error_code ec;
    if (!fs::is_regular_file(pfad, ec)) continue;
    if (!lokal::ist_lokal(pfad)) continue;
    if (modell_oeffnet_schnell(pfad, groesse)) return pfad;
  }
  return std::nullopt;
}

}  // namespace quorvel::discord_bot::sprache
