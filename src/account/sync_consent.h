#pragma once

#include <optional>
#include <string>

#include "account/account.h"

// The voluntary cloud-sync consent as the legal mask asks it. This build
// has no cloud sync: nothing is available, allowed or stored, so the mask
// offers no cloud choice.
namespace quorvel::account::sync_consent {

extern const std::string NOTICE_DE;
extern const std::string NOTICE_EN;

bool allowed(const AccountState* st = nullptr) noexcept;
bool available(const AccountState* st = nullptr) noexcept;
// Sync runs at an old-protocol server and can only be switched off.
bool abschaltbar(const AccountState* st = nullptr) noexcept;
bool legacy_archive_available(const AccountState* st = nullptr) noexcept;

// The compare-and-set snapshot of the consent state a choice is made on.
struct Auswahl {
  std::string subject;
};
std::optional<Auswahl> choice_snapshot() noexcept;

struct Ergebnis {
  bool ok = false;
  std::string error;
  bool netz = false;
  bool pending = false;
  bool unavailable = false;
};
// The server's consent fetched anew: nothing to fetch here.
Ergebnis refresh() noexcept;
// A switch of the consent: unavailable, nothing sent or stored.
Ergebnis update(bool granted, const std::string& language, const std::string& expected_subject,
                const std::optional<Auswahl>& expected_choice = std::nullopt, bool import_legacy = false) noexcept;

}  // namespace quorvel::account::sync_consent
