#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <optional>
#include <span>
#include <string>

#include "core/http_client.h"
#include "dictation/engines/recogniser.h"

// The pure steps around one server request: trimming silence (keeping the
// front offset so segment times return to the caller's axis), choosing the
// encoder window, reading the answer, and the suspicion of a decoder loop.
namespace quorvel::whispercpp {

inline constexpr double TRIM_MIN_S = 1.0;
inline constexpr int TRIM_FRAME_MS = 30;
inline constexpr double TRIM_REL = 0.06;
inline constexpr int TRIM_POLSTER_MS = 200;

inline constexpr const char* CONFIG_SCHALTER = "audio_ctx_turbo";
inline constexpr int AUDIO_CTX_JE_SEKUNDE = 50;
inline constexpr int AUDIO_CTX_VOLL = 1500;
inline constexpr int AUDIO_CTX_POLSTER = 50;
inline constexpr int AUDIO_CTX_MIN = 500;
inline constexpr double AUDIO_CTX_MAX_STUECK_S = 30.0;

inline constexpr double WOERTER_JE_SEKUNDE = 2.3;
inline constexpr double WORT_FAKTOR = 1.8;
inline constexpr int WORT_MINDEST = 20;
inline constexpr double ZEIT_SOCKEL_S = 8.0;

struct Gekappt {
  std::span<const float> stueck;  // a view into the caller's array
  std::size_t versatz = 0;        // samples cut at the front
};

// Leading and trailing silence cut off; short, silent or unmeasurable audio
// comes back unchanged with offset 0. Never empties a piece.
Gekappt stille_kappen_versatz(std::span<const float> audio, int sr = 16000) noexcept;

// The encoder window for a piece of that length; 0 means no field is sent.
int audio_ctx_fuer(double dauer_s) noexcept;
// The window of one request: an explicit wish (capped, 0 or less sends
// nothing), else the length rule when the speed-up is on.
int audio_ctx(double dauer_s, std::optional<double> wunsch, bool turbo) noexcept;

// A language code ("de", "yue") from the answer's value, or the code of a
// language name the server wrote out ("german"); "" for anything else.
std::string sprachkuerzel(const nlohmann::json& wert);

// The answer's segments on the caller's axis, or absent when any segment
// lacks a usable time (or there are none in the answer at all).
recogniser::Segmente segmente_aus(const nlohmann::json& j, double versatz_s);

// Raised for an answer whose status was below 400 but which reports an
// `error`: a failure, so the caller keeps the audio.
class Serverfehler : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// (text, detected language, segments). A body that cannot be read as the
// server's JSON becomes the text itself. Throws only Serverfehler.
recogniser::Ergebnis auswerten(const http::Antwort& r, const std::string& lang, double versatz_s);

// "" when the result looks normal, else the reason for the log.
std::string schleifenverdacht(const std::optional<std::string>& text, double dauer_s,
                              std::optional<double> rechenzeit_s = std::nullopt);

}  // namespace quorvel::whispercpp
