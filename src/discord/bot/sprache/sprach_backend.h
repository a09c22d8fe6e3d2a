#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "discord/bot/fassade.h"

// What the engine facade speaks to: the bot's recogniser and its voice,
// and the lookups of the recognition server and its model.
namespace quorvel::discord_bot::sprache {

class WhisperDienst;
class PiperDienst;

class Backend : public fassade::SprachBackend {
 public:
  Backend(std::shared_ptr<WhisperDienst> whisper, std::shared_ptr<PiperDienst> piper);
  fassade::SttErgebnis stt(const std::string& pcm, const std::string& lang) override;
  std::string tts(const std::string& text) override;
  nlohmann::json status() override;
  // A start that fails while the bot asks for it is a 503 with its sentence.
  void laden(const std::string& was, const std::string& geraet, const std::string& modell) override;
  void entladen(const std::string& was) override;

 private:
  std::shared_ptr<WhisperDienst> whisper_;
  std::shared_ptr<PiperDienst> piper_;
};

// The recognition server: the developer override, then the dictation's
// installed engine; only a non-empty file counts.
std::optional<std::filesystem::path> whisper_exe();
// The model: the developer override alone when set; else the dictation's
// own models, then the bot's own download in `ordner`. Each must be a local
// file of its pinned size that begins like a ggml model.
std::optional<std::filesystem::path> whisper_modell(const std::optional<std::filesystem::path>& ordner);
// Size (when given) and the ggml magic, read on a thread of its own for
// `frist` s at most: a hung drive never holds up a start, and a path that
// hung is passed over for five minutes.
bool modell_oeffnet_schnell(const std::filesystem::path& pfad, std::optional<std::int64_t> groesse,
                            double frist = 2.0);

}  // namespace quorvel::discord_bot::sprache
