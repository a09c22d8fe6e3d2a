#pragma once

#include <nlohmann/json.hpp>

#include <functional>

// What the settings side asks of the Discord mute set-up: whether muting is
// offered in this build, and whether a stored set-up proof lets the program
// hold Discord's mute key for a settings record. Until the set-up writes a
// proof there is none, so no record passes.
namespace quorvel::discord_einrichtung {

bool available_for_use() noexcept;
bool load_evidence(const nlohmann::ordered_json& einstellungen) noexcept;

// Test seam: the proof check in place of the stored proof; empty restores it.
void _setze_nachweis_fuer_tests(std::function<bool(const nlohmann::ordered_json&)> pruefung);

}  // namespace quorvel::discord_einrichtung
