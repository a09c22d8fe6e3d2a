#pragma once

#include <nlohmann/json.hpp>

#include <array>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

class QSoundEffect;

// The short tones of a dictation: a start and an end tone of the chosen
// theme, and one soft error tone for every theme. A sound effect belongs to
// the thread it was made on, so the player lives on the interface thread.
namespace quorvel::fenster {

inline constexpr const char* SOUND_DEFAULT = "pop";

// Theme: start tone file, end tone file.
inline constexpr std::array<std::pair<std::string_view, std::array<std::string_view, 2>>, 8> SOUND_FILES{{
    {"softsine", {"softsine-start.wav", "softsine-end.wav"}},
    {"warmmarimba", {"warmmarimba-start.wav", "warmmarimba-end.wav"}},
    {"bubble", {"bubble-start.wav", "bubble-end.wav"}},
    {"twochime", {"twochime-start.wav", "twochime-end.wav"}},
    {"pop", {"pop-start.wav", "pop-end.wav"}},
    {"softping", {"softping-start.wav", "softping-end.wav"}},
    {"dewdrop", {"dewdrop-start.wav", "dewdrop-end.wav"}},
    {"knock", {"knock-start.wav", "knock-end.wav"}},
}};

class SoundPlayer {
 public:
  static constexpr const char* FEHLER_DATEI = "fehler-sanft.wav";

  explicit SoundPlayer(std::filesystem::path sounds_dir);
  ~SoundPlayer();
  SoundPlayer(const SoundPlayer&) = delete;
  SoundPlayer& operator=(const SoundPlayer&) = delete;

  // An unknown theme becomes "pop"; `volume` is in percent, clamped, and
  // 70 % when it is no number.
  void configure(const std::string& theme, const nlohmann::ordered_json& volume);
  // 0 the start tone, 1 the end tone. Never fails: without the tone the
  // dictation goes on.
  void play(int which) noexcept;
  void play_fehler() noexcept;
  // The effect of one tone file, made on first use and kept.
  QSoundEffect& _effect(const std::string& datei);

  const std::string& theme() const { return theme_; }
  double volume() const { return volume_; }
  // How often `datei` was asked to play (a sound effect reports its own
  // volume only until its output exists, so that is no sign of playing).
  int gespielt(const std::string& datei) const {
    const auto it = gespielt_.find(datei);
    return it == gespielt_.end() ? 0 : it->second;
  }
  // The volume `datei` was last handed for a play; none before its first.
  std::optional<double> lautstaerke(const std::string& datei) const {
    const auto it = lautstaerke_.find(datei);
    return it == lautstaerke_.end() ? std::nullopt : std::optional<double>(it->second);
  }

 private:
  void spielen(const std::string& datei) noexcept;

  std::filesystem::path dir_;
  std::map<std::string, std::unique_ptr<QSoundEffect>> cache_;
  std::string theme_ = SOUND_DEFAULT;
  double volume_ = 0.7;
  std::map<std::string, int> gespielt_;
  std::map<std::string, double> lautstaerke_;
};

}  // namespace quorvel::fenster
