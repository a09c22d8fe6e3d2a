#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/einstellungen.h"
#include "dictation/guards/einmessung_live.h"

// The two companions of a calibration: the stream the measuring core reads,
// which keeps the peak of its latest block for the card's level picture and
// ends the run at the first block after it was given up; and a staged copy
// of the one per-microphone settings key, into which the core's storing
// functions write, so that the bridge enters the result through its one
// settings writer.
namespace quorvel::fenster {

class EinmessStrom final : public einmessung::LeseStrom {
 public:
  EinmessStrom(std::unique_ptr<einmessung::LeseStrom> strom, std::function<bool()> abbruch);
  void start() override;
  // Fails with "Einmessung abgebrochen" once the run was given up.
  std::vector<float> read(int frames) override;
  void stop() override;
  void close() override;
  // Largest absolute sample of the block read last; 0.0 before the first.
  double spitze() const { return spitze_.load(); }

 private:
  std::unique_ptr<einmessung::LeseStrom> strom_;
  std::function<bool()> abbruch_;
  std::atomic<double> spitze_{0.0};
};

class EinmessAblage final : public config::Einstellungen {
 public:
  // A copy of `bestand` (an empty object for none or an empty value).
  EinmessAblage(std::string schluessel, const nlohmann::ordered_json& bestand);
  // The staged value for the own key, else `vorgabe`.
  nlohmann::ordered_json get(const std::string& key, const nlohmann::ordered_json& vorgabe) const override;
  // Writes to another key are dropped.
  void set(const std::string& key, const nlohmann::ordered_json& value) override;
  // Staged only: nothing reaches the disk from here.
  std::error_code save() override { return {}; }
  const std::string& schluessel() const { return schluessel_; }
  const nlohmann::ordered_json& wert() const { return wert_; }

 private:
  std::string schluessel_;
  nlohmann::ordered_json wert_;
};

}  // namespace quorvel::fenster
