#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// The one form of voice-note audio (16 kHz mono float samples) and its WAV
// files. Qt-free; may include core only.
namespace quorvel::sprachnotizen::wav {

inline constexpr int ABTASTRATE = 16000;
inline constexpr double ZIEL_RMS = 0.125;
inline constexpr double MAX_FAKTOR = 16.0;
inline constexpr double RUHE_RMS = 0.0005;

// Note audio: contiguous 32-bit float samples, one channel, ABTASTRATE.
using Audio = std::vector<float>;

// Data that cannot be used as audio (a broken WAV file, an impossible rate).
class WertFehler : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Any sample sequence in note form, each value rounded to the nearest float.
Audio als_audio(std::span<const float> werte);
Audio als_audio(std::span<const double> werte);
Audio als_audio(double wert);

// The gain angleichen would apply: the loudest 20 ms frame raised towards
// ZIEL_RMS, never below 1, never above MAX_FAKTOR; 1 for silence or non-finite audio.
double faktor(std::span<const float> audio);
// A raised, soft-limited copy of the same length; never quieter.
Audio angleichen(std::span<const float> audio);

double dauer_s(std::span<const float> audio);

// The 44-byte header of a 16-bit mono WAV holding `datenbytes` sample bytes.
std::string wav_kopf(std::uint32_t datenbytes, std::uint32_t rate = ABTASTRATE);
// Appends the samples as 16-bit PCM: NaN is silence, values are clipped to
// [-1, 1] and scaled by 32767 with halves to even, so -32768 never occurs.
void pcm_anfuegen(std::string& ziel, std::span<const float> audio);

// The canonical 44-byte 16-bit mono WAV; `rate` is truncated and must stay
// above 0 (WertFehler otherwise).
std::string wav_bytes(std::span<const float> audio, double rate = ABTASTRATE);

// Publishes the WAV under `pfad` without ever replacing what stands there:
// an existing target raises std::system_error with errc::file_exists and is
// left byte for byte; other failures are the system's error. The part file
// is never left behind.
void schreibe_wav(const std::filesystem::path& pfad, std::span<const float> audio, double rate = ABTASTRATE);

// Integer PCM of 8, 16, 24 or 32 bits, any rate and channel count, as note
// audio; a broken file raises WertFehler "kein gültiges WAV (...)".
Audio wav_aus_bytes(std::string_view daten);
// A read failure raises std::system_error; broken content as wav_aus_bytes.
Audio lies_wav(const std::filesystem::path& pfad);

}  // namespace quorvel::sprachnotizen::wav
