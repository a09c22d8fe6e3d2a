#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "dictation/triggers/zwischenablage/lesen.h"

// A read interface that answers from a table and counts what was asked, for
// the walks whose order of questions matters.
namespace quorvel::zwischenablage::testing {

struct FakeFormat {
  std::uint32_t fmt;
  std::optional<std::size_t> groesse;
  bool lesbar = true;
};

class FakeAblage : public LeseSchnittstelle {
 public:
  explicit FakeAblage(std::vector<FakeFormat> formate) : formate_(std::move(formate)) {}

  bool oeffnen() override { return ++geoeffnet, frei; }
  void schliessen() override { ++geschlossen; }
  std::vector<std::uint32_t> formate() override {
    if (liste_wirft) throw std::runtime_error("liste kaputt");
    std::vector<std::uint32_t> out;
    for (const auto& f : formate_) out.push_back(f.fmt);
    return out;
  }
  std::string name(std::uint32_t fmt) override {
    gefragt_name.push_back(fmt);
    return fmt >= 0xC000 ? "Eigen " + std::to_string(fmt) : "";
  }
  std::optional<std::size_t> groesse(std::uint32_t fmt) override {
    gefragt_groesse.push_back(fmt);
    return finde(fmt).groesse;
  }
  std::optional<Bytes> inhalt(std::uint32_t fmt) override {
    gefragt_inhalt.push_back(fmt);
    const auto& f = finde(fmt);
    if (!f.lesbar || !f.groesse) return std::nullopt;
    return Bytes(*f.groesse, static_cast<std::uint8_t>(fmt));
  }

  bool frei = true;
  bool liste_wirft = false;
  int geoeffnet = 0;
  int geschlossen = 0;
  std::vector<std::uint32_t> gefragt_name, gefragt_groesse, gefragt_inhalt;

 private:
  const FakeFormat& finde(std::uint32_t fmt) const {
    for (const auto& f : formate_) {
      if (f.fmt == fmt) return f;
    }
    throw std::out_of_range("format");
  }
  std::vector<FakeFormat> formate_;
};

}  // namespace quorvel::zwischenablage::testing
