#pragma once

#include <functional>
#include <vector>

#include "dictation/audio/eingabegeraet.h"

// The cached input-device list for the interface: reading it never makes the
// caller's thread enumerate devices. A background reader "geraeteliste"
// refreshes it on demand; listeners learn on that thread when it changed.
namespace quorvel::audio {

inline constexpr double GERAETE_MAX_ALTER_S = 3.0;
inline constexpr double GERAETE_ERSTE_WARTE_S = 0.15;

bool geraete_auffrischen(bool erzwingen = false);
bool geraete_bereit();
std::vector<Eingabegeraet> geraete_zwischenspeicher();
// The list for a caller that must have it now, as list_input_devices would
// give it: waits (without limit) for a read under way, takes a fresh stored
// list, else enumerates on the caller's thread. Starts no reader and stores
// nothing; an enumeration's failure reaches the caller.
std::vector<Eingabegeraet> geraete_jetzt();

using GeraeteHoerer = std::function<void()>;
// Listeners are told apart by the id the caller picks (a function has no
// identity of its own here); adding an id twice keeps the first.
void geraete_hoerer_an(const void* id, GeraeteHoerer fn);
void geraete_hoerer_ab(const void* id);
void geraete_zwischenspeicher_leeren();

// Seams for tests: the enumeration the reader runs (list_input_devices by
// default) and the monotonic clock in seconds. Empty functions restore them.
void setze_geraete_leser(std::function<std::vector<Eingabegeraet>()> leser);
void setze_geraete_uhr(std::function<double()> uhr);
// Waits until every reader thread started so far has ended, listener calls
// included.
void geraete_leser_abwarten();

}  // namespace quorvel::audio
