#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "files/sprecher/cloud/cloud.h"
#include "files/sprecher/trennung/trennung.h"

namespace quorvel::core {
class CancelEvent;
}

// The cloud run of speaker separation: a reduced MP3 copy of the audio goes
// to OpenAI's transcription interface with the user's own key, and the
// answer comes back as a separation result and sentences with speakers.
// Only with consent, asked before anything is encoded and again right
// before sending. The key is read into one header, never stored or logged.
namespace quorvel::sprecher::cloud {

inline constexpr std::string_view MODELL = "gpt-4o-transcribe-diarize";
inline constexpr std::string_view STANDARD_HOST = "api.openai.com";
inline constexpr std::string_view PFAD = "/v1/audio/transcriptions";
inline constexpr std::size_t MAX_BYTES = 26214400;
inline constexpr int BITRATE = 32000;
inline constexpr std::size_t MIN_SAMPLES = 4800;
inline constexpr double ZEITLIMIT_S = 600.0;
inline constexpr std::size_t ANTWORT_MAX = 8388608;
inline constexpr int MAX_KENNUNGEN = 99;

using Kopf = std::vector<std::pair<std::string, std::string>>;
struct Gesendet {
  long status = 0;
  std::string body;
};
// The transport: headers, body, the wait bound and a test that ends a
// transfer in progress once true. What it raises as SprecherFehler passes
// unchanged; anything else counts as a network failure.
using Senden =
    std::function<Gesendet(const Kopf& kopf, const std::string& koerper, double zeitlimit, std::function<bool()> halt)>;
using Schluessel = std::function<std::optional<std::string>()>;
using Fortschritt = std::function<void(double anteil, std::string_view phase)>;

struct TrennOptionen {
  std::optional<int> anzahl;  // the service takes no count: ignored
  std::optional<std::string> sprache;
  const core::CancelEvent* abbrechen = nullptr;
  Fortschritt fortschritt;
};

class CloudSprecher {
 public:
  // An empty `senden` means HTTPS to the OpenAI host. `max_bytes` bounds
  // the MP3 that is sent.
  CloudSprecher(Schluessel schluessel, std::shared_ptr<const Zustimmung> zustimmung, Senden senden = {},
                std::size_t max_bytes = MAX_BYTES);

  // (ready, code): consent first, then the key; uploads nothing.
  std::pair<bool, std::string> bereit() const;
  // Raises fehler::SprecherFehler.
  std::pair<trennung::Ergebnis, nlohmann::ordered_json> trenne(std::span<const float> audio,
                                                               const TrennOptionen& o = {}) const;

 private:
  std::optional<std::string> schluessel() const;

  Schluessel schluessel_;
  std::shared_ptr<const Zustimmung> zustimmung_;
  Senden senden_;
  std::size_t max_bytes_;
};

// The samples (16 kHz mono) as a whole MP3 file at 32 kbit/s, made in memory.
std::string _mp3(std::span<const float> samples);
// The multipart body of the text parts in order and the file part, with its
// content type.
std::pair<std::string, std::string> _multipart(const std::vector<std::pair<std::string, std::string>>& felder,
                                               std::string_view datei, std::string_view dateiname);

// Where the HTTPS transport goes; the defaults are OpenAI's endpoint with
// the system's trusted roots.
struct HttpsZiel {
  std::string host = std::string(STANDARD_HOST);
  int port = 443;
  std::optional<std::filesystem::path> ca_datei;
};
// Verifies the server against the trusted roots and its host name. A body
// beyond ANTWORT_MAX is read on and dropped, so its evaluation fails.
Gesendet _https_senden(const HttpsZiel& ziel, const Kopf& kopf, const std::string& koerper, double zeitlimit,
                       const std::function<bool()>& halt);
Senden https_transport(HttpsZiel ziel = {});

void _sicher(const Fortschritt& fortschritt, double anteil, std::string_view phase) noexcept;
// Raises SprecherFehler("cloud_antwort", "json") for an unusable body.
std::pair<trennung::Ergebnis, nlohmann::ordered_json> auswerten(std::string_view antwort, double dauer_s);

}  // namespace quorvel::sprecher::cloud
