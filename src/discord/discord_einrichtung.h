#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <memory>

namespace quorvel::discord::profil {
class Umgebung;
}

// What the settings side asks of the Discord mute set-up: whether muting is
// offered in this build, whether the stored set-up proof lets the program
// hold Discord's mute key for a settings record, and the two quiet repairs
// of that proof. None of these ever writes Discord's profile, restarts
// Discord, opens an audio stream or changes the settings.
namespace quorvel::discord_einrichtung {

bool available_for_use() noexcept;

// Where the proof lives and which system answers for Discord.
struct Nachweisumgebung {
  std::filesystem::path local;  // the app data folder; empty: config::appdata_dir()
  std::shared_ptr<discord::profil::Umgebung> umgebung;  // none: this system's
};

std::filesystem::path _local_path(const Nachweisumgebung& u = {});

// The read-only gate asked before every dictation: a profile proof while
// Discord's profile carries the binding, or a listening-test proof made
// under one of the accepted contexts; never with a shortcut on F24. Reads
// inside the proof lock; every failure answers false.
bool load_evidence(const nlohmann::ordered_json& einstellungen) noexcept;
bool load_evidence(const nlohmann::ordered_json& einstellungen, const Nachweisumgebung& u) noexcept;

// Rewrites a valid listening-test proof of the earlier context formula under
// the current id, changing nothing else; true when it was rewritten.
bool migrate_evidence(const nlohmann::ordered_json& einstellungen, const Nachweisumgebung& u = {}) noexcept;

// Writes a fresh profile proof when Discord's profile already carries
// push-to-mute on F24 (a user-made entry is noted first); true only when a
// valid proof stands afterwards. Only reads Discord's profile.
bool renew_evidence(const nlohmann::ordered_json& einstellungen, const Nachweisumgebung& u = {}) noexcept;

// Before the set-up page is built: renews an existing proof that no longer
// counts; never creates a first one.
void _nachweis_vor_der_seite_erneuern(const nlohmann::ordered_json& einstellungen, const Nachweisumgebung& u) noexcept;

// Whether the one-click profile route exists on this system.
bool profile_available(const Nachweisumgebung& u = {}) noexcept;

// Test seam: the proof check in place of the stored proof; empty restores it.
void _setze_nachweis_fuer_tests(std::function<bool(const nlohmann::ordered_json&)> pruefung);

}  // namespace quorvel::discord_einrichtung
