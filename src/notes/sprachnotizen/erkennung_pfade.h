#pragma once

#include "notes/sprachnotizen/einstellungen.h"
#include "notes/sprachnotizen/erkennung/pfade.h"

#include <filesystem>
#include <optional>
#include <string_view>

// Which server program and which two models the voice notes' own
// recognisers use: a place set in the settings counts while something lies
// there, a relative model path lies in the engine folder, and everything
// else falls back to what the dictation already has. Only looks at the disk.
namespace quorvel::sprachnotizen::erkennung_pfade {

// The recogniser server's program file name on this platform.
inline constexpr std::string_view SERVER_PROGRAMM = "whisper-server";

// An existing file named by `p` (trimmed; relative ones inside `basis`), else none.
std::optional<std::filesystem::path> datei(const std::optional<std::string>& p,
                                           const std::optional<std::filesystem::path>& basis = std::nullopt);

// `abfragen` stands for the main program's settings: its engine and model.
erkennung::Pfade erkennung_pfade(const einstellungen::Einstellungen& e, const erkennung::Abfragen& abfragen);

}  // namespace quorvel::sprachnotizen::erkennung_pfade
