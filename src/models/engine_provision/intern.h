#pragma once

#include <exception>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/clock.h"

namespace quorvel::engine_provision {

// The clock set through set_uhr, else the machine's.
std::shared_ptr<platform::Clock> _uhr();
// The folder set through set_app_ordner, else the application folder.
std::filesystem::path _app_ordner();

// Whether an installation aimed at `ziel` that failed with `e` continues in
// the user's own folder: a refused write in the shared folder.
bool _eigener_ordner_hilft(const std::exception& e, const std::string& ziel);

}  // namespace quorvel::engine_provision
