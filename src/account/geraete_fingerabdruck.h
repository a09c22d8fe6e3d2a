#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"

// The device fingerprint: a stable, anonymous identifier of this PC and this
// user profile, a hash that cannot be turned back into what it was formed
// from. Stability wins over accuracy: a value the server already knows is
// never measured again while its seed fits, so the user keeps the sessions
// of this device. Two user profiles of one PC are two devices.
namespace quorvel::account::geraete_schutz {

// Composition version of the stored value.
inline constexpr int FP_VER = 2;

// 32 lower-case hex digits, never empty. The first call of a process may
// wait for the machine GUID (up to 4 s) when no stored value fits; later
// calls answer at once. Never raises.
std::string machine_fingerprint() noexcept;

// The background measurement that start-up begins, so the first sign-in of
// a new user finds the value ready. Owned here and joined by
// prewarm_beenden, never detached.
class Vorwaermung {
 public:
  // Waits up to `frist` of real time; true once the measurement has ended.
  bool warten(platform::Micros frist);
  bool fertig();

 private:
  friend struct VorwaermungZugang;
  struct Zustand;
  std::shared_ptr<Zustand> zustand_;
};
// Starts the measurement on a thread of its own; none when the value is
// already known in this process.
std::shared_ptr<Vorwaermung> prewarm_fingerprint();
// For the quit sequence: cuts a GUID read short and joins the measurement.
// A measurement cut short stores nothing, so the next start measures again.
void prewarm_beenden();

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
// The machine GUID, or the empty text when it cannot be read within 4 s.
std::string _machine_guid();

// Test seam: forgets the value remembered in this process.
void _fp_vergessen();

}  // namespace quorvel::account::geraete_schutz
