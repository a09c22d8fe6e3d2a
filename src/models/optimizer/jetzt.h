#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "core/config.h"
#include "dictation/engines/recogniser.h"
#include "dictation/textrules/dictionary.h"
#include "models/optimizer.h"

// The complete measurement of this PC: profile, recommendation, a real
// benchmark of the recogniser the user runs and the refined recommendation.
// Everything blocks the calling thread for up to minutes: worker threads
// only.
namespace quorvel::optimizer {

// (may measure, reason): (false, "modell"), (false, "engine"), (true,
// "unruhig") for a processor that stayed busy, else (true, "").
using Bereitschaft = std::pair<bool, std::string>;
// `cfg` is the settings about to be measured, `patch` what they came from.
// Without `modell_da` only a whisper.cpp set-up on the catalogue's model
// whose engine and GGML file are confirmed may be measured. Never raises.
Bereitschaft messbereit(const Patch& cfg, const Patch& patch, const std::function<bool(const Patch&)>& modell_da = {},
                        const std::function<bool()>& cpu_frei = {});

inline constexpr double CPU_FREI_GRENZE = 40.0;
// Whether the system-wide processor load fell below 40 % in one of
// `versuche` half-second samples `warte_s` apart; a load that cannot be
// read counts as idle. `last` and `schlafen` replace the system's (tests).
bool _cpu_frei(int versuche = 3, double warte_s = 2.0, const std::function<std::optional<double>()>& last = {},
               const std::function<void(double)>& schlafen = {});

// Whether something accepts a TCP connection there within 0.2 s; port 0 is
// this session's recogniser server port.
bool _whispercpp_server_running(const std::string& host = "127.0.0.1", int port = 0);

using Fortschritt = std::function<void(const std::string& phase, int prozent)>;

struct JetztOptionen {
  // A new, unloaded engine for the settings to measure.
  std::function<std::unique_ptr<recogniser::Recogniser>(const Patch& base)> build_engine;
  // The mono 16 kHz samples of a WAV file.
  std::function<std::vector<float>(const std::filesystem::path&)> load_wav;
  Fortschritt progress;
  // Whether the files and runtime the patch would choose are on disk and
  // verified, so the measurement never starts a download.
  std::function<bool(const Patch& patch)> modell_da;
  // The running engine when it matches `base` exactly, else none.
  std::function<std::shared_ptr<recogniser::Recogniser>(const Patch& base)> vorhandene_engine;
  // The user dictionary for the prompt; none: the prompt reads it itself.
  std::optional<dictionary::Record> dictionary_data;
  // This PC as the run sees it; empty: the real profile, idle check, server
  // probe and steady clock.
  std::function<MachineProfile()> profil;
  std::function<bool()> cpu_frei;
  std::function<bool()> server_laeuft;
  std::function<double()> clock;
  // A stop request ends the run before its next engine build, measurement
  // or recognition (the program is quitting).
  std::stop_token stopp;
};

// What a stopped run raises: no ordinary error, so no handler of one
// records it as a failed measurement; the run's own engine is stopped first.
struct Angehalten {};

// Writes the measured values into `cfg` in memory (never saves) and returns
// the patch. Failures before the engine phase pass on; any failure in it
// keeps the recommendation and is told only by `bench_status`. A stopped
// run raises Angehalten and writes nothing.
Patch optimize_now(config::Config& cfg, const JetztOptionen& o);
// The same over a plain settings object, into which the values are stored.
Patch optimize_now(Patch& cfg, const JetztOptionen& o);

// The measured values of `patch` into the settings, key by key; a failing
// write is skipped.
void _speichere_messwerte(const std::function<void(const std::string&, const Patch&)>& setzen, const Patch& patch);

}  // namespace quorvel::optimizer
