// Handing the package to the framework's update program: three ways (now
// with a restart, at a quiet moment, at quit), each under the machine-wide
// update lock, each with the update note written first, and after the hand-
// over a hard deadline: the update program waits for this process to end.
#include <chrono>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <thread>

#include "core/config_appdata.h"
#include "core/einstellungen.h"
#include "core/erststart.h"
#include "update/aktualisierer.h"
#include "update/updatesperre.h"
#include "watch/absturz.h"

namespace quorvel::update {

namespace {

std::filesystem::path appdata_oder_leer(const std::filesystem::path& vorgabe) {
  if (!vorgabe.empty()) return vorgabe;
  try {
    return config::appdata_dir();
  } catch (...) {
    return {};
  }
}

}  // namespace

void _laufmarke_vor_hartem_ende(const std::string& grund, const std::filesystem::path& ordner) noexcept {
  try {
    const auto appdata = appdata_oder_leer(ordner);
    if (appdata.empty()) return;
    absturz::lauf_beenden(appdata);
    nlohmann::ordered_json zeile = nlohmann::ordered_json::object();
    zeile["hartes_ende"] = grund;
    absturz::_absturz_log_zeile(appdata, zeile);
  } catch (...) {
  }
}

int Aktualisierer::_prozent(double wert, bool ist_bruch) {
  if (!std::isfinite(wert)) return -1;
  const double p = ist_bruch && wert <= 1.0 ? std::floor(wert * 100.0) : std::trunc(wert);
  if (p < 0) return 0;
  if (p > 100) return 100;
  return static_cast<int>(p);
}

bool Aktualisierer::paket_bereit() { return mgr_ && pending() && downloaded_ && !uebergeben_; }

bool Aktualisierer::_sperre_nehmen() {
  const std::lock_guard l(sperre_m_);
  if (sperre_) return true;
  auto s = std::make_unique<Updatesperre>();
  if (!s->nehmen()) {
    fremdes_update = true;
    std::cerr << "[updater] " << SPERRE_LAEUFT_SCHON << ": ein anderer Prozess aktualisiert diese Installation ("
              << s->name << ")" << std::endl;
    return false;
  }
  sperre_ = std::move(s);
  fremdes_update = false;
  return true;
}

void Aktualisierer::_sperre_freigeben() {
  std::unique_ptr<Updatesperre> s;
  {
    const std::lock_guard l(sperre_m_);
    s = std::move(sperre_);
  }
  if (s) s->freigeben();
}

void Aktualisierer::_notiere_update() {
  if (!cfg_) return;
  try {
    erststart::notiere_update(*cfg_, available_version());
  } catch (const std::exception& e) {
    std::cerr << "[updater] Update-Notiz nicht gespeichert: " << e.what() << std::endl;
  }
}

void Aktualisierer::_uebergabe_vermerken() {
  uebergeben_ = true;
  if (!u_.gepackt) return;
  double frist = u_.frist_s;
  if (!std::isfinite(frist)) frist = FRIST_BIS_ENDE_S;
  if (frist < 0) frist = 0;
  const auto beenden = u_.hart_beenden;
  const auto appdata = u_.appdata;
  // The one thread that outlives its owner: it touches only its copies.
  std::thread([frist, beenden, appdata] {
    std::this_thread::sleep_for(std::chrono::duration<double>(frist));
    std::cerr << "[updater] Prozess laeuft " << static_cast<long long>(frist)
              << " s nach der Uebergabe immer noch, harter Abbruch damit Update.exe weiterkann" << std::endl;
    _laufmarke_vor_hartem_ende("update_frist", appdata);
    if (beenden) beenden(0);
  }).detach();
}

bool Aktualisierer::apply_quiet_and_restart() {
  if (!paket_bereit() || _ist_gestoppt()) return false;
  if (!_sperre_nehmen()) return false;
  _notiere_update();
  try {
    const auto info = pending_info();
    mgr_->wait_exit_then_apply(freigabe_aus(info ? *info : Json()), true, true);
    _uebergabe_vermerken();
    return true;
  } catch (const std::exception& e) {
    std::cerr << "[updater] stilles Einspielen misslungen: " << e.what() << std::endl;
    _sperre_freigeben();
    return false;
  }
}

bool Aktualisierer::apply_on_exit() {
  if (!mgr_ || !pending() || !downloaded_) return false;
  if (_ist_gestoppt() || uebergeben_) return false;
  if (!_sperre_nehmen()) return false;
  _notiere_update();
  try {
    const auto info = pending_info();
    mgr_->wait_exit_then_apply(freigabe_aus(info ? *info : Json()), true, false);
    _uebergabe_vermerken();
    return true;
  } catch (...) {
    _sperre_freigeben();
    return false;
  }
}

bool Aktualisierer::apply_and_restart(std::function<void(const std::string& meldung)> on_error) {
  Rueckrufe r;
  r.on_error = std::move(on_error);
  return apply_and_restart(r);
}

bool Aktualisierer::apply_and_restart(const Rueckrufe& r) {
  const auto info = pending_info();
  if (!mgr_ || !info) return false;
  if (_ist_gestoppt()) {
    if (r.on_error) r.on_error("richtlinie_gestoppt");
    return false;
  }
  if (!_hash_passt(*info, available_version())) {
    if (r.on_error) r.on_error("hash_abweichung");
    return false;
  }
  if (am_laufen_ || uebergeben_) return false;
  if (!_sperre_nehmen()) return false;
  if (am_laufen_.exchange(true)) return false;
  _notiere_update();
  starte([this, r](std::stop_token stop) { einspielen_arbeit(r, stop); });
  return true;
}

void Aktualisierer::einspielen_arbeit(const Rueckrufe& r, std::stop_token stop) {
  const auto phase = [&](const char* p) {
    if (!r.on_phase) return;
    try {
      r.on_phase(p);
    } catch (...) {
    }
  };
  const auto melde = [&](double wert, bool bruch) {
    if (!r.on_progress) return;
    try {
      const int p = _prozent(wert, bruch);
      if (p >= 0) r.on_progress(p);
    } catch (...) {
    }
  };
  try {
    phase(PHASE_LADEN);
    std::function<void(int)> vor;
    if (r.on_progress) vor = [&](int p) { melde(p, false); };
    _vorladen(vor, stop);
    if (stop.stop_requested()) throw std::runtime_error("Das Programm endet, das Update wurde abgebrochen.");
    std::function<void(double)> cb;
    if (r.on_progress) cb = [&](double b) { melde(b, true); };
    const auto info = pending_info();
    mgr_->download(freigabe_aus(info ? *info : Json()), cb);
    if (!_paket_pruefen())
      throw std::runtime_error(
          "Das Update-Paket ist nicht echt (Pruefsumme passt nicht zum signierten Aushang) und wurde verworfen.");
    if (r.on_progress) melde(100, false);
    if (r.before_apply) r.before_apply();
    phase(PHASE_EINSPIELEN);
    mgr_->wait_exit_then_apply(freigabe_aus(info ? *info : Json()), true, true);
    _uebergabe_vermerken();
  } catch (const std::exception& e) {
    _melde_bericht("fehlgeschlagen", available_version(), "einspielen:" + fehlerart(e));
    if (r.on_error) {
      try {
        r.on_error(e.what());
      } catch (...) {
      }
    }
    am_laufen_ = false;
    _sperre_freigeben();
    return;
  } catch (...) {
    _melde_bericht("fehlgeschlagen", available_version(), "einspielen:Exception");
    if (r.on_error) {
      try {
        r.on_error("unbekannter Fehler");
      } catch (...) {
      }
    }
    am_laufen_ = false;
    _sperre_freigeben();
    return;
  }
  phase(PHASE_NEUSTART);
  if (r.on_exit) {
    try {
      r.on_exit();
      return;
    } catch (const std::exception& e) {
      std::cerr << "[updater] geordnetes Beenden misslungen: " << e.what() << std::endl;
    } catch (...) {
      std::cerr << "[updater] geordnetes Beenden misslungen" << std::endl;
    }
  }
  _laufmarke_vor_hartem_ende("update_notausgang", u_.appdata);
  if (u_.hart_beenden) u_.hart_beenden(0);
}

}  // namespace quorvel::update
