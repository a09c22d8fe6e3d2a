#include "sessions/sitzung/m4a_ziel.h"

#include <stdexcept>

#include "sessions/sitzung/anschluss.h"

namespace quorvel::sitzung {
namespace {

M4aFabrik fehlt(const char* was) {
  return [was](const std::filesystem::path&, int, int) -> std::unique_ptr<MischZiel> {
    throw std::runtime_error(std::string(was) + " ist in diesem Build nicht vorhanden");
  };
}

}  // namespace

M4aFabrik aac_datei() {
  auto a = anschluesse().aac;
  return a ? a : fehlt("AAC-Schreiber");
}

M4aFabrik aac_ffmpeg() {
  auto a = anschluesse().aac_ffmpeg;
  return a ? a : fehlt("AAC über FFmpeg");
}

}  // namespace quorvel::sitzung
