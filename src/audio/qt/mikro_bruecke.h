#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "audio/lauscher.h"
#include "audio/mikro_lage.h"
#include "audio/mikro_mass.h"
#include "audio/mikro_probe.h"
#include "core/einstellungen.h"
#include "dictation/audio/wartbarer_faden.h"
#include "dictation/guards/einmessung.h"
#include "dictation/guards/einmessung_live.h"
#include "audio/mikro_diktat.h"

Q_DECLARE_METATYPE(std::vector<quorvel::mikro_geraete::PaGeraet>)
Q_DECLARE_METATYPE(std::vector<std::string>)
Q_DECLARE_METATYPE(std::vector<quorvel::mikro_geraete::Endpunkt>)

// The microphone page's bridge, bound as "Mikro": a display timer copies the
// listening worker's latest picture, the input list is read on a thread of
// its own, every control is saved at once with a six-second undo, and the
// four-step test is driven from here. Everything runs on the interface
// thread; no Windows or audio-library call is made on it.
namespace quorvel::mikro_bruecke {

using Json = nlohmann::ordered_json;

// The listening worker's constants, re-exported with the bridge.
using lauscher::K_ENDPUNKT;
using lauscher::Lauscher;
using lauscher::TAKT_S;
using lauscher::WINDOWS_S;

inline constexpr int TAKT_MS = 33;
inline constexpr int QUITTUNG_MS = 6000;
// A list reading that has not answered by then is given up.
inline constexpr int LISTE_FRIST_MS = 10000;
inline const double MARKE_MIN_DB = mikro_mass::db(einmessung::SCHWELLE_MIN);
inline const double MARKE_MAX_DB = mikro_mass::db(einmessung::SCHWELLE_MAX);
inline constexpr double MARKE_START_DB = -42.0;
using mikro_diktat::K_FLUESTERN;

// What the bridge needs of the main bridge: its settings reader, its one
// settings write path and, when it has one, the identity completion of a
// device choice.
struct Zugang {
  std::function<Json(const std::string& key, const Json& vorgabe)> cfg;
  std::function<void(const Json& patch)> set_prefs;
  std::function<void(Json& patch)> kennung_mitschreiben;
};

// Looks like the settings to the calibration and profile rules, but every
// `set` is a one-key patch through the main bridge's write path, saved at
// once.
class Ablage final : public config::Einstellungen {
 public:
  explicit Ablage(const Zugang* zugang) : _b(zugang) {}
  Json get(const std::string& key, const Json& vorgabe) const override;
  void set(const std::string& key, const Json& value) override;
  std::error_code save() override { return {}; }

 private:
  const Zugang* _b;
};

using GeraeteQuelle =
    std::function<std::pair<std::vector<mikro_geraete::PaGeraet>, std::vector<std::string>>()>;
using Oeffner = std::function<bool(const std::string& seite)>;

struct Teile {
  std::shared_ptr<Lauscher> lauscher;
  GeraeteQuelle geraete_quelle;
  einmessung::Ausgabe ausgabe;
  Oeffner oeffner;
};

class MikroBruecke : public QObject {
  Q_OBJECT
  Q_PROPERTY(double pegelDb READ pegelDb NOTIFY taktChanged)
  Q_PROPERTY(double spitzeDb READ spitzeDb NOTIFY taktChanged)
  Q_PROPERTY(double rauschenDb READ rauschenDb NOTIFY taktChanged)
  Q_PROPERTY(bool stimme READ stimme NOTIFY taktChanged)
  Q_PROPERTY(bool offen READ offen NOTIFY taktChanged)
  Q_PROPERTY(QString zone READ zone NOTIFY taktChanged)
  Q_PROPERTY(QVariantMap balken READ balken CONSTANT)
  Q_PROPERTY(QVariantMap lage READ lage NOTIFY lageChanged)
  Q_PROPERTY(QVariantList geraete READ geraete NOTIFY geraeteChanged)
  Q_PROPERTY(QString gewaehlt READ gewaehlt NOTIFY geraeteChanged)
  Q_PROPERTY(bool gewaehltDa READ gewaehltDa NOTIFY geraeteChanged)
  Q_PROPERTY(QString sMic READ sMic NOTIFY geraeteChanged)
  Q_PROPERTY(int lautstaerkeDb READ lautstaerkeDb NOTIFY einstellungChanged)
  Q_PROPERTY(bool fluestern READ fluestern NOTIFY einstellungChanged)
  Q_PROPERTY(bool eigeneEmpfindlichkeit READ eigeneEmpfindlichkeit NOTIFY einstellungChanged)
  Q_PROPERTY(double markeDb READ markeDb NOTIFY einstellungChanged)
  Q_PROPERTY(QVariantMap quittung READ quittung NOTIFY quittungChanged)
  Q_PROPERTY(QVariantMap probe READ probe NOTIFY probeChanged)
  Q_PROPERTY(QVariantMap probeErgebnis READ probeErgebnis NOTIFY probeChanged)
  Q_PROPERTY(QVariantMap probeZuletzt READ probeZuletzt NOTIFY probeChanged)

 public:
  // The Qt parent is `parent`, else `backend`.
  MikroBruecke(QObject* backend, Zugang zugang, QObject* parent = nullptr, Teile teile = {});
  ~MikroBruecke() override;

  // -- live values and state line
  double pegelDb() const { return _bild.pegel_db; }
  double spitzeDb() const { return _bild.spitze_db; }
  double rauschenDb() const { return _bild.rauschen_db; }
  bool stimme() const { return _bild.stimme; }
  bool offen() const { return _bild.offen; }
  QString zone() const;
  QVariantMap balken() const;
  QVariantMap lage() const;

  // -- input list
  QVariantList geraete() const;
  QString gewaehlt() const { return QString::fromStdString(_gewaehlt); }
  bool gewaehltDa() const { return _gewaehlt_da; }
  QString sMic() const;

  // -- settings
  int lautstaerkeDb() const;
  bool fluestern() const;
  bool eigeneEmpfindlichkeit() const;
  double markeDb() const;
  QVariantMap quittung() const { return _quittung; }

  // -- test
  QVariantMap probe() const { return _probe_stand; }
  QVariantMap probeErgebnis() const { return _probe_ergebnis; }
  QVariantMap probeZuletzt() const;
  std::pair<std::shared_ptr<const std::vector<float>>, int> probe_ton() const { return {_probe_ton, _probe_sr}; }

  // Internal operations, public for the engine set-up and the tests.
  void _lauscher_starten();
  void _tick();
  void _lage_setzen(const lauscher::Bild& bild);
  std::string _name() const;
  Json _cfg(const std::string& key, const Json& vorgabe = nullptr) const;
  std::shared_ptr<erkenner::Erkenner> _erkenner(int sr) const;
  void _geraete_setzen(const std::optional<std::vector<mikro_geraete::Endpunkt>>& endpunkte);
  // The reading that has not answered within LISTE_FRIST_MS is given up.
  void _pa_frist_um();
  static QString _zeitwort(const Json& stand);
  static QString _smic(const Json& nummer);
  void _quittieren(std::function<void()> zurueck = {}, const QString& text = QStringLiteral("gespeichert"));
  void _quittung_weg();
  double _marke_vorschlag() const;
  void _empfindlichkeit(bool eigene, double marke_db);
  QVariantMap _probe_bild(const mikro_probe::Probe& p) const;
  void _probe_weg();
  bool _probe_einstellen(mikro_probe::Probe& p);
  bool _probe_lautstaerke_zurueck();
  void _probe_takt();
  void _probe_fertig(mikro_probe::Probe& p, const mikro_probe::Ergebnis& e);
  // At the program's end: both timers, a running test, the worker and the
  // list threads.
  void schliessen();

  const QTimer& takt_timer() const { return _takt; }
  const QTimer& quitt_timer() const { return _quitt_timer; }
  const QTimer& liste_frist() const { return _pa_frist; }
  const std::vector<mikro_geraete::Eingang>& zeilen() const { return _zeilen; }
  const std::string& signatur_() const { return _signatur; }
  int pa_lauf() const { return _pa_lauf; }
  bool pa_unterwegs() const { return _pa_unterwegs; }

 public Q_SLOTS:
  void aktivSetzen(bool an);
  void handeln(const QString& handlung);
  void geraeteLesen();
  void _pa_da(int lauf, const QVariant& pa, const QVariant& apis, const QVariant& endpunkte);
  QString geraetWaehlen(const QString& schluessel);
  void lautstaerkeZeigen(int db);
  void lautstaerkeSetzen(int db);
  void fluesternSetzen(bool an);
  void eigeneEmpfindlichkeitSetzen(bool an);
  void markeSetzen(double db);
  void rueckgaengig();
  void probeStarten();
  void probeAbbrechen();
  void probeLos();
  void probeZurueck();
  void probeSchliessen();
  void probeTextSetzen(const QString& text);
  void probeAnhoeren();

 Q_SIGNALS:
  void taktChanged();
  void lageChanged();
  void geraeteChanged();
  void einstellungChanged();
  void probeChanged();
  void quittungChanged();
  void _paDa(int lauf, const QVariant& pa, const QVariant& apis, const QVariant& endpunkte);

 private:
  struct Briefkasten;
  void _gain_an_lauscher();
  // The main bridge's write path; its failures stay inside.
  void _set_prefs(const Json& patch);

  QObject* _b;
  Zugang _zugang;
  Ablage _ablage;
  std::shared_ptr<Lauscher> _lauscher;
  GeraeteQuelle _geraete_quelle;
  bool _lauscher_wartet = false;
  int _pa_lauf = 0;
  bool _pa_unterwegs = false;
  bool _pa_nochmal = false;
  std::optional<std::vector<mikro_geraete::Endpunkt>> _pa_endpunkte;
  std::shared_ptr<Briefkasten> _briefkasten;
  std::vector<std::unique_ptr<audio::WartbarerFaden>> _listen_faeden;
  einmessung::Ausgabe _ausgabe;
  Oeffner _oeffner;
  bool _aktiv = false;
  lauscher::Bild _bild;
  std::vector<mikro_geraete::Eingang> _zeilen;
  std::string _signatur;
  std::string _gewaehlt = mikro_geraete::STANDARD;
  bool _gewaehlt_da = true;
  mikro_lage::Lage _lage;
  QVariantMap _probe_ergebnis;
  QVariantMap _probe_stand;
  std::shared_ptr<const std::vector<float>> _probe_ton;
  int _probe_sr = 0;
  std::optional<std::pair<std::string, int>> _probe_alt;
  int _probe_gesehen = 0;
  std::optional<std::pair<double, double>> _probe_stimme;
  QVariantMap _quittung;
  std::function<void()> _zurueck;
  QTimer _takt;
  QTimer _quitt_timer;
  QTimer _pa_frist;
};

}  // namespace quorvel::mikro_bruecke
