#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The one interface through which every part of the program turns a block
// of 16 kHz mono audio into text: the server engines, the in-process engines
// and whatever comes later stand behind it.
namespace quorvel::platform {
class Child;
}

namespace quorvel::recogniser {

// One recognised stretch; times in seconds from the first sample of exactly
// the array the caller passed in.
struct Segment {
  double start = 0.0;
  double end = 0.0;
  std::string text;  // as the recogniser produced it, not trimmed
  bool operator==(const Segment&) const = default;
};

// Absent: the engine says nothing about time. Empty: nothing was heard.
// A caller must never take the one for the other.
using Segmente = std::optional<std::vector<Segment>>;

// The named arguments of a recognition call, with their defaults.
struct Aufruf {
  std::optional<std::string> language;
  std::optional<std::string> initial_prompt;
  bool vad = true;
  std::optional<int> beam_size;  // absent or 0: the engine's own width
  double temperature = 0.0;      // 0.0 prescribes nothing
  std::optional<int> audio_ctx;  // only engines that take it read it
};

struct Ergebnis {
  std::string text;
  std::optional<std::string> language;
  Segmente segmente;
};

class Recogniser {
 public:
  virtual ~Recogniser() = default;

  // The class name that callers decide a few things by ("WhisperCppEngine").
  virtual std::string kind() const = 0;

  // True while the engine can recognise without loading first. No I/O.
  virtual bool loaded() const = 0;
  // Loads the model or starts the server; returns at once when ready;
  // throws when the engine cannot be made ready.
  virtual void ensure_loaded() = 0;
  // (text, language); calls ensure_loaded first. Empty audio is no error.
  virtual std::pair<std::string, std::optional<std::string>> transcribe(std::span<const float> audio,
                                                                        const Aufruf& aufruf = {}) = 0;
  // Gives every resource back; callable on a never-loaded engine, repeatedly.
  virtual void stop() = 0;

  // The optional operation: engines that offer it override both.
  virtual bool bietet_segmente() const { return false; }
  virtual Ergebnis transcribe_segmente(std::span<const float> audio, const Aufruf& aufruf = {});

  // Descriptive attributes, read tolerantly with these defaults.
  virtual bool ready() const { return true; }  // `_ready`: false marks a cold start
  virtual std::string letzter_code() const { return {}; }
  virtual void letzter_code_loeschen() {}
  virtual bool NUTZT_INITIAL_PROMPT() const { return true; }
  virtual std::optional<std::string> model_name() const { return std::nullopt; }
  virtual std::optional<std::string> compute_type() const { return std::nullopt; }
  virtual std::optional<int> cpu_threads() const { return std::nullopt; }
  // Written by the performance tuning on the engine it measures with.
  virtual void set_load_timeout(double /*sekunden*/) {}
  // The beam width of later recognitions; engines without one ignore it.
  virtual void set_beam_size(int /*breite*/) {}
  // "vulkan" or another runtime variant, for engines that have one.
  virtual std::optional<std::string> variant() const { return std::nullopt; }
  // The server child a server engine started last; none for engines that
  // run in this process.
  virtual std::shared_ptr<platform::Child> kind_prozess() const { return nullptr; }
};

// An engine that offers the segment operation: `transcribe` is the same pass
// with the segments dropped.
class MitSegmenten : public Recogniser {
 public:
  std::pair<std::string, std::optional<std::string>> transcribe(std::span<const float> audio,
                                                                const Aufruf& aufruf = {}) final;
  bool bietet_segmente() const final { return true; }
  Ergebnis transcribe_segmente(std::span<const float> audio, const Aufruf& aufruf = {}) override = 0;
};

// Recognise once, as every caller that wants segments does: the segment
// operation where the engine offers it, else (text, language, absent).
Ergebnis erkenne_einmal(Recogniser& engine, std::span<const float> audio, const Aufruf& aufruf);

// The backend family for hardware and statistics: "whispercpp", "cpu" (the
// processor backend) or "" for an unknown kind.
std::string backend_familie(const Recogniser& engine);

// Whether a second decoding at a higher temperature means anything to it.
bool kennt_temperatur(const Recogniser& engine);

// Beam width of a call: the call's when given and not 0, else the engine's,
// else 5.
int beam_width(std::optional<int> call, std::optional<int> engine);

}  // namespace quorvel::recogniser
