#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "dictation/engines/recogniser.h"
#include "dictation/guards/speech_guard/zeitmarken.h"
#include "platform/clock.h"

// The one recognition call every user of the dictation engine goes through,
// with a bounded second decoding when the result looks like a repetition
// loop, and the fold that catches what loop survives. The caller holds the
// recognition lock for the whole call.
namespace quorvel::diktat {

// What a call needs of its caller. The key dictation passes the controller;
// other users pass a state of their own, so their retries never land in the
// key dictation's count.
class Erkennungsstand {
 public:
  virtual ~Erkennungsstand() = default;
  // Read anew for every pass.
  virtual std::shared_ptr<recogniser::Recogniser> engine() const = 0;
  // Adds retry passes to the current dictation's `_diktat_neuversuche`.
  virtual void neuversuche_dazu(int anzahl) = 0;
  virtual platform::Clock& uhr() const { return *platform::system_clock(); }
};

// A state that carries only the engine and counts its retries for itself.
class NurEngine final : public Erkennungsstand {
 public:
  explicit NurEngine(std::shared_ptr<recogniser::Recogniser> engine,
                     std::shared_ptr<platform::Clock> uhr = platform::system_clock())
      : engine_(std::move(engine)), uhr_(std::move(uhr)) {}
  std::shared_ptr<recogniser::Recogniser> engine() const override { return engine_; }
  void neuversuche_dazu(int anzahl) override { neuversuche_ += anzahl; }
  platform::Clock& uhr() const override { return *uhr_; }
  int neuversuche() const { return neuversuche_; }

 private:
  std::shared_ptr<recogniser::Recogniser> engine_;
  std::shared_ptr<platform::Clock> uhr_;
  int neuversuche_ = 0;
};

// (temperature, beam width or the caller's, with the initial prompt), each
// tried at most once per call, in this order.
struct Neuversuch {
  double temperatur;
  std::optional<int> beam;
  bool mit_prompt;
};
inline constexpr Neuversuch NEUVERSUCHE[] = {{0.4, std::nullopt, true}, {0.8, 1, false}};
// No retry after a first pass slower than this multiple of the audio.
inline constexpr double NEUVERSUCH_ZEITFAKTOR = 1.0;
// All passes of one call together: the audio length within [1 s, this].
inline constexpr double NEUVERSUCH_MAX_S = 20.0;

struct Erkennungswunsch {
  std::optional<std::string> initial_prompt;
  bool vad = true;
  int beam_size = 5;
  std::string marke;  // in front of every log line of the call
};

struct Erkannt {
  std::string text;
  std::optional<std::string> language;
  double basis = 0.0;  // seconds of the first pass, never a retry's
  recogniser::Segmente segmente;
};

// 16 kHz mono samples. First-pass errors (and a state without an engine)
// reach the caller; a failing retry only ends the retries.
Erkannt erkenne(Erkennungsstand& state, std::span<const float> audio, const std::string& language,
                const Erkennungswunsch& wunsch = {});

// Adds `versuche` (0 when negative) to the state's count; never raises.
void merke_neuversuche(Erkennungsstand& state, int versuche) noexcept;

// Folds leftover loops to their first occurrence; must see the raw
// recognised text, before the text rules make doubles of their own.
std::string entschleifen(const std::string& text, std::string_view marke = {});

// The recogniser's time marks in the form the output guards read.
std::optional<speech_guard::Segmente> fuer_den_filter(const recogniser::Segmente& segmente);

// Thrown by a pass when the state carries no engine.
class KeineEngine : public std::runtime_error {
 public:
  KeineEngine() : std::runtime_error("no recognition engine") {}
};

}  // namespace quorvel::diktat
