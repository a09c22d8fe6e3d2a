#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/einstellungen.h"
#include "dictation/injection/injector/text_injector.h"

// A fresh text injector for every settings application, so a dictation that
// is being delivered keeps an injector whose settings never change under it.
namespace quorvel::diktat {

// "type" for the output way "tippen", "paste" for every other (streaming is
// set up elsewhere) and when the way cannot be read.
std::string _injektor_weg(const nlohmann::ordered_json& data) noexcept;

// The injector's options from the settings `conf`: the output way, the
// clipboard, Enter, password and strictness switches, and `legal_guard`.
injector::Injektoroptionen injektor_optionen(const config::Quelle& conf, std::function<bool()> legal_guard);

// The injector for the settings map `data`. It starts with the way and the
// strictness of `vorgaenger` (the one waiting to be installed, else the
// current one; may be none), so its own change log records what changed.
// A failure to take over the ways is handed to `log_internal` and the
// injector still gets the configured way and strictness.
std::unique_ptr<injector::TextInjector> _injektor_aus_einstellungen(
    const nlohmann::ordered_json& data, const injector::TextInjector* vorgaenger,
    const std::function<void(std::string_view bereich, std::exception_ptr fehler)>& log_internal);

}  // namespace quorvel::diktat
