#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "dictation/engines/recogniser.h"
#include "platform/child_process.h"

// Qwen3-ASR in a llama.cpp server on 127.0.0.1 at a port chosen per start,
// under an API key only this object and its server know. The audio goes
// only to a listener that is the server child itself.
// The request language must be released (English, or a development opt-in);
// the returned language is the requested one, segments are always absent.
namespace quorvel::qwen_engine {

// Languages a development opt-in can enable, with the name the instruction
// uses.
extern const std::map<std::string, std::string> DEV_LANGUAGE_NAMES;

struct Optionen {
  std::string exe, model, mmproj;
  std::string language = "en";
  int threads = 4;
  std::string variant = "vulkan";
  int beam_size = 5;
  std::set<std::string> experimental_languages;
};

struct Zeiten {
  double bereit_s = 120.0;
  double health_s = 2.0;
  double takt_s = 0.25;
  double anfrage_s = 180.0;
  double ende_warten_s = 5.0;
};

// Where the server takes its API key from when the command line names none.
inline constexpr std::string_view API_KEY_VARIABLE = "LLAMA_API_KEY";

class QwenEngine : public recogniser::MitSegmenten {
 public:
  explicit QwenEngine(Optionen optionen, Zeiten zeiten = {});
  ~QwenEngine() override;

  std::string kind() const override { return "QwenEngine"; }
  bool loaded() const override;
  void ensure_loaded() override;
  recogniser::Ergebnis transcribe_segmente(std::span<const float> audio,
                                           const recogniser::Aufruf& aufruf = {}) override;
  // Ends the child; a start in progress gives up instead of being waited out.
  void stop() noexcept override { stop(std::chrono::seconds(5)); }
  void stop(std::chrono::milliseconds budget) noexcept;
  std::optional<std::string> variant() const override { return variant_; }

  int port() const { return port_.load(); }
  const std::string& exe() const { return exe_; }
  const std::string& model() const { return model_; }
  const std::string& mmproj() const { return mmproj_; }
  const std::string& language() const { return language_; }
  int beam_size() const { return beam_size_.load(); }
  void set_beam_size(int breite) override { beam_size_.store(breite); }
  int threads() const { return threads_; }
  // The server's command line for a port; the API key is not on it.
  std::vector<std::string> befehlszeile(int port) const;
  // The instruction to the model for a language code and the caller's prompt.
  static std::string anweisung(const std::string& code, const std::optional<std::string>& initial_prompt);
  // The transcript without the language marker the model may put first.
  static std::string ohne_marker(std::string text);
  // The released language code of a call, or std::invalid_argument.
  std::string sprachcode(const std::optional<std::string>& language) const;

 private:
  void stop_unlocked();
  void warten_bis_bereit(std::uint64_t gen);
  [[noreturn]] void start_gescheitert(std::optional<std::int64_t> code);
  std::string anfrage(const std::string& code, const std::optional<std::string>& prompt,
                      std::span<const float> audio) const;
  std::shared_ptr<platform::Child> kind_prozess() const override;

  const std::string exe_, model_, mmproj_, language_;
  const int threads_;
  const std::string variant_;
  // Set by the settings application while the engine runs; read per request.
  std::atomic<int> beam_size_;
  const std::set<std::string> experimental_languages_;
  const Zeiten zeiten_;
  const std::string api_key_;  // never logged

  mutable std::mutex proc_mutex_;
  std::shared_ptr<platform::Child> proc_;
  std::atomic<int> port_{0};
  std::recursive_timed_mutex lock_;
  std::atomic<std::uint64_t> abbruch_{0};
  std::mutex wecker_mutex_;
  std::condition_variable wecker_;
};

}  // namespace quorvel::qwen_engine
