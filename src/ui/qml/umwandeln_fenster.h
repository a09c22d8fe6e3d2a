#pragma once

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "files/eingaenge/explorer_umwandeln/prozess.h"

class QGuiApplication;
class QQmlApplicationEngine;
class QQuickWindow;
class QScreen;
class QTimer;
class QWindow;

// The small notice window of the right-click conversion: the bridge that
// turns the run into plain values for its view and decides when it closes,
// and the host that builds the view and places it at the bottom right of the
// screen the user just clicked on.
namespace quorvel::ui_qml::umwandeln_fenster {

namespace ex = eingaenge::explorer_umwandeln;

inline constexpr int ZU_NACH_ERFOLG_MS = 7000;
inline constexpr int ZU_NACH_FEHLER_MS = 90000;
inline constexpr int MAUS_HAELT_HOECHSTENS_MS = 120000;
inline constexpr int TAKT_MS = 100;
inline constexpr int NETZ_MS = 1000;
inline constexpr int MAUS_NOCHMAL_MS = 1500;
inline constexpr int RAND = 16;
inline constexpr const char* FENSTER_DATEI = "UmwandelnHinweis.qml";
inline constexpr const char* NICHT_GELADEN = "UmwandelnHinweis.qml nicht geladen";
inline constexpr const char* AKZENT = "#1B4DFF";
inline constexpr const char* APP_ID = "Quorvel.Umwandeln";

// The German text of a window key; none for a key the window does not use.
std::optional<std::string> deutsch(std::string_view key);

using Oeffner = std::function<void(const std::string& pfad)>;
using Uhr = std::function<double()>;  // seconds on a monotonic clock

class UmwandelnBruecke : public QObject {
  Q_OBJECT
  Q_PROPERTY(QVariantList posten READ posten NOTIFY geaendert)
  Q_PROPERTY(int gesamt READ gesamt NOTIFY geaendert)
  Q_PROPERTY(int erledigt READ erledigt NOTIFY geaendert)
  Q_PROPERTY(int fehler READ fehler NOTIFY geaendert)
  Q_PROPERTY(double anteil READ anteil NOTIFY geaendert)
  Q_PROPERTY(bool fertig READ fertig NOTIFY geaendert)
  Q_PROPERTY(bool abgebrochen READ abgebrochen NOTIFY geaendert)

 public:
  // Without `oeffner` a file is shown in the file manager; without `uhr`
  // the steady clock decides how long the pointer may hold the window.
  UmwandelnBruecke(ex::Lauf& lauf, ex::Sammelstelle* sammelstelle = nullptr, Oeffner oeffner = {},
                   QObject* parent = nullptr, Uhr uhr = {});
  ~UmwandelnBruecke() override;

  QVariantList posten() const { return liste_; }
  int gesamt() const;
  int erledigt() const;
  int fehler() const;
  double anteil() const;
  bool fertig() const { return fertig_; }
  bool abgebrochen() const;

  // From any thread: the run changed. The re-read follows on this object's
  // thread, at most one per TAKT_MS.
  void anstossen();

  // Test seams: the close timer's state and a way to let it fire now.
  bool zu_geplant() const;
  int zu_in_ms() const;
  void zu_jetzt_ausloesen();
  void netz_jetzt_ausloesen();

 public Q_SLOTS:
  void mausDarauf(bool darauf);
  void schliessen();
  void abbrechen();
  void ordnerZeigen();
  void dateiZeigen(const QString& pfad);
  QString tr(const QString& key) const;
  QString trv(const QString& key, const QVariant& werte) const;

 Q_SIGNALS:
  void geaendert();
  void zuGewuenscht();
  void anstoss_();

 private:
  void anstossen_hauptfaden();
  void neu_lesen();
  void netz_tick();
  void zu_planen();
  void zu_versuchen();
  void zeigen(const QString& pfad) const;

  ex::Lauf& lauf_;
  ex::Sammelstelle* st_;
  Oeffner oeffner_;
  Uhr uhr_;
  QVariantList liste_;
  std::optional<ex::Zahlen> zahlen_;
  bool fertig_ = false;
  bool maus_ = false;
  std::optional<double> zu_spaetestens_;
  QTimer* zu_timer_;
  QTimer* takt_;
  QTimer* netz_;
};

// The position of a window of `fenster` in the work area `flaeche`: RAND
// from its right and bottom edge, never left of or above it.
QPoint platz_in(const QRect& flaeche, const QSize& fenster);
// Moves `win` onto `bildschirm` (taking its scale) and to platz_in of its
// work area; nothing without a screen.
void platzieren(QWindow* win, QScreen* bildschirm);
// The screen under the pointer, else the primary one; none without screens.
QScreen* bildschirm_am_zeiger();

// The two values the shared theme reads from "Backend"; fixed for the
// process's life, so neither signal is ever sent.
class HinweisBackend : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool reducedMotion READ reducedMotion NOTIFY motionChanged)
  Q_PROPERTY(QString accentColor READ accentColor NOTIFY themeChanged)

 public:
  explicit HinweisBackend(bool ruhig) : ruhig_(ruhig) {}
  bool reducedMotion() const { return ruhig_; }
  QString accentColor() const { return QString::fromLatin1(AKZENT); }

 Q_SIGNALS:
  void motionChanged();
  void themeChanged();

 private:
  const bool ruhig_;
};

// The host: the Gui application (an existing one is reused), the view
// under "Umwandeln" and "Backend", shown in its place. Throws when the view
// cannot be built.
class HinweisFenster : public ex::Fenster {
 public:
  HinweisFenster(ex::Lauf& lauf, ex::Sammelstelle* sammelstelle = nullptr, Oeffner oeffner = {},
                 const QString& datei = QString::fromLatin1(FENSTER_DATEI));
  ~HinweisFenster() override;

  void anstossen() override;
  void ausfuehren() override;

  UmwandelnBruecke& bruecke() const { return *bruecke_; }
  QQuickWindow* fenster() const { return win_; }
  QObject* backend() const { return backend_.get(); }

 private:
  QGuiApplication* app_ = nullptr;
  std::unique_ptr<QGuiApplication> eigene_app_;
  std::unique_ptr<HinweisBackend> backend_;
  std::unique_ptr<UmwandelnBruecke> bruecke_;
  std::unique_ptr<QQmlApplicationEngine> eng_;
  QQuickWindow* win_ = nullptr;
};

// The builder the headless process takes for its notice window.
ex::FensterBauer hinweis_fenster_bauer();

}  // namespace quorvel::ui_qml::umwandeln_fenster
