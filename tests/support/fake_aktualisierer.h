#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "update/aktualisierer.h"

namespace quorvel::testing {

// An update client that offers `angeboten`, answers every feed check with
// `lage` and records what the program asks of it. Workers call it while the
// test reads, so the lists are kept under `m`.
class AufzeichnenderUpdater : public update::Aktualisierer {
 public:
  std::string available_version() const override {
    std::lock_guard l(m);
    return angeboten;
  }
  void check_async(BeiAngebot on_update, BeiLage on_lage) override {
    {
      std::lock_guard l(m);
      ++pruefungen;
    }
    on_lage(lage, "");
    on_update(lage == "verfuegbar" ? available_version() : "");
  }
  std::int64_t laden_fehler() const override { return fehlerzeit; }
  void setze_signierten_hash(const std::string& ziel, const std::string& sha) override {
    std::lock_guard l(m);
    hashes.emplace_back(ziel, sha);
  }
  void setze_gestoppt(const std::string& ziel) override {
    std::lock_guard l(m);
    gestoppt.push_back(ziel);
  }
  bool paket_bereit() override {
    if (paket_wirft) throw std::runtime_error("kaputt");
    return paket;
  }
  void download_quiet() override { ++downloads; }
  int zahl_pruefungen() const {
    std::lock_guard l(m);
    return pruefungen;
  }

  mutable std::mutex m;
  std::string angeboten;
  std::string lage = "verfuegbar";
  int pruefungen = 0;
  std::int64_t fehlerzeit = 0;
  bool paket = false, paket_wirft = false;
  std::vector<std::pair<std::string, std::string>> hashes;
  std::vector<std::string> gestoppt;
  std::atomic<int> downloads{0};
};

}  // namespace quorvel::testing
