#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "sessions/sitzung_bibliothek/bibliothek.h"

namespace quorvel::bench {

// `anzahl` recorded sessions under `basis` (s0, s1, ...), each with its
// header and a stand-in sound file; with `titel`, session i is named
// "Runde i".
inline void aufnahmen_anlegen(const std::filesystem::path& basis, int anzahl, bool titel = false) {
  for (int i = 0; i < anzahl; ++i) {
    const std::filesystem::path o = basis / ("s" + std::to_string(i));
    std::filesystem::create_directories(o);
    const std::filesystem::path wav = o / "ton.wav";
    std::ofstream(wav) << "RIFF";
    const std::string name = titel ? R"("titel": "Runde )" + std::to_string(i) + R"(", )" : std::string();
    std::ofstream(o / sitzung_bibliothek::META)
        << R"({"zustand": "aufgenommen", "datei": ")" + wav.string() +
               R"(", "begonnen": "2026-01-02T10:00:00+01:00", "dauer_s": 61.5, "quelle": "beides", )" + name +
               R"("marken": [1.0, 2.5]})";
  }
}

}  // namespace quorvel::bench
