#pragma once

#include <chrono>
#include <filesystem>
#include <optional>

#include "files/konverter/ziele.h"

// The converter's capabilities measured in a child of the program's own
// (its capability probe role): the probe loads libavcodec, which brings some
// thirty libraries, and opens encoders; in this process they would stay
// mapped and resident for the whole run although no dictation needs them.
namespace quorvel::start {

// This process's start program, when it is one: the module without Qt lies
// beside it (a test's process has none).
std::optional<std::filesystem::path> eigenes_startprogramm();

// The capabilities the start program `programm` measures as a child, within
// `frist`; nullopt when it cannot be started, ends with another status, says
// nothing readable or takes longer (then it is killed).
std::optional<konverter::ziele::Faehigkeiten> faehigkeiten_im_kind(const std::filesystem::path& programm,
                                                                    std::chrono::milliseconds frist);

}  // namespace quorvel::start
