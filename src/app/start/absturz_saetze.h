#pragma once

#include <map>
#include <string>

#include "app/start/fehler.h"

// The start-up and crash sentences: the catalogue's translation when it has
// one, else the built-in German text. They never put raw error text in front
// of the user and never fail.
namespace quorvel::start {

using Werte = std::map<std::string, std::string>;

// The built-in German sentences, by translation key.
const std::map<std::string, std::string>& SAETZE();

std::string satz(const std::string& key, const Werte& werte = {}) noexcept;

// Why the main interface could not be built, as one user sentence.
std::string qml_satz(const Fehler& fehler) noexcept;

// The crash window's body; with `protokoll` (the path of crash.log) it names
// the file to send.
std::string absturz_text(const std::string& protokoll = {}) noexcept;

}  // namespace quorvel::start
