#pragma once

#include <string>

#include "app/diktat/diktatlauf.h"

namespace quorvel::aufnahme_speicher {
class TonProtokoll;
}

// Small pieces the dictation's run, end state and exits share.
namespace quorvel::diktat {

// The catalogue's text for `key` in the interface language.
std::string uebersetzt(const std::string& key);

// The user's sentence for a failure nobody expected; the plain English one
// when even the catalogue fails.
std::string unerwartet_text() noexcept;

// The archive of a long take, or null for plain samples and for no audio.
aufnahme_speicher::TonProtokoll* archiv_von(const DiktatTon& audio) noexcept;

// The type name of a caught failure, as the program log keeps it.
std::string typname_von(std::exception_ptr fehler) noexcept;

}  // namespace quorvel::diktat
