#pragma once

#include "notes/sprachnotizen/dienst/umgebung.h"

#include <atomic>
#include <functional>
#include <optional>
#include <future>
#include <stdexcept>
#include <string>
#include <vector>

// A recogniser of the service tests: answers a fixed text, says what it is
// told about running, starting and files, and records stops and loads.
namespace quorvel::sprachnotizen::testdienst {

class ErkennerAttrappe final : public dienst::Erkenner {
 public:
  explicit ErkennerAttrappe(std::string name, std::vector<std::string>* spur = nullptr)
      : name_(std::move(name)), spur_(spur) {}
  erkennung::Erkennung transkribieren(std::span<const float>, const std::string&) override {
    if (vorher) vorher();
    if (erkennen_scheitert) throw erkennung::ErkennungFehler("Server antwortet nicht");
    return {name_, 0.9};
  }
  bool laeuft() const override { return laeuft_wert; }
  bool startet() const override { return startet_wert; }
  bool dateien_fehlen() const override { return fehlen_wert; }
  void laden() override {
    geladen.set_value();
    if (laden_scheitert) throw erkennung::ErkennungFehler("startet nicht");
  }
  void stoppen() override {
    ++gestoppt;
    if (spur_) spur_->push_back("stopp " + name_);
    if (stopp_scheitert) throw std::runtime_error("klemmt");
  }

  std::atomic<bool> laeuft_wert{true};
  std::atomic<bool> startet_wert{false};
  std::atomic<bool> fehlen_wert{false};
  std::atomic<bool> erkennen_scheitert{false};
  std::function<void()> vorher;  // runs first in each recognition
  std::optional<int> pid_wert;
  std::atomic<double> unbenutzt{0.0};
  double unbenutzt_s() const override { return unbenutzt; }
  std::optional<int> pid() const override { return pid_wert; }
  bool stopp_scheitert = false;
  std::atomic<int> gestoppt{0};
  bool laden_scheitert = false;
  std::promise<void> geladen;

 private:
  std::string name_;
  std::vector<std::string>* spur_;
};

}  // namespace quorvel::sprachnotizen::testdienst
