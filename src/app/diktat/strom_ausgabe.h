#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "dictation/injection/injector/text_injector.h"
#include "platform/win32_types.h"

namespace quorvel::fenster {
class Balken;
}  // namespace quorvel::fenster

// Where the portions of a streamed dictation go: typed into the window as
// they come, or gathered and delivered once at the end on the user's chosen
// output way. The run reads the same verdict from either once `end` ran.
namespace quorvel::diktat {

class Stromausgabe {
 public:
  virtual ~Stromausgabe() = default;
  // False: refused, offer nothing more.
  virtual bool append(std::string_view text) = 0;
  // Called exactly once.
  virtual void end() = 0;
  // The output owner changed: nothing of this dictation may go out.
  virtual void verwerfen() = 0;
  virtual injector::TextInjector& inj() = 0;

  bool aborted = false;
  bool blocked = false;
  std::string grund;
  std::string meldung;
  // The text that reached the window, for an output that delivers once.
  std::optional<std::string> zugestellt_text;
};

// Every portion typed at once into the target window.
class Fensterstrom final : public Stromausgabe {
 public:
  explicit Fensterstrom(injector::StreamInject strom) : strom_(std::move(strom)) {}
  bool append(std::string_view text) override;
  void end() override;
  void verwerfen() override;
  injector::TextInjector& inj() override { return strom_.inj; }

 private:
  void uebernehmen();
  injector::StreamInject strom_;
};

// Gathers the portions and delivers them in one go through the injector's
// whole output way, with its fallbacks, balance and password protection.
// The portions are in the dictation's partial store already, so gathering
// loses nothing when the process dies meanwhile.
class SammelAusgabe final : public Stromausgabe {
 public:
  SammelAusgabe(injector::TextInjector& injector, std::optional<platform::Hwnd> ziel_hwnd = std::nullopt,
                std::shared_ptr<fenster::Balken> balken = nullptr,
                std::function<void(const std::string&)> pill_phase = {});
  // Never refuses.
  bool append(std::string_view text) override;
  // How far recognition is; a display never takes the dictation down.
  void melde(int fertig, int gesamt) noexcept;
  void end() override;
  void verwerfen() override;
  injector::TextInjector& inj() override { return inj_; }

 private:
  injector::TextInjector& inj_;
  std::optional<platform::Hwnd> ziel_hwnd_;
  std::shared_ptr<fenster::Balken> balken_;
  std::function<void(const std::string&)> pill_phase_;
  std::vector<std::string> teile_;
};

// A capture run's output: it refuses to insert anything.
class CaptureOutput final : public Stromausgabe {
 public:
  explicit CaptureOutput(injector::TextInjector& injector) : inj_(injector) { zugestellt_text = ""; }
  bool append(std::string_view) override { throw std::runtime_error("capture_must_not_insert"); }
  void end() override {}
  void verwerfen() override { aborted = true; }
  injector::TextInjector& inj() override { return inj_; }

 private:
  injector::TextInjector& inj_;
};

}  // namespace quorvel::diktat
