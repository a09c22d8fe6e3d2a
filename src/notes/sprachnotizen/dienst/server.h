#pragma once

#include "notes/sprachnotizen/dienst/umgebung.h"
#include "notes/sprachnotizen/erkennung/whisper_server.h"

#include <algorithm>
#include <chrono>
#include <memory>

namespace quorvel::sprachnotizen::dienst {

// One of the service's own whisper.cpp servers as the service sees a
// recogniser; started by its first recognition or by laden.
class ServerErkenner final : public Erkenner {
 public:
  explicit ServerErkenner(std::unique_ptr<erkennung::WhisperServer> s) : s_(std::move(s)) {}
  erkennung::Erkennung transkribieren(std::span<const float> audio, const std::string& sprache) override {
    return s_->transkribieren(audio, sprache);
  }
  bool laeuft() const override { return s_->laeuft(); }
  bool startet() const override { return s_->startet(); }
  bool dateien_fehlen() const override { return s_->dateien_fehlen().has_value(); }
  void laden() override { s_->aufwaermen(); }
  void stoppen() override { s_->stoppen(); }
  std::optional<int> pid() const override { return s_->pid(); }
  double unbenutzt_s() const override {
    const double jetzt =
        std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    return std::max(0.0, jetzt - s_->genutzt());
  }

 private:
  std::unique_ptr<erkennung::WhisperServer> s_;
};

}  // namespace quorvel::sprachnotizen::dienst
