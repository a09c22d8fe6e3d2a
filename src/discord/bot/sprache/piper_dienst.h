#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "discord/bot/laufteile.h"

// The bot's voice: one Piper program kept running (loading its voice costs
// about a second, each further sentence a fraction of that). A text goes in
// as one JSON line; Piper writes a WAV into the service's own folder and
// names it on its output; the service reads and deletes it.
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

inline constexpr double PIPER_ZEIT = 25.0;
inline constexpr std::string_view PIPER_AUFWAERMEN = "Hallo.";

// {"text": "..."} in pure ASCII: no raw line break can split the request,
// whatever the text holds.
std::string piper_zeile(std::string_view text);

struct PiperOptionen {
  // Creates the child process in place of the system (kind::Optionen).
  std::function<std::shared_ptr<platform::Child>(const platform::ChildRequest&)> popen;
  std::function<void(std::shared_ptr<kind::Kind>)> bei_start;
  // The answer wait's clock; none: the machine's.
  std::shared_ptr<platform::Clock> uhr;
};

class PiperDienst : public laufteile::Sprachdienst {
 public:
  PiperDienst(std::filesystem::path exe, std::filesystem::path onnx, std::filesystem::path ausgabe,
              std::shared_ptr<logdatei::Logdatei> log, std::shared_ptr<job_objekt::JobObjekt> job,
              PiperOptionen optionen = {});
  ~PiperDienst() override;

  // Starts the program and speaks the warm-up sentence; a running one is
  // left alone. The cancel flag is not looked at: the start is short.
  void starten(const core::CancelEvent& abbruch) override;
  void starten();
  void stoppen() noexcept override;
  bool geladen() const;
  // The whole WAV as Piper wrote it; a stopped or dead program is started
  // first. Failures are fassade::BackendFehler 503.
  std::string sprechen(std::string_view text);
  // What Piper printed: a WAV path directly in our folder is queued.
  void zeile(const std::string& z);

 private:
  void starten_ohne_sperre();
  void beenden_ohne_sperre() noexcept;
  std::string synth(std::string_view text);

  std::filesystem::path exe_, onnx_, ausgabe_;
  std::shared_ptr<logdatei::Logdatei> log_;
  std::shared_ptr<job_objekt::JobObjekt> job_;
  std::function<void(std::shared_ptr<kind::Kind>)> bei_start_;
  std::function<std::shared_ptr<platform::Child>(const platform::ChildRequest&)> popen_;
  std::shared_ptr<platform::Clock> uhr_;
  std::mutex sperre_;
  std::atomic<std::shared_ptr<kind::Kind>> kind_;
  // The paths Piper named that nobody has read yet; the child's reader
  // holds it too, so it may outlive us by a moment.
  struct Warteschlange;
  std::shared_ptr<Warteschlange> pfade_;
};

}  // namespace quorvel::discord_bot::sprache
