#pragma once

#include <QObject>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "account/account.h"

namespace quorvel::platform {
class Clock;
}

// The legal mask as QML sees it: it stands before set-up and use until the
// signed-in account has accepted the current terms and acknowledged the
// privacy notice, and carries the voluntary cloud and diagnostics choices.
// It asks the account server in the background (periodically, after a
// sign-in, on request, and at once after a path was refused for a missing
// acceptance); each piece of slow work runs on an owned thread of its own,
// and its result counts only while its run number is current.
namespace quorvel::account {

// A timer of the gate, firing on the gate's thread. Tests give virtual ones.
class GateTimer {
 public:
  virtual ~GateTimer() = default;
  // (Re)starts with `ms` milliseconds.
  virtual void start(int ms) = 0;
  virtual void stop() = 0;
};

struct GateUmgebung {
  // A timer calling `bei_ablauf`; repeating or single shot. None: QTimers.
  std::function<std::unique_ptr<GateTimer>(QObject* gate, bool wiederholt, std::function<void()> bei_ablauf)>
      timer;
  // The monotonic clock of the spacing and the wait for the server; none:
  // the machine's.
  std::shared_ptr<platform::Clock> uhr;
};

class LegalGate : public QObject {
  Q_OBJECT
  Q_PROPERTY(QVariantMap state READ state NOTIFY changed)

 public:
  static constexpr double PENDING_MAX_S = 12.0;
  static constexpr double RUN_MAX_S = 45.0;
  static constexpr double RECHECK_MIN_S = 10.0;
  static constexpr int NACHHOL_VERSUCHE = 5;
  static constexpr double PRUEF_TAKT_S = 600.0;
  static constexpr double REFRESH_ABSTAND_S = 300.0;
  // How long the quit waits for a run still under way before it lets go.
  static constexpr double LAUF_ENDE_MAX_S = 2.0;

  explicit LegalGate(QObject* parent = nullptr, GateUmgebung umgebung = {});
  ~LegalGate() override;

  // What the mask shows; read after every `changed`. No network, and the
  // account file is decrypted only when its stamp changed.
  QVariantMap state();
  // Whether a check or an action of the mask is still under way (its
  // result not yet taken on the interface thread).
  bool laeuft() const { return running_; }

 public Q_SLOTS:
  void manage();
  void close();
  void refresh();
  void retry();
  void nachAnmeldung();
  void recheck();
  void submit(bool terms, bool privacy, bool cloud);
  void submit(bool terms, bool privacy, bool cloud, bool diagnostic);
  void importLegacyCloud();
  void continueDevelopment();
  // Ends timers, the refusal listener and every run still under way.
  void shutdown();

 Q_SIGNALS:
  void changed();
  // Cloud sync became allowed for the current account.
  void syncEnabled();

 public:
  // A run's result, as it comes back to the gate's thread.
  struct Ergebnis {
    std::string subject;
    std::string error;
    bool close_after = false;
    bool sync_after = false;
    std::uint64_t rid = 0;
    bool quiet = false;
    bool check = false;
  };
  // A voluntary choice still owed after a first acceptance.
  struct Nachholen {
    std::string subject;
    bool cloud = false;
    bool diagnostic = false;
    std::string language;
    int rest = NACHHOL_VERSUCHE;
  };
  struct Geteilt;

 private:
  using Arbeit = std::function<std::string()>;

  bool waiting_for_server(const std::string& subject);
  void check_now(bool quiet, double min_gap, bool frisch = false);
  void run(Arbeit work, const std::string& subject, bool close_after, bool sync_after, bool quiet, bool check);
  void apply(const Ergebnis& e);
  void status_da(const std::string& subject);
  void server_verlangt_annahme();
  void maske_nach_ablehnung_oeffnen();
  void watchdog(std::uint64_t rid);
  std::optional<AccountState> lies_konto(bool frisch = false);
  std::string aktuelles_subject();
  double jetzt() const;
  void laeufe_aufraeumen(bool warten);

  std::shared_ptr<platform::Clock> uhr_;
  std::shared_ptr<Geteilt> geteilt_;
  bool busy_ = false;
  bool running_ = false;
  std::uint64_t run_id_ = 0;
  bool manage_ = false;
  std::string error_;
  bool error_from_check_ = false;
  std::string subject_;
  std::optional<double> last_check_;
  std::string sync_subject_;
  bool holding_ = false;
  bool hold_mandatory_ = false;
  std::optional<AccountState> last_good_;
  std::optional<std::tuple<std::string, std::int64_t, std::int64_t, std::uint64_t>> konto_stempel_;
  std::optional<std::string> checked_subject_;
  std::optional<double> pending_since_;
  std::optional<std::string> pending_subject_;
  std::unique_ptr<GateTimer> pending_timer_;
  std::unique_ptr<GateTimer> watch_timer_;
  std::unique_ptr<GateTimer> timer_;
  bool nach_ablehnung_ = false;
  // A refusal came while a check ran: check again once it has ended.
  bool nachpruefen_ = false;
  std::uint64_t hoerer_ = 0;
  bool beendet_ = false;
  struct Lauf;
  std::vector<std::shared_ptr<Lauf>> laeufe_;
};

}  // namespace quorvel::account
