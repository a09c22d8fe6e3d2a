#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "sessions/audio/sitzung_ton/leser.h"
#include "sessions/audio/sitzung_ton/mischer.h"
#include "sessions/sitzung/misch_ziel.h"

// The one pass that turns a stopped session's tracks into its saved files:
// the 48 kHz mix into every target and, alongside, the 16 kHz recognition
// tracks copied into the recognition file. Chunks may be computed on worker
// threads; they are written on the calling thread in order, so the files do
// not depend on the thread count.
namespace quorvel::sitzung {

inline constexpr int RATE = 48000;
inline constexpr int ERKENNUNG_RATE = 16000;
inline constexpr std::int64_t ZUG = 10 * RATE;
inline constexpr int FAEDEN_MAX = 4;

struct Zug {
  std::int64_t a = 0, b = 0, ea = 0, eb = 0;
  bool operator==(const Zug&) const = default;
};

// The chunks of a mix of `rahmen` frames beside recognition tracks of at
// most `lang` frames; the recognition ranges join without gap up to `lang`.
std::vector<Zug> zuege(std::int64_t rahmen, std::int64_t lang);

struct MischOptionen {
  std::function<void(double)> fortschritt;
  std::function<bool()> abbruch;
  int faeden = 1;
};

// Opens, finishes and discards nothing. A cancel raises
// sitzung_ton::SpeichernAbgebrochen before the next chunk is written; any
// error passes unchanged once no computation runs any more. `spuren_ziel`
// may be null only with no `spuren`.
void schreibe_mischung(sitzung_ton::Mischer& mischer, const std::vector<MischZiel*>& ziele,
                       const std::vector<sitzung_ton::Leser*>& spuren, MischZiel* spuren_ziel,
                       const MischOptionen& optionen = {});

}  // namespace quorvel::sitzung
