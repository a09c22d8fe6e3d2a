#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/engines/engine_fabrik.h"
#include "core/einstellungen.h"
#include "dictation/engines/recogniser.h"
#include "models/optimizer/jetzt.h"

// What the machine benchmark needs of the main program: the benchmark audio,
// whether a recommended model is already on disk (a measurement never starts
// a download) and whether the running engine can be measured instead of a
// second copy of the same model.
namespace quorvel::controller {
class Controller;
}  // namespace quorvel::controller

namespace quorvel::app_engines {

// A view over settings with some values replaced, never stored: a trial
// set-up reaches the settings file only once it has been shown to work.
class ConfigMitAenderung : public config::Quelle {
 public:
  // Both must outlive the view.
  ConfigMitAenderung(const config::Quelle& cfg, const nlohmann::ordered_json& werte) : cfg_(cfg), werte_(werte) {}
  nlohmann::ordered_json get(const std::string& key, const nlohmann::ordered_json& vorgabe) const override;

 private:
  const config::Quelle& cfg_;
  const nlohmann::ordered_json& werte_;
};

// The samples of an 8- or 16-bit PCM WAV as one mono channel (the mean of
// each frame's channels); the rate is not looked at. Raises wav::Fehler for
// a file that is no such WAV, has a cut frame or ends inside its data, and
// the system error of a file that cannot be read.
std::vector<float> _load_bench_wav(const std::filesystem::path& pfad);

// Whether the verified files (and the runtime where one is needed) of the
// model that `patch` would choose over `cfg` are on disk. Never throws.
bool _modell_da(const config::Quelle& cfg, const nlohmann::ordered_json& patch, const EngineQuellen& quellen = {});

// The running controller as the benchmark sees it, read as one snapshot.
struct Steuerstand {
  bool busy = false;
  bool aufnahme = false;  // a recorder is running
  std::shared_ptr<recogniser::Recogniser> engine;
  EngineIdentitaet engine_id;
};

// The running engine when it is idle, loaded and exactly what `mess_cfg`
// would build; else none (also without a controller). Never throws.
std::shared_ptr<recogniser::Recogniser> _vorhandene_engine(const config::Quelle& mess_cfg,
                                                            const std::optional<Steuerstand>& stand,
                                                            const EngineQuellen& quellen = {});

// The engine factory a measurement builds with.
using Fabrik = std::function<std::unique_ptr<recogniser::Recogniser>(const config::Quelle&)>;

// What the optimise-now run gets from the main program for the settings
// `cfg`: the factory (empty: build_engine over `quellen`), the benchmark
// loader, the model check of `cfg`, and with `controller` its running
// engine when that can be measured, and its dictionary. Both must outlive
// the run.
optimizer::JetztOptionen _optimier_optionen(const config::Quelle& cfg, optimizer::Fortschritt progress,
                                            const controller::Controller* controller, Fabrik fabrik = {},
                                            const EngineQuellen& quellen = {});

// The full measurement of this PC for `cfg` (in memory; the caller saves)
// on the calling thread: worker threads only. `laufende_engine` lets the
// running controller's engine and dictionary be used. Returns the patch;
// failures outside the measurement itself pass on; a stop request ends it
// with optimizer::Angehalten.
nlohmann::ordered_json run_optimize(config::Config& cfg, optimizer::Fortschritt progress = {},
                                    bool laufende_engine = true, Fabrik fabrik = {}, const EngineQuellen& quellen = {},
                                    std::stop_token stopp = {});

}  // namespace quorvel::app_engines
