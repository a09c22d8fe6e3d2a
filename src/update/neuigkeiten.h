#pragma once

#include <string>
#include <vector>

#include "core/config.h"

// Whether the news window of this version is due: once per version after
// every update, never after a real new installation. The module never
// saves; its caller saves after a call that may write.
namespace quorvel::neuigkeiten {

inline constexpr const char* K_GESEHEN = "neuigkeiten_gesehen";

// A version as its whole numbers; any piece that is none makes it (0), the
// oldest value.
std::vector<long long> _v(const std::string& version);

// The last version whose news were seen, trimmed; empty when none or
// unreadable.
std::string gesehen(const config::Config& cfg) noexcept;
// Unseen news for `version`: a remembered value exists and `version` is
// newer than it.
bool ausstehend(const config::Config& cfg, const std::string& version);
// Once per start, right after the first-start check, with `letzte_vorher`
// as `letzte_version` stood before it. On a profile without a remembered
// value, an older earlier version becomes it (its successors count as
// missed); else `version` is passed over silently. `grund` does not count:
// an installer run over an older version looks like a new installation.
bool beim_start(config::Config& cfg, const std::string& version, const std::string& letzte_vorher,
                const std::string& grund);

}  // namespace quorvel::neuigkeiten
