#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "account/account.h"

// The user's own account data as a new file: by default in the real
// Downloads folder, shown in the file manager afterwards. An existing file
// is never overwritten; the password goes to this one request only.
namespace quorvel::account::konto_export {

// The desktop's Downloads folder when it exists, else "Downloads" in the
// profile, else the profile itself.
std::filesystem::path downloads_ordner();

// The folder the user chose, as the export writes into it: an absolute path
// of an existing folder, normalised. None for anything else (a relative
// path, a URL, a file, a blank, a NUL in the text), so that the file lands
// in that folder and nowhere else.
std::optional<std::filesystem::path> gewaehlter_ordner(const std::string& ordner);

// "Quorvel-Kontodaten-<date>.json" in `ordner`, or the first of " (2)",
// " (3)", ... before ".json" that names nothing yet. `heute` is an ISO date
// ("2026-12-28"); none: today's local date. Creates nothing.
std::filesystem::path ziel_pfad(const std::filesystem::path& ordner, const std::optional<std::string>& heute = {});

// {"ok", "code", "pfad"}: "code" empty on success with the written file in
// "pfad"; "ordner" when the target folder is missing or the file could not
// be written; else the security action's code ("reauth_failed",
// "rate_limited", "keine_verbindung", ...). A blank `ordner` means the
// Downloads folder. Never raises; blocks for the request.
Json exportieren(const AccountState& st, const std::string& passwort, const std::string& ordner = {},
                 const std::string& code = {});

// The file manager at the file's folder with the file selected; failures
// are ignored.
void im_explorer_zeigen(const std::string& pfad) noexcept;

}  // namespace quorvel::account::konto_export
