// The main bridge's sign-out: the account's settings go up one last time,
// the session ends, and only a sign-out that nothing overtook resets this
// computer's preferences and per-account data.
#include <chrono>
#include <mutex>

#include "account/abmeldung.h"
#include "account/konstanten.h"
#include "account/profil.h"
#include "account/zustand_intern.h"
#include "app/fenster/hauptbruecke.h"

namespace quorvel::fenster {

using Json = nlohmann::ordered_json;

void Hauptbruecke::logoutAccount() {
  begin_account_transition();
  gate_.finish_done = true;
  gate_.abgemeldet = true;
  abmeldung_laeuft_.store(true);
  _anmelde_geheimnisse_vergessen();
  _apply_twofa_result(Json::object());
  Q_EMIT logoutStarted();
  account::AccountState st;
  std::uint64_t generation = 0;
  {
    const std::lock_guard lock(account::intern::state_lock());
    st = account::load_state();
    generation = account::_state_generation.load();
  }
  std::optional<std::pair<Json, long long>> hochladen;
  if (_settings_state() == ST_BOUND) {
    long long stamp = einstellungen_sync::stempel(_cfg("settings_updated_at", 0));
    if (stamp == 0) {
      stamp = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
                  .count();
    }
    hochladen.emplace(_collect_sync_settings(), stamp);
  }
  auto senden = settings_upload_ ? settings_upload_ : SettingsUpload([](const Json& s, long long t) {
    return account::push_settings(Json(s), t);
  });
  auto abmelden = abmelde_dienst_ ? abmelde_dienst_ : AbmeldeFn([](const account::AccountState& s, std::uint64_t g) {
    return account::logout(s, g);
  });
  const bool gestartet = im_hintergrund(
      "abmelden", [st, generation, hochladen, senden, abmelden](std::stop_token, const Zurueck& zurueck) {
        if (hochladen) {
          try {
            (void)senden(hochladen->first, hochladen->second);
          } catch (...) {
          }
        }
        bool ok = false;
        try {
          ok = abmelden(st, generation);
          if (ok) {
            // Another account operation in between: this sign-out did not
            // happen as far as the preferences are concerned.
            const std::lock_guard lock(account::intern::state_lock());
            ok = account::_state_generation.load() == generation + 1;
          }
        } catch (...) {
          ok = false;
        }
        zurueck([ok](Hauptbruecke& b) {
          if (ok) {
            Q_EMIT b._devicesFetched(Json::array());
            Q_EMIT b._logoutDone();
          } else {
            Q_EMIT b._logoutFailed();
          }
        });
      });
  if (!gestartet) Q_EMIT _logoutFailed();
}

void Hauptbruecke::_logout_nicht_ausgefuehrt() { abmeldung_laeuft_.store(false); }

void Hauptbruecke::_finish_logout() {
  refreshAccount();
  _reset_sync_settings_to_defaults();
  _set_prefs({{"settings_updated_at", 0}, {"settings_account", ""}}, false);
  _apply_live_settings();
  _bind_stats_to_account();
  refresh();
  if (account_transition_in_progress()) end_account_transition();
  set_onboarding_visible(false);
  _onb_opt_zuruecksetzen();
  Q_EMIT onboardingChanged();
  abmeldung_laeuft_.store(false);
  if (account_transition_in_progress()) end_account_transition();
  if (loeschen_.abschied_wartet && loeschen_.state.value("phase", "") == "done") return;
  loeschen_.abschied_wartet = false;
  Q_EMIT logoutFinished();
}

}  // namespace quorvel::fenster
