#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "discord/bot/fassade.h"
#include "discord/bot/laufteile.h"

// The bot's own whisper.cpp recognition server: a child on a free loopback
// port beside (never instead of) the dictation's own server, started and
// waited for until it accepts connections, asked once per utterance.
namespace quorvel::discord_bot::kind {
class Kind;
}
namespace quorvel::discord_bot::logdatei {
class Logdatei;
}
namespace quorvel::discord_bot::job_objekt {
class JobObjekt;
}
namespace quorvel::platform {
class Child;
class Clock;
struct ChildRequest;
}

namespace quorvel::discord_bot::sprache {

// Below this peak an utterance is silence and never reaches the server.
inline constexpr int STILLE_SPITZE = 250;
inline constexpr double WHISPER_STARTFRIST = 180.0;
inline constexpr double WHISPER_ZEIT = 60.0;
// Sent as the prompt; a result that only repeats it was heard in noise.
inline constexpr std::string_view WHISPER_HOERHILFE = "Gespräch mit Quorvel.";
inline constexpr std::size_t WHISPER_ANTWORT_MAX = 1000000;
// The Windows status of a program whose entry point is missing: a driver
// too old for the GPU build.
inline constexpr long long EINSTIEG_FEHLT = 0xC0000139LL;

// A 44-byte RIFF header (16 kHz, mono, 16 bits) before the bytes unchanged;
// an odd count stays odd.
std::string wav(std::string_view pcm);
// The loudest sample's magnitude below STILLE_SPITZE; under two bytes is
// silence, an odd last byte is ignored.
bool ist_stille(std::string_view pcm);
// Only the prompt's letters and digits, whatever the case and punctuation.
bool ist_hoerhilfe(std::string_view text);
// Whitespace runs as one blank, none at either end.
std::string glaetten(std::string_view text);
// A multipart form body of the text fields in order and one WAV file part,
// with a fresh random boundary; the second is its content type.
std::pair<std::string, std::string> multipart(const std::vector<std::pair<std::string, std::string>>& felder,
                                              std::string_view feld, std::string_view dateiname,
                                              std::string_view inhalt);
// The engine thread rule, at least 2; 4 when it cannot be had.
int whisper_threads();

struct WhisperOptionen {
  // Creates the child process in place of the system (kind::Optionen).
  std::function<std::shared_ptr<platform::Child>(const platform::ChildRequest&)> popen;
  // 0: whisper_threads().
  int threads = 0;
  std::function<void(std::shared_ptr<kind::Kind>)> bei_start;
  // Empty: kind::freier_port.
  std::function<int()> port_fn;
  // The readiness wait's clock; none: the machine's.
  std::shared_ptr<platform::Clock> uhr;
};

class WhisperDienst : public laufteile::Sprachdienst {
 public:
  WhisperDienst(std::filesystem::path exe, std::filesystem::path modell, std::shared_ptr<logdatei::Logdatei> log,
                std::shared_ptr<job_objekt::JobObjekt> job, WhisperOptionen optionen = {});
  ~WhisperDienst() override;

  // Waits until the server accepts connections, WHISPER_STARTFRIST at most.
  void starten(const core::CancelEvent& abbruch) override;
  void starten(double frist, const core::CancelEvent* abbruch);
  void stoppen() noexcept override;
  // A child runs on a port (already while the start still waits for it).
  bool geladen() const;
  int port() const { return port_.load(); }
  const std::filesystem::path& modell() const { return modell_; }
  int threads() const { return threads_; }
  // One utterance (16-bit little-endian mono PCM at 16 kHz) as text; the
  // language is the one asked for ("de" for "auto"). A server that does not
  // answer is fassade::BackendFehler 503; a dead one is started again.
  fassade::SttErgebnis erkennen(const std::string& pcm, const std::string& lang = "de");

 private:
  std::filesystem::path exe_, modell_;
  std::shared_ptr<logdatei::Logdatei> log_;
  std::shared_ptr<job_objekt::JobObjekt> job_;
  int threads_;
  std::function<void(std::shared_ptr<kind::Kind>)> bei_start_;
  std::function<std::shared_ptr<platform::Child>(const platform::ChildRequest&)> popen_;
  std::function<int()> port_fn_;
  std::shared_ptr<platform::Clock> uhr_;
  std::recursive_mutex sperre_;
  std::atomic<int> port_{0};
  std::atomic<std::shared_ptr<kind::Kind>> kind_;
};

}  // namespace quorvel::discord_bot::sprache
