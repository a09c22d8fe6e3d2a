#pragma once

#include <filesystem>
#include <string>
#include <vector>

// The device fingerprint: a stable, anonymous identifier of this PC and this
// user profile, a hash that cannot be turned back into what it was formed
// from. Stability wins over accuracy: a value the server already knows is
// never measured again while its seed fits, so the user keeps the sessions
// of this device. Two user profiles of one PC are two devices.
namespace quorvel::account::geraete_schutz {

// Composition version of the stored value.
inline constexpr int FP_VER = 2;

// 32 lower-case hex digits, never empty. The first call of a process may
// run the registry query (up to 4 s) when no stored value fits; later
// calls answer at once. Never raises.
std::string machine_fingerprint() noexcept;

// The signed-in user's profile folder in lower case, without trailing
// separators; empty when none can be told.
std::string _benutzerprofil() noexcept;

// Host name, processor architecture, processor description, profile path.
std::vector<std::string> _fp_parts();
// The joining rule: empty items left out, the rest joined with "|", hashed
// with SHA-256, as lower-case hex.
std::string _fp_join(const std::vector<std::string>& teile);
// The first 16 hex digits over the cheap traits.
std::string _fp_seed(const std::vector<std::string>& parts);
// machine.bin in the account folder.
std::filesystem::path _fp_cache_path();
// The stored fingerprint for `seed`, or the empty text.
std::string _fp_read(const std::string& seed);
void _fp_write(const std::string& seed, const std::string& fp, bool guid_ok);
// MachineGuid of the registry through its console program, or the empty
// text when the program is missing, fails or overruns its 4 s.
std::string _machine_guid();

// Test seam: forgets the value remembered in this process.
void _fp_vergessen();

}  // namespace quorvel::account::geraete_schutz
