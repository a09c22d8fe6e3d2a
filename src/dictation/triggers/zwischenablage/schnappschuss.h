#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dictation/triggers/zwischenablage/lesen.h"
#include "dictation/triggers/zwischenablage/rueckgabe.h"

// The lossless half of the clipboard: may it be saved (all or nothing), a
// saved copy in Windows' order, and putting a complete copy back. An
// incomplete snapshot is never restored: writing it back would erase what it
// did not hold, and the clipboard would look intact.
namespace quorvel::zwischenablage {

inline constexpr std::size_t GRENZE_FORMATE = 64;
inline constexpr std::uint64_t GRENZE_JE_FORMAT = 16777216;  // 16 MiB, still allowed
inline constexpr std::uint64_t GRENZE_GESAMT = 50331648;     // 48 MiB, still allowed

// The formats Windows computes again from a source on the clipboard.
const std::vector<std::uint32_t>& berechnet_aus(std::uint32_t fmt);

struct Urteil {
  bool ja = false;
  std::string grund;
  std::vector<std::uint32_t> formate;
  std::vector<std::uint32_t> berechnet;
  std::uint64_t bytes_gesamt = 0;

  explicit operator bool() const { return ja; }
  std::string text() const;
};

struct Schnappschuss {
  std::vector<Eintrag> eintraege;
  std::vector<std::uint32_t> formate;
  std::vector<std::uint32_t> berechnet;
  bool vollstaendig = true;
  std::string grund;

  explicit operator bool() const { return vollstaendig; }
  bool leer() const { return formate.empty(); }
  std::uint64_t bytes_gesamt() const;
  std::string text() const;
};

bool _ist_privat(std::uint32_t fmt);
// The walk over an already opened clipboard; stops at the first refusal.
// Exceptions of the interface pass through.
std::pair<Urteil, std::vector<Eintrag>> _durchgehen(LeseSchnittstelle& api, bool mit_daten);

Urteil sicherbar(LeseSchnittstelle* api = nullptr);
Schnappschuss schnappschuss(LeseSchnittstelle* api = nullptr);
bool zuruecklegen(const std::optional<Schnappschuss>& schnapp, SchreibSchnittstelle* api = nullptr);
// The same without a copy, for a snapshot a hand-back keeps.
bool zuruecklegen(const Schnappschuss& schnapp, SchreibSchnittstelle* api = nullptr);

}  // namespace quorvel::zwischenablage
