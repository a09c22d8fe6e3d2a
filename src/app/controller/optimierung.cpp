#include "app/engines/benchmark_lauf.h"
#include "app/controller/controller.h"
#include "app/fenster/hauptbruecke.h"
#include "app/verdrahtung/zeitgeber.h"

namespace quorvel::controller {

void Controller::optimierung_bruecke_verbinden(fenster::Hauptbruecke& b) {
  b.set_optimierung({
      .config = config_.get(),
      // The measurement may borrow the running engine while it is idle and
      // loaded with the same identity: without it, a machine whose server
      // is up would skip every measurement the user asks for.
      .messen = [this](const optimizer::Fortschritt& fortschritt, std::stop_token stopp) {
        return app_engines::run_optimize(*config_, fortschritt, true, bausteine_.verwaltung.build_engine, {}, std::move(stopp));
      },
      // The quit asks the side threads to stop: the measurement ends at its
      // next step instead of holding the quit for minutes.
      .im_hintergrund = [this](std::function<void(std::stop_token)> arbeit) {
        return nebenfaeden_.starten(std::move(arbeit), "optimieren");
      },
      .spaeter = [this](int ms, std::function<void()> aufruf) { zeitgeber_->spaeter(ms, std::move(aufruf)); },
  });
}

void Controller::_reoptimize_after_hw_change() noexcept {
  try {
    if (fenster::Hauptbruecke* b = bruecke()) b->reoptimize();
  } catch (...) {
    // The next start measures again.
  }
}

}  // namespace quorvel::controller
