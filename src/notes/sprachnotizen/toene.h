#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// The start and stop chimes of the voice notes: synthesised bell tones,
// played without making the caller wait. Qt-free; includes platform only.
namespace quorvel::platform::audio {
class AudioSystem;
}

namespace quorvel::sprachnotizen::toene {

inline constexpr int TON_ABTASTRATE = 48000;
inline constexpr std::string_view AN = "an";
inline constexpr std::string_view AUS = "aus";
inline constexpr double STILLE_VORN_S = 0.03;
inline constexpr double STILLE_HINTEN_S = 0.15;

// The chime's samples; an unknown tone name raises std::invalid_argument.
std::vector<float> abtastwerte(std::string_view ton, double rate = TON_ABTASTRATE);
std::vector<float> ton_an();
std::vector<float> ton_aus();
std::vector<double> huellkurve(std::span<const double> t, double dauer);
// Silence before and after, as a device gets it.
std::vector<float> mit_stille(std::span<const float> werte, int rate);
// The volume as played: clamped to 0..1, not-a-number counts as full.
double lautstaerke_geklemmt(double lautstaerke);

class Wiedergabe {
 public:
  virtual ~Wiedergabe() = default;
  // Blocks until played; raises on failure.
  virtual void abspielen(std::span<const float> werte, int rate, const std::optional<std::string>& geraet,
                         double lautstaerke) = 0;
};

// Plays on a real output device of the audio system, blocking until played
// out; the first output device of exactly that name, else the default one.
class GeraeteWiedergabe final : public Wiedergabe {
 public:
  explicit GeraeteWiedergabe(std::shared_ptr<platform::audio::AudioSystem> system) : system_(std::move(system)) {}
  void abspielen(std::span<const float> werte, int rate, const std::optional<std::string>& geraet,
                 double lautstaerke) override;

 private:
  std::shared_ptr<platform::audio::AudioSystem> system_;
};

// The output device names the settings offer: WASAPI's where the system has
// it, each name once; empty when nothing can be asked.
std::vector<std::string> ausgabegeraete(platform::audio::AudioSystem& system) noexcept;

// Plays nothing and records each call, where no real sound may be made.
class PufferWiedergabe final : public Wiedergabe {
 public:
  struct Gespielt {
    std::size_t anzahl;
    int rate;
    std::optional<std::string> geraet;
    double lautstaerke;
    bool operator==(const Gespielt&) const = default;
  };
  void abspielen(std::span<const float> werte, int rate, const std::optional<std::string>& geraet,
                 double lautstaerke) override;
  std::vector<Gespielt> gespielt() const;

 private:
  mutable std::mutex lock_;
  std::vector<Gespielt> gespielt_;
};

// Owns the chime threads "sprachnotizen-ton", so the quit sequence can wait
// for them (bounded) before the audio library ends.
class Glockenspiel {
 public:
  Glockenspiel() = default;
  ~Glockenspiel();
  Glockenspiel(const Glockenspiel&) = delete;
  Glockenspiel& operator=(const Glockenspiel&) = delete;

  // Starts playing on a thread of its own and returns at once; a failure
  // reaches bei_fehler with its text (its type's name when empty).
  void ton_im_hintergrund(std::shared_ptr<Wiedergabe> w, std::vector<float> werte, int rate,
                          std::optional<std::string> geraet, double lautstaerke,
                          std::function<void(const std::string&)> bei_fehler = {});
  // Waits at most `frist_s` for the chimes still sounding; true when all ended.
  bool beenden(double frist_s = 1.0);

 private:
  struct Faden;
  std::mutex mutex_;
  std::vector<std::shared_ptr<Faden>> faeden_;
};

}  // namespace quorvel::sprachnotizen::toene
