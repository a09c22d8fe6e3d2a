#pragma once

// src/app/engines/: the controller's engine wiring: factory, provisioning, loading, warm-keeping,
// messages, model checks and the machine benchmark's run. May include the libraries the app links,
// verdrahtung/ and the controller it serves.

#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include <nlohmann/json_fwd.hpp>
#include <system_error>

#include "core/config.h"
#include "core/einstellungen.h"

// Engine questions the dictation controller asks of the start module.
namespace quorvel::app_engines {

// Parakeet and Qwen3-ASR evaluate neither temperature nor beam width: a
// retry against a repetition loop would only return the same text. Decided
// by the engine's type name alone.
bool rechnet_ohne_temperatur(std::string_view engine_typname) noexcept;

template <class Engine>
  requires(!std::is_convertible_v<const Engine&, std::string_view>)
bool rechnet_ohne_temperatur(const Engine& engine) noexcept {
  if constexpr (requires { engine.typname(); }) {
    return rechnet_ohne_temperatur(std::string_view(engine.typname()));
  } else {
    return false;
  }
}

// The CPU model the user set by hand in a settings file (the interface
// offers none), else the empty text.
std::string _ct2_is_expert_override(const config::Quelle& cfg);

// The model the CPU engine loads for these settings.
std::string _resolve_ct2_model(const config::Quelle& cfg);

// English dictation goes to Qwen3-ASR unless the user chose Parakeet or set
// a CPU model or a whisper.cpp model file by hand.
bool _qwen_aktiv(const config::Quelle& cfg);

// The model file the whisper.cpp server loads for these settings.
std::string _resolve_ggml_model(const config::Quelle& cfg);

// The dictation language handed to an engine; "de" when none is set.
std::string _engine_language(const config::Quelle& cfg);

// A recogniser setting that did not reach the disk.
class ModellstandNichtGespeichert : public std::system_error {
 public:
  ModellstandNichtGespeichert()
      : std::system_error(std::make_error_code(std::errc::io_error), "Modellstand wurde nicht gespeichert") {}
  const char* what() const noexcept override { return "Modellstand wurde nicht gespeichert"; }
};

// Saves and proves from what is stored (the settings file with the device
// file's recogniser keys) that every key of `expected` arrived with its
// value; a missing key counts as null. A failed save or read-back passes on.
void _asr_save_checked(config::Config& cfg, const nlohmann::ordered_json& expected);

// (model folder, runtime folder); two empty texts when the provisioning
// cannot be used.
std::pair<std::string, std::string> parakeet_pfade() noexcept;

// A configured, confirmed Parakeet recogniser whose package is here.
bool parakeet_paket_da(const config::Quelle& cfg);

}  // namespace quorvel::app_engines
