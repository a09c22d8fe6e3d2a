#pragma once

#include <QObject>
#include <QRectF>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <string>
#include <vector>

// The main bridge and the tools as the window sees them: the signals it
// connects, the operations it calls, and a record of those calls.
namespace quorvel::ui_qml::testfakes {

class Protokoll {
 public:
  std::vector<std::string> eintraege;
  void schreib(std::string e) { eintraege.push_back(std::move(e)); }
};

class FakeBackend : public QObject {
  Q_OBJECT
  // The running update as the update overlay reads it.
  Q_PROPERTY(bool updateApplying MEMBER update_laeuft NOTIFY updateChanged)
  Q_PROPERTY(QString updatePhase MEMBER update_phase NOTIFY updateChanged)
  Q_PROPERTY(int updateProgress MEMBER update_prozent NOTIFY updateChanged)

 public:
  FakeBackend(QObject* parent, std::function<std::string()> token, Protokoll* p)
      : QObject(parent), token_provider(std::move(token)), protokoll(p) {}

  std::function<std::string()> token_provider;
  Protokoll* protokoll;
  QVariantList ausnahmen;
  QVariantMap hinweis;
  bool update_laeuft = false;
  QString update_phase;
  int update_prozent = 0;
  double uhr_ms = 0;

 public Q_SLOTS:
  void syncSettings() { protokoll->schreib("syncSettings"); }
  void rechtsstandGeaendert() { protokoll->schreib("rechtsstandGeaendert"); }
  void refresh() { protokoll->schreib("refresh"); }
  void battleNachDiktat() { protokoll->schreib("battleNachDiktat"); }
  void set_state(const QString& s) { protokoll->schreib("set_state " + s.toStdString()); }
  void set_error_banner(const QString& t, const QString& q, const QString& c) {
    protokoll->schreib("set_error_banner " + t.toStdString() + "|" + q.toStdString() + "|" + c.toStdString());
  }
  void set_perf_hint(const QString& t, const QVariant& p) {
    protokoll->schreib("set_perf_hint " + t.toStdString() + "|" + (p.isValid() ? "patch" : "none"));
  }
  void notify_update(const QString& v, bool c) {
    protokoll->schreib("notify_update " + v.toStdString() + (c ? " critical" : ""));
  }
  void notify_update_lage(const QString& l, const QString& g) {
    protokoll->schreib("notify_update_lage " + l.toStdString() + "|" + g.toStdString());
  }
  void setLoginVisible(bool an) { protokoll->schreib(std::string("setLoginVisible ") + (an ? "true" : "false")); }
  void refreshAccount() { protokoll->schreib("refreshAccount"); }
  void setze_welcome_offen(bool an) { protokoll->schreib(std::string("welcome_offen ") + (an ? "true" : "false")); }
  void show_onboarding() { protokoll->schreib("show_onboarding"); }
  QVariantList drag_exclusions() { return ausnahmen; }
  // The window's own labels and its page, as the real bridge gives them.
  QString satz(const QString& key) { return QStringLiteral("<") + key + QStringLiteral(">"); }
  QVariantMap diktierHinweis() { return hinweis; }
  double monotonMs() { return uhr_ms; }
  void updateOverlayShown() { protokoll->schreib("updateOverlayShown"); }

 Q_SIGNALS:
  void accountChanged();
  void loginCompleted();
  void logoutStarted();
  void accountTransitionChanged(bool laeuft);
  void settingsSaved(const QVariantMap& werte);
  void dictionarySaved(const QVariantMap& werte);
  void historyCleared();
  void loginRequested();
  void logoutFinished();
  void openUrlRequested(const QString& url);
  void captureActiveChanged(bool an);
  void skinChanged(const QString& skin, const QString& bg);
  void welcomeFinished();
  void quitRequested();
  void welcomeCloseRequested();
  void diktierHinweisChanged();
  void updateChanged();
};

// One tool: records its calls; `wirft` names a method that raises.
class FakeWerkzeug : public QObject {
  Q_OBJECT
  Q_PROPERTY(QObject* settings READ settings CONSTANT)
  Q_PROPERTY(QObject* groq_pilot READ groq_pilot CONSTANT)

 public:
  FakeWerkzeug(QObject* parent, std::string name, Protokoll* p) : QObject(parent), name_(std::move(name)), p_(p) {}
  std::string wirft;
  std::function<void()> beim_schliessen;
  QObject* settings_ = nullptr;
  QObject* pilot_ = nullptr;
  QObject* settings() const { return settings_; }
  QObject* groq_pilot() const { return pilot_; }

 public Q_SLOTS:
  void refresh() { rufe("refresh"); }
  void nachAnmeldung() { rufe("nachAnmeldung"); }
  void refresh_account() { rufe("refresh_account"); }
  void begin_logout() { rufe("begin_logout"); }
  void confirm_login() { rufe("confirm_login"); }
  void set_blocked(const QString& grund, bool an) { rufe("set_blocked " + grund.toStdString() + (an ? " 1" : " 0")); }
  void setze_vorlagen(QObject*) { rufe("setze_vorlagen"); }
  void plane_vorbau() { rufe("plane_vorbau"); }
  void shutdown() { rufe("shutdown"); }
  void close() { rufe("close"); }
  void schliessen() { rufe("schliessen"); }

 Q_SIGNALS:
  void settingsSaved(const QVariantMap& werte);
  void syncEnabled();
  void changed();

 private:
  void rufe(const std::string& was) {
    p_->schreib(name_ + "." + was);
    if (beim_schliessen && (was == "close" || was == "shutdown" || was == "schliessen")) beim_schliessen();
    if (was == wirft) throw std::runtime_error("kaputt");
  }
  std::string name_;
  Protokoll* p_;
};

// The voice-notes bridge as far as it asks for its own window.
class FakeNotizen : public QObject {
  Q_OBJECT

 Q_SIGNALS:
  void fensterWunsch(bool an);
};

}  // namespace quorvel::ui_qml::testfakes
