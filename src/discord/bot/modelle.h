#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The voice bot's language models: the three pinned download tiers with the
// recommendation for this PC, and the GGUF models other programs (Ollama,
// LM Studio, the model hub's cache) already keep here, used where they lie.
// Nothing here writes into another program's folders.
namespace quorvel::discord_bot::modelle {

struct Stufe {
  std::string id;
  std::string titel;
  std::string anzeige;
  std::string datei;
  std::string url;
  std::string sha256;
  std::int64_t bytes = 0;
  std::vector<std::string> ollama_tags;
  double grafik_gb = 0;
  bool denkt = false;
  std::vector<std::string> ollama_extra;
};

inline constexpr std::array<std::string_view, 3> REIHENFOLGE = {"leicht", "mittel", "stark"};
// The hub's base address (ends in "/") and the publisher account.
inline constexpr std::string_view HUB_BASIS = "https://huggingface.co/";
inline constexpr std::string_view HERAUSGEBER = "Qwen";

// The address of `datei` at commit `rev` of the hub repository `repo`.
std::string hf(std::string_view repo, std::string_view rev, std::string_view datei);

// The catalogue in REIHENFOLGE order; `stufe` of an unknown id is none.
const std::vector<Stufe>& STUFEN();
const Stufe* stufe(std::string_view id);

// "stark", "mittel" or "leicht" for the graphics memory (0: no card,
// -1: unknown) and the installed memory in GB.
std::string empfehlung(double grafik_gb, double ram_gb);

// A usable copy of the tier's file that Ollama, LM Studio or the hub cache
// keeps below `home` (none: home()), or none. Reads, never writes.
std::optional<std::filesystem::path> stufe_vorhanden(const Stufe& stufe,
                                                     const std::optional<std::filesystem::path>& home = std::nullopt);

// --- models already on the PC ---

inline constexpr std::int64_t MIN_GGUF_BYTES = 314572800;
inline constexpr std::size_t MAX_FUNDE = 40;
inline constexpr double MERKEN_S = 30.0;
inline constexpr std::string_view OLLAMA_URL = "http://127.0.0.1:11434";
// The first folder below Ollama's "manifests": its default registry.
inline constexpr std::string_view OLLAMA_REGISTRY = "registry.ollama.ai";

struct Eintrag {
  std::string id;
  std::string name;
  std::string quelle;
  std::string pfad;
  std::int64_t mb = 0;
  bool operator==(const Eintrag&) const = default;
};

struct Manifest {
  std::string name;
  std::filesystem::path blob;
  std::int64_t bytes = 0;
};

// USERPROFILE when set, else the platform's home folder.
std::filesystem::path home();
std::filesystem::path ollama_ordner(const std::filesystem::path& home);
// The model layer of one manifest file: its blob below Ollama's folder
// `basis` and its stated size; none for a file of another shape. Never raises.
std::optional<Manifest> manifest_lesen(const std::filesystem::path& datei, const std::filesystem::path& basis,
                                       std::string name) noexcept;
// Every model manifest below Ollama's folder; broken ones are skipped.
std::vector<Manifest> ollama_manifeste(const std::filesystem::path& home);
// The ".gguf" files below `ordner`, any depth; links to folders are not
// followed. `weiter` false stops the walk.
void gguf_dateien(const std::filesystem::path& ordner, const std::function<bool(const std::filesystem::path&)>& weiter);
bool kein_sprachmodell(std::string_view name);
// A regular local file between the bounds that begins with "GGUF".
bool ist_gguf(const std::filesystem::path& pfad, std::int64_t mindestens = MIN_GGUF_BYTES,
              std::optional<std::int64_t> hoechstens = std::nullopt) noexcept;

// Empty when the typed path can serve as own model, else one sentence.
std::string datei_fehler(std::string_view pfad_text) noexcept;

// The GGUF language models on this PC, at most MAX_FUNDE, a scan reused for
// MERKEN_S seconds per home folder.
std::vector<Eintrag> gefundene(const std::optional<std::filesystem::path>& home = std::nullopt);
// Test seam: the monotonic clock of the scan cache, in seconds.
void set_uhr(std::function<double()> uhr);

// One answer to a GET: its status and body.
struct GetAntwort {
  long status = 0;
  std::string body;
};
// Sends one GET to the address within the time limit; what it raises counts
// as no answer.
using Oeffner = std::function<GetAntwort(const std::string& url, double zeit)>;
inline constexpr std::size_t OLLAMA_MAX_BYTES = 2000000;

// The language models of a running Ollama; none when it gives no usable
// answer. `oeffnen` in place of the program's HTTP client (empty: that one);
// of its body only the first OLLAMA_MAX_BYTES are read.
std::optional<std::vector<Eintrag>> ollama_modelle(std::string_view url = OLLAMA_URL, double zeit = 1.5,
                                                   const Oeffner& oeffnen = {});

}  // namespace quorvel::discord_bot::modelle
