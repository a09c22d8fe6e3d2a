#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "dictation/engines/recogniser.h"
#include "dictation/guards/speech_guard/zeitmarken.h"
#include "dictation/guards/streaming.h"
#include "platform/clock.h"

// Live pre-recognition of one push-to-talk recording: the pieces recognised
// while the key is held, the backlog bookkeeping and the hand-over to the
// final recognition after the release. Nothing here types anything.
namespace quorvel::diktat {

inline constexpr std::string_view MITLAUF_BEREIT = "bereit";
inline constexpr std::string_view MITLAUF_LAEUFT = "laeuft";
inline constexpr std::string_view MITLAUF_HOLT_AUF = "holt_auf";
inline constexpr std::string_view MITLAUF_RUECKSTAND = "rueckstand";
inline constexpr std::string_view MITLAUF_UEBERGABE = "uebergabe";
inline constexpr std::string_view MITLAUF_ABGEBROCHEN = "abgebrochen";

// Backlog growth between two measurements that still counts as keeping pace.
inline constexpr double MITLAUF_RUECKSTAND_TOLERANZ_S = 1.0;
inline constexpr double MITLAUF_MIN_CHUNK_S = streaming::MITLAUF_MIN_CHUNK_S;

// One piece recognised during the recording. Its audio is not kept: a
// 23-second piece would hold 1.5 MB for nothing but its length.
struct MitlaufStueck {
  MitlaufStueck(std::string roh, std::string sprache, double basis_s, std::int64_t samples, int sr = 16000,
                recogniser::Segmente segmente = std::nullopt);

  std::string roh;  // before loop folding, ghost filter and text rules
  std::string sprache;
  double basis_s;
  std::int64_t samples;
  double ton_s;
  recogniser::Segmente segmente;  // relative to the piece's start
};

// The recorder's disturbance counters at one moment.
struct Aufnahmestand {
  std::int64_t aussetzer = 0;
  std::int64_t overflows = 0;
  double sekunde = 0.0;
  bool operator==(const Aufnahmestand&) const = default;
};

struct MitlaufWerte {
  std::string zustand{MITLAUF_BEREIT};
  std::string grund;        // of the first abort
  std::string letzter_text;  // folded raw text of the last piece with text
  std::int64_t vorschau_woerter = 0;
  double ton_s = 0.0;         // audio recognised so far
  double rechenzeit_s = 0.0;  // first-pass seconds spent on it
  double rueckstand_s = 0.0;  // recording not yet recognised, at the last measurement
  int messungen = 0;
  double offen_s = 0.0;       // left unrecognised by the abort
  double wartezeit_s = 0.0;   // longest wait of a hand-over
  bool tonstoerung = false;   // the abort came from a disturbed recording
};

// Three callers share it: the interface thread's tick, the one worker that
// computes a piece (holding `tor()` for the whole piece) and the final
// recognition. `aus` is atomic, everything else sits under one small lock
// of its own; `tor` is only ever waited for in `stillegen`.
class Mitlauf {
 public:
  Mitlauf(streaming::ChunkPlanner planner, std::optional<std::string> prompt, int sr, std::int64_t engine_gen = 0,
          nlohmann::ordered_json putzen = nullptr, std::optional<double> min_chunk_s = std::nullopt,
          std::shared_ptr<platform::Clock> uhr = platform::system_clock());
  Mitlauf(const Mitlauf&) = delete;
  Mitlauf& operator=(const Mitlauf&) = delete;

  // Books one finished piece (the raw text as recognised).
  void fertig(const std::string& roh, const std::optional<std::string>& sprache, double basis_s,
              std::int64_t samples, recogniser::Segmente segmente = std::nullopt);
  // One backlog measurement at the recording's current length; the state.
  std::string takt(double aufnahme_s);
  // Only the first abort (or a hand-over before it) counts.
  void abschalten(const std::string& grund, double offen_s = 0.0);
  // Starts nothing more, waits for the running piece; the seconds waited.
  double stillegen();
  void nullpunkt(const Aufnahmestand& stand);
  std::optional<Aufnahmestand> seit_start(const Aufnahmestand& stand) const;
  // One log line about the run; never shown to the user.
  std::string bericht() const;

  // The worker holds this for a whole piece and tests `aus()` under it.
  std::mutex& tor() { return tor_; }
  // Fed and cut by the worker under `tor()`; after the hand-over by the
  // final recognition.
  streaming::ChunkPlanner& planner() { return planner_; }

  bool aus() const noexcept { return aus_.load(); }
  // A consistent copy; a copy taken while a piece is booked may show the
  // values before or after it.
  MitlaufWerte werte() const;
  std::vector<MitlaufStueck> stuecke() const;
  // Set by the caller when a disturbance of the audio caused the abort.
  void tonstoerung_melden();

  const double min_chunk_s;
  const std::optional<std::string> prompt;
  const int sr;
  const nlohmann::ordered_json putzen;  // the cleanup settings, for the word preview
  const std::int64_t engine_gen;

 private:
  streaming::ChunkPlanner planner_;
  std::shared_ptr<platform::Clock> uhr_;
  std::atomic<bool> aus_{false};
  std::mutex tor_;

  mutable std::mutex stand_;
  std::vector<MitlaufStueck> stuecke_;
  MitlaufWerte werte_;
  std::optional<Aufnahmestand> basis_;
};

// A reason of the performance gate as a German half-sentence for log lines;
// any other reason comes back as it is.
std::string mitlauf_klartext(std::string_view grund);

// How many words of a pre-recognised piece a word display may show: the
// folded raw text less what the ghost filter (without audio) and the
// cleanup would delete, so the preview does not run ahead of the result.
std::int64_t vorschau_woerter(const std::string& gefaltet, const std::optional<std::string>& sprache,
                              const recogniser::Segmente& segmente = std::nullopt,
                              const nlohmann::ordered_json& putzen = nullptr);

}  // namespace quorvel::diktat
