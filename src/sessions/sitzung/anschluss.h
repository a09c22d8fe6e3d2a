#pragma once

#include <functional>
#include <memory>

#include "sessions/sitzung/bild_spur.h"
#include "sessions/sitzung/m4a_ziel.h"
#include "sessions/sitzung/video_neben.h"

// What a session takes from the screen recording, which sits above this
// library: its AAC writer for the compact file, its join of video and
// sound, its recorder and the child process a recording moves into. The
// program installs them once at its start (and the recording child in its
// own); until then each raises "not in this build".
namespace quorvel::sitzung {

using Isoliere = std::function<std::shared_ptr<BildAufnahmeLauf>(std::shared_ptr<BildAufnahmeLauf>)>;

struct Anschluesse {
  M4aFabrik aac;
  M4aFabrik aac_ffmpeg;
  Vereine vereine;
  BildFabrik bild;
  Isoliere isoliere;
};

void anschliessen(Anschluesse a);
Anschluesse anschluesse();

}  // namespace quorvel::sitzung
