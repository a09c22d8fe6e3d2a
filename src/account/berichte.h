#pragma once

#include "account/account.h"

namespace quorvel::config {
class Config;
}

// The speed and crash reports that ride along with a token refresh, under
// the account's diagnostic consent, and the marks that keep one report from
// going twice. Nothing here raises: a broken source costs the report, never
// the refresh.
namespace quorvel::account {

// {"tempo": block with its "bericht_id"} when a new speed report is due,
// else an empty object; the pending id is saved before the block leaves.
Json _tempo_body_zusatz(double jetzt) noexcept;
// {"absturz": block} when a crash report is pending and due, else empty.
Json _absturz_body_zusatz() noexcept;

// Marks the speed report `block` accepted when `antwort` confirms exactly
// it ("tempo_angenommen" true, the same id); `jetzt` is the time taken
// before the request.
void _tempo_vermerken(double jetzt, const Json& block = nullptr, const Json& antwort = nullptr) noexcept;
// The pending crash report went through: removed, counted for today.
void _absturz_vermerken() noexcept;

// Forgets the speed marks after consent was withdrawn, so a later consent
// sends the measurement under a new id; saves only when something changes.
// Null: the settings of `_tempo_config`.
void tempo_marken_zuruecksetzen(config::Config* cfg = nullptr) noexcept;

}  // namespace quorvel::account
