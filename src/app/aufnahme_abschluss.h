#pragma once

#include <memory>

#include "app/controller.h"
#include "core/flugschreiber.h"

namespace quorvel::start {

// What the recording finish carries from step to step and then hands to its
// one worker, which owns it from there on.
struct Controller::Abschluss {
  std::shared_ptr<audio::AudioRecorder> rec;
  std::shared_ptr<Mitlauf> lauf;
  DiktatTon audio;
  // The audio as first collected: what the journal keeps.
  DiktatTon journal_audio;
  double duration = 0.0;
  // The silence gate's reasons.
  Json u = Json::object();
  // The flight recorder current when the worker was scheduled: the
  // dictation's ownership token.
  std::shared_ptr<diktat_codes::Flugschreiber> flug;
};

}  // namespace quorvel::start
