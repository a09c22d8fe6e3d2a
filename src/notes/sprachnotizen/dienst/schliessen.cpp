#include "notes/sprachnotizen/dienst/dienst.h"
#include "notes/sprachnotizen/dienst/laufteile.h"
#include "notes/sprachnotizen/nachholen/laufend.h"
#include "notes/sprachnotizen/ollama/laden.h"
#include "notes/sprachnotizen/toene.h"

#include <algorithm>
#include <chrono>
#include <exception>

namespace quorvel::sprachnotizen::dienst {

void SprachnotizDienst::schliessen(double frist_s) {
  const double bis = jetzt() + std::max(0.0, frist_s);
  std::shared_ptr<Laufteile> lauf;
  std::shared_ptr<ollama::Abbruch> laden;
  {
    std::lock_guard halten(lock_);
    if (geschlossen_) return;
    geschlossen_ = true;
    schliesst_ = true;
    an_ = false;
    // Taken out now, so an evaluation ending meanwhile cannot stop the same
    // run from its own thread.
    lauf = std::move(lauf_);
    laden = laden_abbruch_;
  }
  // Ollama resumes a cancelled pull later where it stopped.
  if (laden) laden->stoppen();
  sichern_jetzt();
  // A recording under way is handed over and, while closing, only saved.
  if (lauf) lauf->lauf->stoppen(true);
  // Still held: the hand-over did not take it. The next start rescues it.
  if (const auto rest = laufend_nehmen()) {
    laufend_nachziehen(rest);
    rest->liegen_lassen();
  }
  {
    std::unique_lock halten(lock_);
    if (frist_s > 0) {
      while ((arbeiten_ > 0 || nachholen_laeuft_) && jetzt() < bis) {
        ruhe_.wait_for(halten, std::chrono::duration<double>(std::max(0.05, bis - jetzt())));
      }
    }
  }
  // Jobs are asked to stop and waited for within what is left of the grace
  // before the servers go, so no warm-up starts one again behind our back.
  hintergrund_.schliessen(std::max(0.0, bis - jetzt()));
  std::vector<std::shared_ptr<Erkenner>> server;
  {
    std::lock_guard halten(lock_);
    server = {weck_obj_, haupt_obj_};
  }
  // One server refusing to stop never keeps the other one up.
  for (const auto& s : server) {
    if (!s) continue;
    try {
      s->stoppen();
    } catch (const std::exception&) {
    }
  }
  // Chimes still sounding end before the audio library may go.
  glocken_->beenden(std::max(0.0, bis - jetzt()));
  if (wache_) wache_->stoppen();
  if (verbrauch_) verbrauch_->schliessen();
  zustand_melden();
  stumm_ = true;
}

std::vector<int> SprachnotizDienst::eigene_server_pids() {
  std::vector<std::shared_ptr<Erkenner>> server;
  {
    std::lock_guard halten(lock_);
    server = {weck_obj_, haupt_obj_};
  }
  std::vector<int> pids;
  for (const auto& s : server) {
    if (!s) continue;
    if (const auto pid = s->pid(); pid && *pid != 0) pids.push_back(*pid);
  }
  return pids;
}

}  // namespace quorvel::sprachnotizen::dienst
