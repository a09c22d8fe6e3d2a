#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// The pointer beside the desktop picture: its last shape, shared unchanged
// from one report to the next until a new shape arrives, so a consumer
// redoes its conversion only when the shape object changes.
namespace quorvel::platform::x11 {
struct ZeigerBild;
}

namespace quorvel::bild_aufnahme_daza {

inline constexpr int ZEIGER_EINFARBIG = 1;
inline constexpr int ZEIGER_FARBE = 2;
inline constexpr int ZEIGER_MASKE = 4;

struct ZeigerFormDaten {
  int typ = 0;
  int breite = 0;
  int hoehe = 0;  // rows of `roh`; twice the visible height for monochrome
  int schritt = 0;
  std::vector<std::uint8_t> roh;
};

// Compared by the object, never by content: identity is the point.
using ZeigerForm = std::shared_ptr<const ZeigerFormDaten>;

struct Zeiger {
  bool sichtbar = false;
  int x = 0;  // the shape's top-left pixel in the monitor's picture
  int y = 0;
  ZeigerForm form;
};

// The pointer members of a frame's report.
struct ZeigerMeldung {
  std::int64_t letzte_bewegung = 0;  // 0: the members carry nothing
  bool sichtbar = false;
  int x = 0;
  int y = 0;
  std::uint32_t form_groesse = 0;  // non-zero: a new shape waits
};

// Asks for the waiting shape into a buffer of exactly that size; a negative
// answer keeps the previous shape.
using FormHolen = std::function<std::int32_t(std::vector<std::uint8_t>& puffer, ZeigerFormDaten& info)>;

// The next pointer state; the old one unchanged when the report carries no
// pointer update.
Zeiger zeiger_lesen(const Zeiger& alt, const ZeigerMeldung& meldung, const FormHolen& form_holen);

// The X11 pointer in the same terms, relative to the monitor at (links,
// oben): a colour shape, kept as the same object while the server's shape
// serial stays.
class X11Zeiger {
 public:
  Zeiger aus(const platform::x11::ZeigerBild& bild, int links, int oben);

 private:
  unsigned long serial_ = 0;
  ZeigerForm form_;
};

}  // namespace quorvel::bild_aufnahme_daza
