#pragma once

#include "files/konverter/texte.h"

extern "C" {
#include <libavcodec/packet.h>
#include <libavutil/avutil.h>
}

#include <optional>

// The guards every media conversion shares: empty time-stamped packets kept
// from the decoders, the test whether a result came out clearly shorter than
// its source with its sentence, and the encoder thread count.
namespace quorvel::konverter::medien {

// An empty packet with a time stamp (Ogg Theora's "repeat the last
// picture") is refused by the decoders; the empty one without is the end.
inline bool leer_mit_zeit(const AVPacket& p) noexcept {
  return p.size == 0 && (p.pts != AV_NOPTS_VALUE || p.dts != AV_NOPTS_VALUE);
}

// Reads the next packet through `lies` (av_read_frame's contract), skipping
// empty packets with a time stamp; answers what `lies` answered last.
template <class Lies>
int ohne_leere(Lies&& lies, AVPacket* p) {
  while (true) {
    const int r = lies(p);
    if (r < 0 || !leer_mit_zeit(*p)) return r;
    av_packet_unref(p);
  }
}

// Clearly shorter: below 90 % of a known duration and more than 0.5 s
// short. Never for a piece (`laenge` set).
bool ist_zu_kurz(std::optional<double> dauer, double ist, std::optional<double> laenge) noexcept;
// "konv.h.kuerzer" with both lengths in whole seconds (halves to even).
texte::T hinweis_kuerzer(double dauer, double ist);

// Half the logical processors, at least 1; an unknown count (0) counts as 2.
int kerne(unsigned logische) noexcept;
int kerne() noexcept;

}  // namespace quorvel::konverter::medien
