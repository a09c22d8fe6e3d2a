#pragma once

#include <filesystem>
#include <functional>
#include <string>

// Which release of the program the account server last heard of, so a
// newly installed release reaches it soon after the update.
namespace quorvel::account {

// The running release (MAJOR.MINOR.PATCH); empty when unknown.
std::string _app_version();
// fassung_gemeldet.txt beside account.bin.
std::filesystem::path _fassung_pfad();
// The release recorded as reported, at most 32 characters; empty for none.
std::string _fassung_gemeldet();
// Records the running release as reported. Never raises.
void _fassung_vermerken() noexcept;
// Whether a refresh is due to report the running release; opens at most
// once per FASSUNG_VERSUCH_ABSTAND_S on the monotonic clock.
bool _fassung_neu_zu_melden();

// Test seam: where the running release comes from (none: the build's).
void setze_app_version_quelle(std::function<std::string()> quelle);

}  // namespace quorvel::account
