#include "app/fenster/sound_player.h"

#include <QSoundEffect>
#include <QUrl>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>

namespace quorvel::fenster {
namespace {

const std::array<std::string_view, 2>* paar_von(std::string_view theme) {
  for (const auto& [name, paar] : SOUND_FILES) {
    if (name == theme) return &paar;
  }
  return nullptr;
}

std::optional<double> zahl(const nlohmann::ordered_json& wert) {
  if (wert.is_number()) return wert.get<double>();
  if (!wert.is_string()) return std::nullopt;
  const std::string text = wert.get<std::string>();
  try {
    std::size_t gelesen = 0;
    const double z = std::stod(text, &gelesen);
    while (gelesen < text.size() && std::isspace(static_cast<unsigned char>(text[gelesen]))) ++gelesen;
    if (gelesen == text.size()) return z;
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

}  // namespace

SoundPlayer::SoundPlayer(std::filesystem::path sounds_dir) : dir_(std::move(sounds_dir)) {}

SoundPlayer::~SoundPlayer() = default;

void SoundPlayer::configure(const std::string& theme, const nlohmann::ordered_json& volume) {
  theme_ = paar_von(theme) ? theme : SOUND_DEFAULT;
  const auto prozent = zahl(volume);
  volume_ = prozent && !std::isnan(*prozent) ? std::clamp(*prozent / 100.0, 0.0, 1.0) : 0.7;
}

QSoundEffect& SoundPlayer::_effect(const std::string& datei) {
  auto& effekt = cache_[datei];
  if (!effekt) {
    auto neu = std::make_unique<QSoundEffect>();
    neu->setSource(QUrl::fromLocalFile(QString::fromStdString((dir_ / datei).string())));
    effekt = std::move(neu);
  }
  return *effekt;
}

void SoundPlayer::spielen(const std::string& datei) noexcept {
  try {
    QSoundEffect& effekt = _effect(datei);
    effekt.setVolume(static_cast<float>(volume_));
    lautstaerke_[datei] = volume_;
    effekt.play();
    ++gespielt_[datei];
  } catch (...) {
    // No tone; the dictation goes on.
  }
}

void SoundPlayer::play(int which) noexcept {
  if (which != 0 && which != 1) return;
  const auto* paar = paar_von(theme_);
  if (!paar) paar = paar_von(SOUND_DEFAULT);
  spielen(std::string((*paar)[static_cast<std::size_t>(which)]));
}

void SoundPlayer::play_fehler() noexcept { spielen(FEHLER_DATEI); }

}  // namespace quorvel::fenster
