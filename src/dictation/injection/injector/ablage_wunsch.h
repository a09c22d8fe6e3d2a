#pragma once

#include <optional>
#include <string>

// Has the user ordered every finished dictation into the clipboard? Read
// from config.json at every call, never through the settings object: a
// switch flipped later counts from the next dictation on, and a delivery
// never waits for the interface's save lock.
namespace quorvel::injector {

inline const std::string ABLAGE_SCHLUESSEL = "diktat_in_zwischenablage";

// Any failure on the way answers false: the clipboard belongs to the user.
bool diktat_in_ablage();

// When set, answers in place of the settings file.
void setze_ablage_wunsch_test(std::optional<bool> wunsch);

}  // namespace quorvel::injector
