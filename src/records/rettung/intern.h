#pragma once

#include <nlohmann/json.hpp>

#include <mutex>
#include <optional>
#include <string>

#include "core/wav.h"
#include "records/rettung/rettung.h"

// What the parts of the rescue store share among themselves.
namespace quorvel::rettung::intern {

using Json = nlohmann::ordered_json;

// The store's one lock (held for every write into the rescue folder and for
// the whole limit pass); not re-entrant.
std::mutex& SPERRE();

// Wall-clock seconds since the epoch, of the clock local_time reads.
double jetzt();

// `pfad` resolved strictly (it must exist, links followed) when it lies
// directly in the resolved rescue folder; none otherwise or on any error.
std::optional<fs::path> im_ordner(const fs::path& pfad) noexcept;

// Whether the name ends in ".wav" or ".qva".
bool ist_aufnahme_name(const fs::path& pfad);
bool ist_archiv(const fs::path& pfad);

// Items at the top of `ordner` whose name ends in `endung`, by name; hidden
// names (a leading dot) are no match, as with the shell's patterns.
std::vector<fs::path> passende(const fs::path& ordner, std::string_view endung);

// The side file of `pfad` as an object (empty when missing or no object).
Json lies_neben(const fs::path& pfad) noexcept;
// Writes it durably through "<side file>.<pid>.<tid>.teil"; raises the
// file-system error of a failed write.
void schreibe_neben(const fs::path& pfad, const Json& daten);

// A side file's value as text: strings as they are, absent and empty as "".
std::string als_text(const Json& daten, const char* key);

// The fields of a WAV header that the store looks at.
using WavKopf = wav::Kopf;
// Reads the header of the WAV at `pfad`; raises WavFehler for a file that is
// no PCM WAV and the system error of a failed read.
WavKopf wav_kopf(const fs::path& pfad);

// True only for a mono 16-bit WAV with frames whose last frame can be read;
// reads nothing but the header and that frame. Never raises.
bool wav_vollstaendig(const fs::path& pfad) noexcept;

// The frames of a WAV described by `kopf` as 16-bit samples over 32768.
std::vector<float> wav_samples(const fs::path& pfad, const WavKopf& kopf);

}  // namespace quorvel::rettung::intern
