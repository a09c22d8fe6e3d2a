#pragma once

// Making a release folder: the redirect table from the pins files, the
// signed kill-switch notice, the update feed and the engine packages, all
// written atomically, so a running service never reads half a file. A pin
// that is still a placeholder is never written into the table. May include
// only the standard library.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quorvel::downloads {

class Freigabeschluessel;

struct Freigabeauftrag {
  std::filesystem::path ordner;      // the release folder, made when missing
  std::filesystem::path model_pins;  // assets/model_pins.json
  std::filesystem::path qwen_pins;   // assets/qwen_pins.json; empty: none
  std::string version;               // the release the notice calls safe
  std::int64_t jetzt = 0;            // Unix seconds: the notice's epoch and stamp
  std::vector<std::filesystem::path> engine_pakete;  // e.g. whisper-cpu.zip, copied into engines/
  std::optional<std::filesystem::path> update_paket;  // the full package the feed offers
};

struct Freigabebericht {
  std::vector<std::string> umgeleitet;  // paths answered with a redirect
  std::vector<std::string> ausgelassen;  // "<path>: <why>" for pins that are not real yet
};

// Raises std::runtime_error for unreadable pins, a bad hub address or a
// failed write; the folder keeps the files written before.
Freigabebericht freigabe_machen(const Freigabeauftrag& auftrag, const Freigabeschluessel& schluessel);

// Whether a pinned value is real: not empty and not a placeholder.
bool echter_wert(const std::string& wert);

}  // namespace quorvel::downloads
