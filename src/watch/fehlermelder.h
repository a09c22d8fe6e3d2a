#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// The error reporter's queue side: places of the program's own code, and
// report identifiers queued in `fehler_ausstehend.json` for the sending side,
// which sends nothing without the user's diagnostic consent. An identifier
// carries codes and places only, never a path or a message text.
namespace quorvel::fehlermelder {

// The place of one stack frame of the program's own code,
// "<module stem>.<function>:<line>"; the empty text for any other frame.
std::string stelle(std::string_view datei, std::string_view funktion, int zeile);

// Queues `kennung` (counting one that is queued already) and wakes the
// writer; refuses an identifier that breaks the server's form rule with a
// warning. Returns at once; true when queued. Never raises.
bool melden(std::string_view kennung, const std::map<std::string, double>& zahlen = {}) noexcept;

// Where the queue lives: `appdata`/fehler_ausstehend.json, read on set-up.
// Without it nothing is queued.
bool einrichten(const std::filesystem::path& appdata) noexcept;
// Writes the queue, stops the writer and forgets the folder (quit sequence).
void beenden() noexcept;

struct Ausstehend {
  std::string kennung;
  std::int64_t anzahl = 1;
  std::map<std::string, double> zahlen;
};
std::vector<Ausstehend> ausstehend();

// The folder that counts as the program's own code (default: the source tree
// the program was built from).
void set_eigener_ordner(std::string ordner);

}  // namespace quorvel::fehlermelder
