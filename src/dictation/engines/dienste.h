#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// What the recognition engines use of the subsystems around them. Those that
// live in higher layers (hardware tuning, memory watch, crash reporting, the
// interface language, log upkeep, audio levels) are handed in here by the
// program's start-up; until then each has the safe default named below.
namespace quorvel::engines {

// The application's app-data folder. Default: the "Quorvel" folder below
// APPDATA, created (paths::nutzerordner).
std::filesystem::path appdata_dir();
void set_appdata_dir(std::function<std::filesystem::path()> quelle);

// The thread count an engine computes with. Default: none handed in, which
// counts as a failed query (the engines then use 4).
int thread_count();
void set_thread_count(std::function<int()> quelle);

// The memory guard before a heavy model load: waits until the model fits in
// the committed memory or throws the guard's error (code "A-106").
// Default: returns at once, as when memory cannot be measured.
void speicher_abwarten(const std::filesystem::path& model, std::string_view schritt);
void set_speicher_abwarten(std::function<void(const std::filesystem::path&, std::string_view)> wache);

// After a model was released: a full collection, so its memory goes back to
// the system now and not at some later allocation (a second engine may be
// about to load beside it). Never raises. Default: the C allocator hands its
// free pages back.
void sammeln() noexcept;
void set_sammeln(std::function<void()> sammler);

// Raises too quiet speech; never writes the input. Default: unchanged.
std::vector<float> normalisiere_pegel(std::span<const float> audio);
void set_normalisiere_pegel(std::function<std::vector<float>(std::span<const float>)> pegel);

// Crash reporting: queue a report, queue an in-app notice. Never throw.
struct Meldewert {
  std::string name;
  double wert;
};
void fehler_melden(const std::string& kennung, const std::vector<Meldewert>& werte) noexcept;
void fehlerhinweis_zeigen(const std::string& code, const std::string& kennung,
                          const std::string& schluessel) noexcept;
void set_fehlermelder(std::function<void(const std::string&, const std::vector<Meldewert>&)> melden,
                      std::function<void(const std::string&, const std::string&, const std::string&)> zeigen);

// The code of the interface language now in force ("de", "en"); throws when
// it cannot be asked. Default: cannot be asked.
std::string sprache();
void set_sprache(std::function<std::string()> quelle);

// Trims a child's log file in place: bytes removed, 0 when nothing was done,
// -1 on failure (the log subsystem's `protokoll.begrenzen`). Default: -1.
std::int64_t log_begrenzen(const std::filesystem::path& pfad, std::int64_t max_bytes,
                           std::int64_t behalten_bytes, bool nur_ohne_schreiber);
using LogBegrenzer = std::function<std::int64_t(const std::filesystem::path&, std::int64_t, std::int64_t, bool)>;
void set_log_begrenzen(LogBegrenzer begrenzer);

// The runtime DLL names the engine provisioning places beside the server
// (`engine_provision._VC_LAUFZEIT`); throws when they cannot be read.
// Default: the six names of the provisioning.
std::vector<std::string> vc_laufzeit();
void set_vc_laufzeit(std::function<std::vector<std::string>()> quelle);

// The llama.cpp server program of the pinned CPU build, installed on first
// use (`qwen_provision.ensure_runtime`); blocks for the whole download, so
// worker threads only, and raises what the installation raises. Default:
// none, nothing is installed.
std::optional<std::filesystem::path> llama_server_bereitstellen();
void set_llama_server_bereitstellen(std::function<std::filesystem::path()> quelle);

// Puts every service back to its default (tests).
void dienste_zuruecksetzen();

}  // namespace quorvel::engines
