#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The pins of every component the voice bot fetches (what, which revision,
// how large, how large unpacked, which variable replaces it), the module's
// limits, and where the bot program package comes from. No state, no writes.
namespace quorvel::discord_bot::komponenten {

inline constexpr std::int64_t MIB = 1048576;

inline constexpr std::string_view WHISPER_DATEI = "ggml-large-v3-turbo-q5_0.bin";
inline constexpr std::string_view WHISPER_REVISION = "5359861c739e955e79d9a303bcbc70fb988958b1";
inline constexpr std::int64_t WHISPER_BYTES = 574041195;
inline constexpr std::int64_t WHISPER_LAUFZEIT_MB = 60;
inline constexpr std::string_view PIPER_RELEASE = "2023.11.14-2";
inline constexpr std::int64_t PIPER_BYTES = 22477236;
inline constexpr std::int64_t PIPER_ENTPACKT_BYTES = 38846222;
inline constexpr std::string_view STIMME_NAME = "de_DE-thorsten-medium";
inline constexpr std::string_view STIMME_REVISION = "375a0fe641dea077c2a47b4e9a056d6da521eed3";
inline constexpr std::int64_t STIMME_ONNX_BYTES = 63201294;
inline constexpr std::int64_t STIMME_JSON_BYTES = 4819;
inline constexpr std::string_view LLM_DATEI = "Qwen3-4B-Instruct-2507-Q4_K_M.gguf";
inline constexpr std::string_view LLM_ANZEIGENAME = "Qwen3-4B-Instruct-2507";
inline constexpr std::int64_t LLM_BYTES = 2497281120;
inline constexpr std::string_view PAKET_VERSION = "0.3.0";
inline constexpr std::int64_t PAKET_BYTES = 40284325;
inline constexpr bool PAKET_FREIGEGEBEN = true;
inline constexpr std::int64_t PAKET_SCHAETZUNG_MB = 120;
inline constexpr std::int64_t PAKET_ENTPACKT_MB = 100;
inline constexpr std::int64_t PAKET_ENTPACKT_MAX = 1500 * MIB;
inline constexpr std::size_t PAKET_DATEIEN_MAX = 20000;
inline constexpr std::int64_t LLM_FREMD_MIN_BYTES = 2000000000;
inline constexpr std::int64_t LLM_FREMD_MAX_BYTES = 3200000000;
inline constexpr double SUCHE_MERKEN_S = 30.0;

// Digests of the pinned files. None is a pin whose value this build does not
// know yet: such a file is never requested (the download refuses it).
std::optional<std::string> WHISPER_SHA256();
std::optional<std::string> PIPER_SHA256();
std::optional<std::string> STIMME_ONNX_SHA256();
std::optional<std::string> STIMME_JSON_SHA256();
std::optional<std::string> PAKET_SHA256();

// Addresses: the hub's and code host's forms, the package on our own
// download server.
std::string WHISPER_URL();
std::string PIPER_URL();
std::string STIMME_ONNX_URL();
std::string STIMME_JSON_URL();
std::string PAKET_URL();

// Where a development build leaves the package archives.
std::filesystem::path QUELLBAUM_PAKETE();

// Whole mebibytes, counted upward.
std::int64_t mb(std::int64_t n_bytes);

// The path a variable names: blanks, then double quotes trimmed at both
// ends; none when nothing is left or developer parts may not act.
std::optional<std::filesystem::path> env_pfad(std::string_view name);
// The first word of a ".sha256" file when it has 64 characters, lower case.
std::optional<std::string> sha_datei(const std::filesystem::path& pfad);

struct Archiv {
  std::filesystem::path pfad;
  std::string sha;
};
// The newest source-tree archive that has a digest file; none outside a
// development run.
std::optional<Archiv> quellbaum_zip(const std::filesystem::path& ordner, bool entwicklung);
std::optional<Archiv> quellbaum_zip();

struct Quelle {
  std::string art;  // "ordner", "zip", "quellbaum", "url"
  std::string ziel;
  std::optional<std::string> sha;
};
std::optional<Quelle> paket_quelle(const std::filesystem::path& quellbaum, bool entwicklung);
std::optional<Quelle> paket_quelle();
bool verfuegbar();

}  // namespace quorvel::discord_bot::komponenten
