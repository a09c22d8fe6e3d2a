#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariant>

#include <functional>
#include <optional>

// The start page's moments: the live voice level of the orb while a
// dictation records, and the level-up, sign-in and start moments, each
// played once. Watches the main bridge and only reads it. Interface thread.
namespace quorvel::ui_qml::momente_bruecke {

inline constexpr int TAKT_MS = 33;
inline constexpr double DIKTAT_FENSTER_S = 20.0;
inline constexpr double ANSTIEG = 0.55;
inline constexpr double ABFALL = 0.18;
inline constexpr double RAUSCHEN = 0.004;

using Uhr = std::function<double()>;           // seconds, monotonic
using PegelQuelle = std::function<QVariant()>;  // the raw level, any value

// A level value as a number in 0..1; anything unreadable gives 0.
double _sauber(const QVariant& wert);

class MomenteBruecke : public QObject {
  Q_OBJECT
  Q_PROPERTY(double stimmPegel READ stimmPegel NOTIFY stimmPegelChanged)
  Q_PROPERTY(bool levelAufstiegOffen READ levelAufstiegOffen NOTIFY levelAufstiegChanged)
  Q_PROPERTY(int levelVon READ levelVon NOTIFY levelAufstiegChanged)
  Q_PROPERTY(int levelNach READ levelNach NOTIFY levelAufstiegChanged)
  Q_PROPERTY(bool anmeldungOffen READ anmeldungOffen NOTIFY anmeldungChanged)
  Q_PROPERTY(bool startOffen READ startOffen NOTIFY startChanged)

 public:
  // `backend` may be null: the bridge then watches nothing. Without `uhr`
  // the process's monotonic clock.
  explicit MomenteBruecke(QObject* backend, Uhr uhr = {}, QObject* parent = nullptr);

  double stimmPegel() const { return pegel_; }
  bool levelAufstiegOffen() const { return aufstieg_offen_; }
  int levelVon() const { return von_; }
  int levelNach() const { return nach_; }
  bool anmeldungOffen() const { return anmeldung_offen_; }
  bool startOffen() const { return start_offen_; }

  // Takes effect at the next tick; none removes it.
  void pegel_quelle_setzen(PegelQuelle quelle) { quelle_ = std::move(quelle); }
  bool pegel_takt_laeuft() const { return takt_.isActive(); }

 Q_SIGNALS:
  void stimmPegelChanged();
  void levelAufstiegChanged();
  void anmeldungChanged();
  void startChanged();
  void erfolg(const QString& text);

 public Q_SLOTS:
  void levelAufstiegGesehen();
  void levelAufstiegGezeigt(int bis);
  void vorschauAufstieg(int von, int nach);
  void anmeldungGesehen();
  void startGesehen();
  void zeigeErfolg(const QString& text);

 private Q_SLOTS:
  void _zustand_geaendert();
  void _zahlen_geaendert();
  void _angemeldet();
  void _kontowechsel();
  void _ticken();

 private:
  void _verbinden();
  void _pegel_setzen(double wert);
  bool _diktat_kuerzlich() const;
  QVariant _lies(const char* name) const;

  QObject* backend_;
  Uhr uhr_;
  PegelQuelle quelle_;
  double pegel_ = 0.0;
  QString zustand_;
  std::optional<double> diktat_zeit_;
  std::optional<int> basis_;
  int von_ = 0;
  int nach_ = 0;
  bool aufstieg_offen_ = false;
  bool anmeldung_offen_ = false;
  bool start_offen_ = true;
  QTimer takt_;
};

// The bridge of this main bridge, made on the first call (no Qt parent; the
// main bridge's attribute `momente_bruecke` holds it, and it is deleted with
// the main bridge).
MomenteBruecke* bruecke_fuer(QObject& backend);
// bruecke_fuer, then its source. Errors reach the caller.
void pegel_quelle_setzen(QObject& backend, PegelQuelle quelle);

}  // namespace quorvel::ui_qml::momente_bruecke
