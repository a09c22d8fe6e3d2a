// What the running program does with a job while the old version is in
// charge: the start through the updater, the mirror of the upgrade
// service's states, cancel, dismissal of a failure, and the quit.

#include <array>
#include <utility>

#include "update/app_update/app_update.h"
#include "models/asr_policy.h"

namespace quorvel::app_update {
namespace {

// The service's busy states and the job phases they show.
constexpr std::array<std::pair<std::string_view, std::string_view>, 5> PHASE_JE_ZUSTAND = {{
    {"download", "model_download"},
    {"verifying", "model_verify"},
    {"waiting", "model_waiting"},
    {"loading", "model_load"},
    {"cleanup", "model_cleanup"},
}};

constexpr std::array<std::string_view, 4> KEIN_ABBRUCH = {"install", "restart", "model_load", "model_cleanup"};

}  // namespace

std::string AppUpdate::text_von(const Json& r, const char* key) {
  const auto it = r.find(key);
  return it != r.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool AppUpdate::ja(const Json& r, const char* key) {
  const auto it = r.find(key);
  return it != r.end() && *it == true;
}

bool AppUpdate::start(std::function<void()> on_exit) {
  update::Aktualisierer::Rueckrufe rueckrufe;
  const std::shared_ptr<update::Aktualisierer> aktualisierer = updater ? updater() : nullptr;
  {
    std::lock_guard l(lock);
    if (running_) return false;
    if (text_von(job_, "phase") == "error" && ja(job_, "includes_pelko") &&
        version_tuple(current_version) >= version_tuple(job_.value("version", Json()))) {
      // The package of the failed job is installed; only its model part runs again.
      return resume(true);
    }
    if (!aktualisierer) return false;
    const std::string angebot = aktualisierer->available_version();
    const Tupel neu = version_tuple(angebot);
    const Tupel jetzt = version_tuple(current_version);
    const bool downgrade = aktualisierer->last_downgrade.load() && !neu.empty() && neu < jetzt;
    if (neu.empty() || (neu <= jetzt && !downgrade)) return false;
    const bool pelko = !downgrade && asr_policy::profile(cfg) == asr_policy::LEGACY &&
                       asr_policy::auto_upgrade_allowed(cfg);
    if (upgrade.info().busy) return false;
    job_ = neuer_auftrag(angebot, pelko, "download");
    try {
      store->write(job_);
    } catch (const std::system_error&) {
      _error(std::current_exception());
      return false;
    }
    cancelled.loeschen();
    running_ = true;
    _emit("download", {{"active", true},
                       {"includes_pelko", pelko},
                       {"error", ""},
                       {"done", 0},
                       {"total", 0},
                       {"progress_known", false}});
    // The worker is the updater's and may outlive the job: every callback
    // goes through the go-between.
    rueckrufe.on_error = [b = bote_](const std::string&) { b->senden([](AppUpdate& a) { a._error_meldung(); }); };
    rueckrufe.on_progress = [b = bote_](int prozent) {
      b->senden([prozent](AppUpdate& a) {
        a._emit(std::nullopt, {{"app_progress", prozent}, {"progress_known", true}});
      });
    };
    rueckrufe.on_phase = [b = bote_](const std::string& phase) {
      b->senden([&phase](AppUpdate& a) { a._emit(phase, Json::object(), true); });
    };
    rueckrufe.on_exit = std::move(on_exit);
    // Without the job nothing is installed: its preparation never ran.
    rueckrufe.before_apply = [b = bote_] {
      if (!b->senden([](AppUpdate& a) { a._before_apply(); })) throw Auftragsfehler("Update pausiert");
    };
  }
  bool angenommen = false;
  try {
    angenommen = aktualisierer->apply_and_restart(rueckrufe);
  } catch (...) {
    _error(std::current_exception());
    return false;
  }
  if (!angenommen) _error();
  return angenommen;
}

void AppUpdate::model_changed(const asr_upgrade::Status& s) {
  // The states outside the table and a job that does not run end here,
  // before any lock: the service may publish while holding its own.
  const auto eintrag = std::find_if(PHASE_JE_ZUSTAND.begin(), PHASE_JE_ZUSTAND.end(),
                                    [&](const auto& e) { return e.first == s.state; });
  if (eintrag == PHASE_JE_ZUSTAND.end() || !running_.load()) return;
  bool rueckkehr = false;
  bool nichts_fehlt = false;
  {
    std::lock_guard l(lock);
    rueckkehr = ja(job_, "rueckkehr");
    if (!ja(job_, "includes_pelko") && !rueckkehr) return;
    const Json fehlt = _info.value("missing", Json());
    nichts_fehlt = fehlt.is_null() || fehlt == 0;
  }
  const bool pruefen = s.state == "verifying";
  const std::int64_t done = pruefen ? s.verify_done : s.done;
  const std::int64_t total = pruefen ? s.verify_total : s.total;
  bool bekannt = pruefen ? total > 0 : (s.state == "download" && total > 0);
  std::string phase(eintrag->second);
  if (s.state == "download" && (rueckkehr ? !(total > 0 && done < total) : nichts_fehlt)) {
    phase = "model_check";
    bekannt = false;
  }
  _emit(phase, {{"done", done}, {"total", total}, {"progress_known", bekannt}});
}

bool AppUpdate::cancel() {
  {
    // The phase check and the flag are one step under the lock, the same
    // step in which the install is persisted.
    std::lock_guard l(lock);
    const std::string phase = text_von(_info, "phase");
    if (std::find(KEIN_ABBRUCH.begin(), KEIN_ABBRUCH.end(), phase) != KEIN_ABBRUCH.end()) return false;
    cancelled.setzen();
    running_ = false;
  }
  // Outside the lock, since the service may publish under its own lock;
  // the stage clears the service's flag only under our lock and after
  // checking ours, so this cancel still reaches a preparation it let through.
  upgrade.cancel();
  _emit("cancelled", {{"active", false}}, true);
  if (bridge) {
    try {
      bridge->finish();
    } catch (const std::system_error&) {
      // The display ends with the program at the latest.
    }
  }
  return true;
}

bool AppUpdate::dismiss_error() {
  if (text_von(job(), "phase") != "error") return false;
  if (bridge) {
    try {
      bridge->finish();
    } catch (const std::system_error&) {
      // The display ends with the program at the latest.
    }
  }
  {
    std::lock_guard l(lock);
    if (ja(job_, "auto")) {
      job_["phase"] = "cancelled";
      try {
        store->write(job_);
      } catch (const std::system_error&) {
        // The next start closes it again.
      }
    }
  }
  _emit("", {{"active", false}, {"error", ""}});
  return true;
}

void AppUpdate::suspend() {
  {
    std::lock_guard l(lock);
    cancelled.setzen();
  }
  upgrade.cancel();
  faeden_.warten(ENDE_FRIST);
  faeden_.ernten();
}

}  // namespace quorvel::app_update
