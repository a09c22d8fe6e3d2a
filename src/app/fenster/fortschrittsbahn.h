#pragma once

#include <functional>

// The one way from a dictation to the pill's progress bar, with the user's
// switch in front of it.
namespace quorvel::config {
class Config;
}

namespace quorvel::controller {
class Controller;
}  // namespace quorvel::controller

namespace quorvel::fenster {

// Whether the user wants the bar (setting "ladebalken_aktiv"); off for a
// missing key, no settings or any failure.
bool ladebalken_an(const config::Config* cfg) noexcept;

class Fortschrittsbahn {
 public:
  using Sender = std::function<void(int fertig, int gesamt)>;
  // Sends through the controller's `sig_fortschritt`.
  explicit Fortschrittsbahn(controller::Controller& ctrl);
  Fortschrittsbahn(Sender sender, const config::Config* cfg) : sender_(std::move(sender)), config_(cfg) {}

  // Whether there is anyone to report to; the switch is asked per report,
  // since the user may flip it in the middle of a dictation.
  explicit operator bool() const { return static_cast<bool>(sender_); }
  bool an() const { return ladebalken_an(config_); }
  // True when the report went out. With the switch off a standing bar is
  // removed with one (0, 0) and nothing else is sent.
  bool operator()(double fertig, double gesamt);

 private:
  Sender sender_;
  const config::Config* config_;
  bool steht_ = false;
};

}  // namespace quorvel::fenster
