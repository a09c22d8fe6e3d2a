#include "sessions/sitzung/m4a_ziel.h"

#include <stdexcept>

namespace quorvel::sitzung {
namespace {

M4aFabrik fehlt(const char* was) {
  return [was](const std::filesystem::path&, int, int) -> std::unique_ptr<MischZiel> {
    throw std::runtime_error(std::string(was) + " ist in diesem Build nicht vorhanden");
  };
}

}  // namespace

M4aFabrik aac_datei() { return fehlt("AAC-Schreiber"); }
M4aFabrik aac_ffmpeg() { return fehlt("AAC über FFmpeg"); }

}  // namespace quorvel::sitzung
