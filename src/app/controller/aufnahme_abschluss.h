#pragma once

#include <memory>

#include "app/controller/controller.h"
#include "core/flugschreiber.h"

namespace quorvel::controller {

// What the recording finish carries from step to step and then hands to its
// one worker, which owns it from there on.
struct Controller::Abschluss {
  std::shared_ptr<audio::AudioRecorder> rec;
  std::shared_ptr<diktat::Mitlauf> lauf;
  diktat::DiktatTon audio;
  // The audio as first collected: what the journal keeps.
  diktat::DiktatTon journal_audio;
  double duration = 0.0;
  // The silence gate's reasons.
  Json u = Json::object();
  // The dictation's run as the worker was scheduled: its ownership token.
  std::shared_ptr<diktat::Diktatlauf> eigen;
  // The take folder of an archive that failed during the take, while the
  // whole take goes on from memory.
  std::filesystem::path archiv_rest;
};

}  // namespace quorvel::controller
