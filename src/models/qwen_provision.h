#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "models/downloader/download.h"
#include "models/downloader/fortschritt.h"

// The English recogniser that runs on this machine: two pinned GGUF files
// from the own download server and the llama.cpp server build that loads
// them, in the model folder below the data root. Every download target is
// guarded by the in-process lock and then the lock file of its path; the
// quick checks (modelle_da, runtime_da) take no lock, never hash and never
// fail, so the interface thread may ask. The installation of the runtime
// itself lives in qwen_provision/installation (it needs the archive reader).
namespace quorvel::qwen_provision {

namespace fs = std::filesystem;

inline constexpr std::string_view MODELL_ORDNER = "qwen3-asr-1.7b-q8";
inline constexpr std::string_view MODELL_MARKER = "modelle.ok";
inline constexpr std::string_view BEILAGE_PRAEFIX = ".qwen-notice-";
inline constexpr std::string_view BUILD = "b11205";
inline constexpr std::string_view EXE = "llama-server.exe";

// A pinned file: name, expected size, expected SHA-256 (lower-case hex).
struct Datei {
  std::string name;
  std::int64_t groesse = 0;
  std::string sha256;
  bool operator==(const Datei&) const = default;
};
// A notice: file name, SHA-256 of its exact bytes.
using Notiz = std::pair<std::string, std::string>;

// The two model files, in download, progress and marker order.
inline constexpr std::array<std::string_view, 2> MODELL_NAMEN = {"model.gguf", "mmproj.gguf"};

// The runtime variants and their release archives, in this order.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 2> RUNTIME_ZIPS = {{
    {"vulkan", "llama-b11205-bin-win-vulkan-x64.zip"},
    {"cpu", "llama-b11205-bin-win-cpu-x64.zip"},
}};

inline constexpr std::array<std::string_view, 11> RUNTIME_NOTICE_NAMEN = {
    "LLAMA-CPP-b11205-MIT.txt", "LLVM-OpenMP20.1.8.txt",   "VARDELIN-JSON-LICENSE.txt",
    "CPP-HTTPLIB-LICENSE.txt",  "BORINGSSL-0.20260903.0-LICENSE.txt", "XXHASH-LICENSE.txt",
    "ROTATE-BITS-MIT.txt",      "SHA256-PUBLIC-DOMAIN.txt", "STB-IMAGE-LICENSE.txt",
    "MINIAUDIO-LICENSE.txt",    "KORVANEL-SUBPROCESS-UNLICENSE.txt",
};
inline constexpr std::array<std::string_view, 14> RUNTIME_WEBUI_NOTICE_NAMEN = {
    "mermaid-ORIGINAL-LICENSE.txt",
    "dompurify-ORIGINAL-LICENSE.txt",
    "highlightjs-ORIGINAL-LICENSE.txt",
    "katex-ORIGINAL-LICENSE.txt",
    "pdfjs-ORIGINAL-LICENSE.txt",
    "svelte-ORIGINAL-LICENSE.txt",
    "decimal-ORIGINAL-LICENCE.txt",
    "dexie-ORIGINAL-LICENSE.txt",
    "big-integer-LICENSE.txt",
    "nerdamer-prime-LICENSE.txt",
    "KaTeX-0.16.47-FONT-COPYRIGHTS.txt",
    "SIL-OFL-1.1-LICENSE.txt",
    "PDFJS-5.4.54-QCMS-WRAPPER-BSD-2-Clause.txt",
    "PDFJS-5.4.54-OPENJPEG-WRAPPER-BSD-2-Clause.txt",
};
// The sources the notice tables were compiled from; kept as a record.
inline constexpr std::array<std::string_view, 2> RUNTIME_NOTICE_COMMITS = {
    "95887577ab5fead779581a7030a83c7752ff3234", "0ce57bbf06a35864fa39e3b9346d41e833683383"};

// The build data: sizes and digests of the pinned files, the release host.
// They come from assets/qwen_pins.json, whose placeholders a delivery build
// replaces.
struct Pins {
  std::vector<Datei> modell_dateien;                      // model.gguf, mmproj.gguf
  std::map<std::string, Datei> runtime;                   // variant -> archive
  std::map<std::string, Datei> runtime_notice_assets;     // what the notices were compiled for
  std::vector<Notiz> runtime_notices, runtime_webui_notices;
  std::string runtime_basis;                              // without a trailing "/"
};
inline constexpr std::string_view PINS_DATEI = "qwen_pins.json";

// The pins, read once. Raises models_catalog::PinsFehler for a missing or
// malformed file.
std::shared_ptr<const Pins> pins();
std::vector<Datei> MODELL_DATEIEN();
std::map<std::string, Datei> RUNTIME();
std::map<std::string, Datei> RUNTIME_NOTICE_ASSETS();
std::vector<Notiz> RUNTIME_NOTICES();
std::vector<Notiz> RUNTIME_WEBUI_NOTICES();
std::string RUNTIME_BASIS();

// Test seams: another pins file, another licenses folder of the program;
// empty restores assets/qwen_pins.json and app_root()/licenses.
void set_pins_datei(fs::path datei);
void set_lizenzordner(fs::path ordner);
fs::path _lizenzordner();

// ---- model files ---------------------------------------------------------

fs::path _ordner();
std::string model_path();
std::string mmproj_path();
std::string model_url(std::string_view datei);

// Both files there with the marker's sizes, digests and modification
// times. Never hashes, never fails.
bool modelle_da() noexcept;

// The model's licence and notice beside it, from the program's licenses
// folder; both sources are read and checked before anything is written.
void _beilagen();

// The transfer operation; empty means downloader::download.
using Download = std::function<std::string(const std::string& url, const std::string& dest,
                                           const downloader::Optionen& optionen)>;

// Both files fetched or re-verified under the download locks, one progress
// over both, then the marker. Returns model_path(). For worker threads.
std::string ensure_models(const downloader::Progress& progress = {}, const Download& download = {});
std::string _ensure_models_locked(const downloader::Progress& progress, const Download& download);

// ---- runtime place -------------------------------------------------------

// The variant unchanged; std::invalid_argument "Unbekannte Qwen-Laufzeit: "
// + variant for any other.
std::string _variante(const std::string& variant);
std::string runtime_exe(const std::string& variant);
// The server and its marker are both regular files. Never fails for a
// known variant.
bool runtime_da(const std::string& variant);

// ---- reset ---------------------------------------------------------------

// This user's unfinished model transfers, the unfinished marker and the
// variant's unfinished archive, deleted once their writers are done; the
// paths really deleted. For worker threads.
std::vector<std::string> restart_partial_download(const std::string& variant);

}  // namespace quorvel::qwen_provision
