#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "discord/bot/pfade.h"

// Where each of the voice bot's components is installed, whether it counts
// as present, and how much a download of the missing ones needs beside the
// free space. Only reads the disk (and, for a model in Ollama, asks Ollama).
namespace quorvel::discord_bot::bausteine {

struct Teil {
  std::string id;
  std::string titel;
  std::int64_t mb = 0;
  bool da = false;
  std::int64_t extra_mb = 0;
  bool eigen = false;
};

struct Stand {
  bool fertig = false;
  std::vector<Teil> teile;
  std::int64_t fehlend_mb = 0;
  // None when the free space could not be measured: unknown, never 0.
  std::optional<std::int64_t> platz_frei_mb;
};

// The recognition side as the dictation program has it: its server program
// and its model (the bot's own model folder given).
struct Sprache {
  std::function<std::optional<std::filesystem::path>()> whisper_exe;
  std::function<std::optional<std::filesystem::path>(const std::filesystem::path& modell_ordner)> whisper_modell;
};

class Bausteine {
 public:
  Bausteine(pfade::Pfade pfade, Sprache sprache);

  std::optional<std::filesystem::path> whisper_exe() const;
  std::optional<std::filesystem::path> whisper_modell() const;
  std::optional<std::filesystem::path> paket_ordner() const;
  std::optional<std::filesystem::path> node_exe() const;
  std::optional<std::filesystem::path> bot_einstieg() const;
  std::optional<std::filesystem::path> piper_exe() const;
  std::optional<std::filesystem::path> stimme_onnx() const;
  // A null or empty choice is the light tier.
  std::optional<std::filesystem::path> llm_datei(const nlohmann::ordered_json& ki) const;
  static bool ollama_da(const nlohmann::ordered_json& ki);
  std::optional<std::filesystem::path> llama_exe(const std::string& variante) const;
  static std::int64_t runtime_mb(const std::string& variante);
  Teil modell_teil(const nlohmann::ordered_json& ki) const;
  std::vector<Teil> teile(const std::string& variante, const nlohmann::ordered_json& ki) const;
  Stand stand(const std::string& variante, const nlohmann::ordered_json& ki) const;
  const pfade::Pfade& pfade() const { return pfade_; }

 private:
  pfade::Pfade pfade_;
  Sprache sprache_;
};

}  // namespace quorvel::discord_bot::bausteine
