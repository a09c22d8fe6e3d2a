#pragma once

#include <memory>

#include <nlohmann/json.hpp>

#include "sessions/sitzung/sitzung.h"

// The one way a session is built from the application's session parameters,
// in the recording child and in the application's own fallback alike.
namespace quorvel::sitzung_kind {

// A parameter of the wrong kind ("grenze_s", "bildrate" or "bildhoehe" not
// a number) or a required one missing ("ordner", "owner").
class ParameterFehler : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// The source options the parameters ask for: the desktop source on the
// output "ausgabe" when one is named. In a test or measurement run (the
// write lock armed, never in the real application) NACHBAU_ENV "stille"
// puts sources of a quiet tone in real time in place of the devices. `vorgabe` supplies what a test run
// replaces (clock, factories); its factories win.
sitzung::SitzungOptionen optionen(const nlohmann::json& p, const sitzung::SitzungOptionen& vorgabe = {});

// A new session, not started. Raises ParameterFehler.
std::unique_ptr<sitzung::Sitzung> neue_sitzung(const nlohmann::json& p, sitzung::Ereignis auf_ereignis,
                                               const sitzung::SitzungOptionen& vorgabe = {});

}  // namespace quorvel::sitzung_kind
