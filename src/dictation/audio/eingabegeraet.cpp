#include "dictation/audio/eingabegeraet.h"

#include "dictation/audio/geraetenamen.h"

namespace quorvel::audio {

std::vector<Eingabegeraet> _ger_kopie(const std::optional<std::vector<Eingabegeraet>>& liste) {
  return liste ? *liste : std::vector<Eingabegeraet>{};
}

void _volle_anzeigenamen(std::vector<Eingabegeraet>& liste) {
  for (auto& g : liste) g.anzeige = g.name;
  for (auto& g : liste) {
    // Length in characters, not bytes: MME cuts at 31 characters.
    const auto zeichen = [](const std::string& s) {
      std::size_t n = 0;
      for (unsigned char c : s) n += (c & 0xC0) != 0x80 ? 1 : 0;
      return n;
    };
    if (g.hostapi != "MME" || zeichen(g.name) < static_cast<std::size_t>(MME_SCHNITT - 1)) continue;
    for (const auto& lang : liste) {
      if (lang.name.size() > g.name.size() && lang.name.compare(0, g.name.size(), g.name) == 0) {
        g.anzeige = lang.name;
        break;
      }
    }
  }
}

namespace {
std::string nachricht(const std::string& erwartet, const std::string& bekommen) {
  return "Aufnahme sollte auf " + zitiert(erwartet) + " laufen, PortAudio oeffnete aber " +
         zitiert(bekommen);
}
}  // namespace

FalschesGeraet::FalschesGeraet(const std::optional<std::string>& erwartet_,
                               const std::optional<std::string>& bekommen_)
    : std::runtime_error(nachricht(erwartet_.value_or(""), bekommen_.value_or(""))),
      erwartet(erwartet_.value_or("")),
      bekommen(bekommen_.value_or("")) {}

}  // namespace quorvel::audio
