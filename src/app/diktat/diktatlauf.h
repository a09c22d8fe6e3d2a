#pragma once

// src/app/diktat/ (namespace quorvel::diktat): the dictation road's own pieces: one dictation's run,
// the streamed outputs, delivery ways, rescue checks, the recognition lock. The controller's members for
// the road live in controller/. May include the libraries the app links, engines/, fenster/, verdrahtung/,
// start/'s error helpers.

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/flugschreiber.h"
#include "dictation/nachbearbeitung_modell/lauf.h"
#include "dictation/audio/audio_recorder.h"
#include "platform/win32_types.h"

// The state one dictation shares between the interface thread and its
// workers. Everything here is read on other threads than it is written on,
// so each field is an atomic or sits behind its own lock.
namespace quorvel::nachbearbeitung_modell {
class Lauf;
}

namespace quorvel::diktat {

class Mitlauf;

// A value behind a small lock of its own; reads hand out copies.
template <class T>
class Gesperrt {
 public:
  Gesperrt() = default;
  explicit Gesperrt(T wert) : wert_(std::move(wert)) {}
  Gesperrt(const Gesperrt&) = delete;
  Gesperrt& operator=(const Gesperrt&) = delete;

  T get() const {
    std::scoped_lock lock(sperre_);
    return wert_;
  }
  void set(T wert) {
    std::scoped_lock lock(sperre_);
    wert_ = std::move(wert);
  }
  // Runs `arbeit` on the value under the lock and returns its result.
  template <class F>
  auto mit(F&& arbeit) {
    std::scoped_lock lock(sperre_);
    return arbeit(wert_);
  }

 private:
  mutable std::mutex sperre_;
  T wert_{};
};

// The AI correction chosen for one recording, frozen at its start.
struct KiDiktatPlan {
  std::string account_id;
  std::string model;
  std::optional<platform::Hwnd> ziel_hwnd;
  std::vector<std::pair<std::string, std::string>> spellings;
  std::string provider_kind;
  long long account_generation = 0;
  long long pilot_generation = 0;
};

// Who the text of a dictation belongs to: "account:" and the account id, or
// "local", with the account generation it was taken at.
struct AusgabeKontext {
  std::string besitzer;
  long long generation = 0;
  bool operator==(const AusgabeKontext&) const = default;
};

// The audio a dictation run recognises: the samples, or the archive of a
// long take.
using DiktatTon = std::shared_ptr<const audio::TakeTon>;

// How a dictation run was started.
struct Laufart {
  // The live pre-recognition of the recording, if any.
  std::shared_ptr<Mitlauf> mitlauf;
  // A recording recognised again from the rescue store.
  std::optional<std::filesystem::path> aus_rettung;
  // Wait for held modifier keys before typing.
  bool warte_mods = false;
};

// What a finished text carries into the history besides its words.
struct Ergebnisangaben {
  std::optional<std::string> expected_account;
  std::optional<std::string> original_text;
  std::optional<std::string> correction_suggestion;
  // The model correction's outcome: `provider`, `model`, `status`, `changed`.
  std::optional<nlohmann::ordered_json> correction;
  bool private_result = false;
  // The model stage's run whose emergency copy this text releases.
  std::optional<std::uint64_t> notfall_lauf;
};

// One dictation's run state, from the key release to its end state. It is
// owned through its flight recorder: a worker that holds a run whose flight
// recorder is no longer the controller's current one writes nothing shared.
struct Diktatlauf {
  explicit Diktatlauf(std::shared_ptr<diktat_codes::Flugschreiber> flug) : flugschreiber(std::move(flug)) {}
  Diktatlauf(const Diktatlauf&) = delete;
  Diktatlauf& operator=(const Diktatlauf&) = delete;

  const std::shared_ptr<diktat_codes::Flugschreiber> flugschreiber;

  // Characters (code points) delivered to the target.
  std::atomic<long long> zugestellt{0};
  // A delivery was attempted, so a blind retry could type twice.
  std::atomic<bool> ausgabeversuch{false};
  // The judge gives D-901 to a run that ends with nothing delivered.
  std::atomic<bool> richter_scharf{false};
  std::atomic<bool> verlauf_gesichert{false};
  std::atomic<bool> ausgabe_unbestaetigt{false};
  std::atomic<bool> kaltstart{false};
  std::atomic<int> neuversuche{0};
  // The notices of this run's failure stay silent.
  std::atomic<bool> still{false};

  Gesperrt<std::string> roh_erkannt;
  // The delivery method that was used.
  Gesperrt<std::string> weg;
  // The code of a road that reported its own end.
  Gesperrt<std::optional<std::string>> diktat_code;
  // The rescued recording this run recognises again, as text.
  Gesperrt<std::optional<std::string>> diktat_rettung;
  // Raw pieces recognised so far, for the partial-text rescue.
  Gesperrt<std::vector<std::string>> teil_erkannt;
  Gesperrt<std::string> stumm_grund;
  Gesperrt<std::string> stumm_meldung;
  // The output owner bound to this run before recognition.
  Gesperrt<std::optional<AusgabeKontext>> ausgabe_kontext;

  // -- Dictation run
  // The recorder of the finished take; the end state completes its raw
  // backup once the audio is delivered or rescued, and lets go of it.
  Gesperrt<std::shared_ptr<audio::AudioRecorder>> aufnahme_rec;
  // The copy the emergency exit puts in place of this run: the same state
  // around a fresh flight recorder, which can take one more end state.
  std::shared_ptr<Diktatlauf> ersatz(std::shared_ptr<diktat_codes::Flugschreiber> flug) const;
  // -- One-shot road
  // The recognition road has returned: a later failure is one after delivery.
  std::atomic<bool> erkennung_vollstaendig{false};
  // Wall-clock seconds when speech began; goes with rescued audio.
  std::atomic<double> speech_activity_start{0.0};
  // A streamed dictation short enough to be recognised in one piece.
  std::atomic<bool> fliess_ein_stueck{false};
  // The last invalid streaming setting named in the log in this run.
  Gesperrt<std::optional<nlohmann::ordered_json>> stream_modus_gemeldet;
  // The model stage's run of this dictation, while the stage is on.
  Gesperrt<std::shared_ptr<nachbearbeitung_modell::Lauf>> modell_lauf;
  // -- end one-shot road
  // -- Live road
  // Portions confirmed one by one as they went out, for a stream without
  // a delivery proof.
  Gesperrt<std::vector<std::string>> bestaetigt_teile;
  // The live run of the dictation now in recognition.
  Gesperrt<std::shared_ptr<Mitlauf>> mitlauf_rest;
};

}  // namespace quorvel::diktat
