#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "dictation/triggers/zwischenablage/lesen.h"

// May the clipboard be overwritten? Only when it holds nothing but text (or
// nothing): text comes back whole by writing the Unicode text again. Whoever
// cannot look overwrites nothing. Reads the format list only.
namespace quorvel::zwischenablage {

inline constexpr std::array<std::uint32_t, 4> TEXTFAMILIE = {CF_UNICODETEXT, CF_TEXT, CF_OEMTEXT,
                                                             CF_LOCALE};

struct Befund {
  std::vector<std::uint32_t> formate;
  bool nur_text = true;
  bool lesbar = true;
  std::string grund;

  bool leer() const { return formate.empty(); }
  std::string text() const;
};

Befund pruefen();
// True means: do not write here.
bool hat_nichttext();

}  // namespace quorvel::zwischenablage
