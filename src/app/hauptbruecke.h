#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

#include <nlohmann/json.hpp>

#include <functional>
#include <atomic>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The main interface bridge as far as the controller talks to it, until the
// QML shell brings the real one: the signals the controller connects, and the
// state and error line the window shows.
namespace quorvel::start {

class Hauptbruecke : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  void set_status(const QString& zustand) { status_ = zustand; }
  QString status() const { return status_; }
  void set_error_banner(const QString& text, const QString& quelle, const QString& code);
  void set_engine_ready(bool bereit) { engine_ready_ = bereit; }
  bool engine_ready() const { return engine_ready_; }
  // The live load display: the state and the length of the audio in work.
  void melde_auslastung_zustand(const QString& zustand, std::optional<double> ton_s) {
    auslastung_ = zustand;
    auslastung_ton_s_ = ton_s;
  }
  QString auslastung() const { return auslastung_; }
  std::optional<double> auslastung_ton_s() const { return auslastung_ton_s_; }

  // The held-key display of the onboarding step that teaches the key.
  void setPttActive(bool an) { ptt_active_ = an; }
  bool ptt_active() const { return ptt_active_; }
  bool onboardingVisible() const { return onboarding_visible_; }
  void set_onboarding_visible(bool sichtbar) { onboarding_visible_ = sichtbar; }

  // The onboarding's test field: why the trial dictation failed, with the
  // dictation code of a recognition error.
  void onboardingTestFehler(const QString& art, const QString& code = {}) { test_fehler_.emplace_back(art, code); }
  const std::vector<std::pair<QString, QString>>& onboarding_test_fehler() const { return test_fehler_; }

  // The running dictation's words: the confirmed and the estimated total,
  // with the start mark of the dictation they belong to.
  void meldeGesprocheneWoerter(int woerter, double ab) { gesprochen_ = {woerter, ab}; }
  void meldeVorlaeufigeWoerter(int woerter, double ab) { vorlaeufig_ = {woerter, ab}; }
  std::pair<int, double> gesprochene_woerter() const { return gesprochen_; }
  std::pair<int, double> vorlaeufige_woerter() const { return vorlaeufig_; }

  // The tray's quick style change: a key outside the style table becomes
  // "standard"; the preference writer stores it with its time stamp and
  // account marker, so it reaches the account's settings sync.
  void setStylePreset(const QString& key);
  using PreferenceWriter = std::function<void(const std::string& key, const nlohmann::ordered_json& wert)>;
  void set_preference_writer(PreferenceWriter schreiber) { preference_writer_ = std::move(schreiber); }
  // The sign-in gate of the window.
  bool loginGateActive() const { return login_gate_active_; }
  void set_login_gate_active(bool aktiv);
  // Begins (true) or ends (false) an account switch; a switch that is
  // already under way does not count again.
  void set_account_transition(bool laeuft);
  // The account transition: its generation rises at every start, so a job
  // that took the generation before can tell that an account change came in
  // between. Changed on the interface thread, read by workers.
  long long account_transition_generation() const { return transition_generation_.load(); }
  bool account_transition_in_progress() const { return transition_laeuft_.load(); }
  bool logout_in_progress() const { return abmeldung_laeuft_.load(); }
  void begin_account_transition();
  void end_account_transition();
  // True only while `account_id` is signed in, no account change or
  // sign-out runs and `generation` is the current one; never raises.
  bool correction_offer_valid(const std::string& account_id, long long generation) const noexcept;
  // -- Account transitions and the rescue card and preview, as far as the
  //    rescue roads need them. Read from the controller's workers too.
  // Sets the transition state with a generation given from outside.
  void set_account_transition(bool laeuft, long long generation);
  long long rettung_vorschau_epoch() const { return vorschau_epoch_.load(); }
  // Opens the preview of `pfad` under a new epoch and asks for its text.
  void rettungVorschauStart(const QString& pfad);
  // Closes the preview: its answers no longer count.
  void rettungVorschauAbbrechen();
  // Drops the card when its recording is gone.
  void rettung_aktualisieren() { ++rettung_aktualisiert_; }
  int rettung_aktualisiert() const { return rettung_aktualisiert_; }

  QString error_banner() const { return banner_; }
  QString error_banner_quelle() const { return banner_quelle_; }
  QString error_banner_code() const { return banner_code_; }

 Q_SIGNALS:
  void welcomeFinished();
  void onbTestActiveChanged(bool aktiv);
  // The dictionary map after an import, an account change or a sync.
  void dictionaryReloaded(const nlohmann::ordered_json& data);
  void criticalUpdateReleased();
  void lbSeqSeen(int seq);
  void lbRueckstand(const QVariant& fehlend);
  void lbActivitySync();
  void accountTransitionChanged(bool laeuft);
  void engineZustandErfragen();
  // The microphone page reloads its device state on it.
  void mikroGeraetGeprueftChanged();
  // The figures of words still in review changed.
  void zahlenHinweisChanged();
  void stylesChanged();
  void loginGateActiveChanged();
  void rettungNeu(const QString& pfad);
  void rettungVerlaufRequested(const QString& pfad);
  void rettungErneutRequested(const QString& pfad);
  void rettungVorschauRequested(const QString& pfad, const QString& owner_key, long long epoch);
  void rettungVorschauBereit(const QString& pfad, const QString& owner_key, long long epoch, const QString& text);
  void rettungVorschauFehler(const QString& pfad, const QString& owner_key, long long epoch, const QString& text);
  void rettungPreviewChanged();
  // The window's quit actions, the welcome window's close button and an
  // update applied with restart.
  void quitRequested();
  void welcomeCloseRequested();
  void updateExitRequested();

 private:
  std::vector<std::pair<QString, QString>> test_fehler_;
  QString status_;
  bool engine_ready_ = false;
  bool ptt_active_ = false;
  bool onboarding_visible_ = false;
  QString auslastung_;
  std::optional<double> auslastung_ton_s_;
  QString banner_;
  QString banner_quelle_;
  QString banner_code_;
  std::pair<int, double> gesprochen_{0, 0.0};
  std::pair<int, double> vorlaeufig_{0, 0.0};
  PreferenceWriter preference_writer_;
  bool login_gate_active_ = false;
  std::atomic<long long> transition_generation_{0};
  std::atomic<bool> transition_laeuft_{false};
  std::atomic<bool> abmeldung_laeuft_{false};
  std::atomic<long long> vorschau_epoch_{0};
  int rettung_aktualisiert_ = 0;
};

}  // namespace quorvel::start
