#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/text/utf8_text.h"

// One input device of the device list, and the error for a stream that
// PortAudio opened on another microphone than the chosen one.
namespace quorvel::audio {

struct Eingabegeraet {
  int index = 0;
  std::string name;      // readable form of PortAudio's name
  int default_sr = 0;
  std::string hostapi;
  std::string anzeige;   // name, an MME name cut by MME completed from the list

  bool operator==(const Eingabegeraet&) const = default;
};

// A fresh copy the caller may change freely (none gives an empty list).
std::vector<Eingabegeraet> _ger_kopie(const std::optional<std::vector<Eingabegeraet>>& liste);

// Sets `anzeige` of every entry; `name` is never changed.
void _volle_anzeigenamen(std::vector<Eingabegeraet>& liste);

using text::zitiert;

// A type of its own: after it, falling back to the default device would be
// exactly the silent change of microphone that must not happen.
class FalschesGeraet : public std::runtime_error {
 public:
  FalschesGeraet(const std::optional<std::string>& erwartet,
                 const std::optional<std::string>& bekommen);
  std::string erwartet;
  std::string bekommen;
};

}  // namespace quorvel::audio
