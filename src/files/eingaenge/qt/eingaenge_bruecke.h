#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <nlohmann/json_fwd.hpp>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "files/eingaenge/qt/menue_dienst.h"
#include "files/eingaenge/qt/von_aussen.h"
#include "files/eingaenge_bruecke.h"

class QMimeData;
class QTimer;

namespace quorvel::config {
class Einstellungen;
}
namespace quorvel::eingaenge::wachordner {
class Wachordner;
}
namespace quorvel::eingaenge::pc_ton {
class PcTonMitschrift;
struct Satz;
}

// The interface's one door to the other inputs (QML name "Eingaenge"):
// delivered files, the clipboard paste, the right-click menu switch, the
// watched folder and the PC sound transcription. Glue only: properties,
// signals, thread hops and settings; the work is done by the inputs core.
namespace quorvel::eingaenge::bruecke {

inline constexpr const char* K_RECHTSKLICK = "eingaenge/rechtsklick";
inline constexpr const char* K_WACH_PFAD = "eingaenge/wachordner_pfad";
inline constexpr const char* K_WACH_AN = "eingaenge/wachordner_an";
inline constexpr const char* PC_FEHLER = "fehler";

// A watcher's report of one file: (path, status word, result).
using WachEreignis = std::function<void(const std::string&, const std::string&, const std::string&)>;
// Builds the watched folder for `ordner`, keeping its state in `zustand`
// and reporting through `bei_ereignis` (called on its worker thread).
using WachordnerFabrik = std::function<std::unique_ptr<wachordner::Wachordner>(
    const std::filesystem::path& ordner, const std::filesystem::path& zustand, WachEreignis bei_ereignis)>;

// Builds one PC sound run reporting through the three callbacks (sentence,
// state with its error code, level), which it calls on its own threads.
using PcTonFabrik = std::function<std::unique_ptr<pc_ton::PcTonMitschrift>(
    std::function<void(const pc_ton::Satz&, const std::string&)> bei_satz,
    std::function<void(const std::string&, const std::optional<std::string>&)> bei_zustand,
    std::function<void(double)> bei_pegel)>;

// The parts a caller may put in place of the real ones; empty means real.
struct Teile {
  std::function<const QMimeData*()> zwischenablage = {};
  std::shared_ptr<MenueDienst> menue = {};
  WachordnerFabrik wachordner_fabrik = {};
  PcTonFabrik pc_ton_fabrik = {};
  std::optional<std::filesystem::path> zustand_pfad = {};
  std::optional<std::filesystem::path> dokumente = {};
  // The interface language now in effect; empty or failing reads as "en".
  std::function<std::string()> sprache = {};
};

class EingaengeBruecke : public QObject, public ui_qml::eingaenge_bruecke::EingaengeBruecke {
  Q_OBJECT
  Q_PROPERTY(int offeneZahl READ offeneZahl NOTIFY offeneGeaendert)
  Q_PROPERTY(bool rechtsklickVerfuegbar READ rechtsklickVerfuegbar CONSTANT)
  Q_PROPERTY(bool rechtsklickAn READ rechtsklickAn NOTIFY rechtsklickGeaendert)
  Q_PROPERTY(QString rechtsklickNachrichtKey READ rechtsklickNachrichtKey NOTIFY rechtsklickGeaendert)
  Q_PROPERTY(QString wachordnerPfad READ wachordnerPfad NOTIFY wachordnerGeaendert)
  Q_PROPERTY(bool wachordnerAn READ wachordnerAn NOTIFY wachordnerGeaendert)
  Q_PROPERTY(QString wachordnerStatus READ wachordnerStatus NOTIFY wachordnerGeaendert)
  Q_PROPERTY(int wachordnerErledigt READ wachordnerErledigt NOTIFY wachordnerGeaendert)
  Q_PROPERTY(int wachordnerOffen READ wachordnerOffen NOTIFY wachordnerGeaendert)
  Q_PROPERTY(bool pcTonVerfuegbar READ pcTonVerfuegbar NOTIFY pcTonGeaendert)
  Q_PROPERTY(QString pcTonStatus READ pcTonStatus NOTIFY pcTonGeaendert)
  Q_PROPERTY(QString pcTonFehler READ pcTonFehler NOTIFY pcTonGeaendert)
  Q_PROPERTY(QString pcTonText READ pcTonText NOTIFY pcTonTextGeaendert)
  Q_PROPERTY(QVariantList pcTonSaetze READ pcTonSaetze NOTIFY pcTonTextGeaendert)
  Q_PROPERTY(int pcTonDauerS READ pcTonDauerS NOTIFY pcTonGeaendert)
  Q_PROPERTY(double pcTonPegel READ pcTonPegel NOTIFY pcTonPegelGeaendert)
  Q_PROPERTY(int pcTonRueckstandS READ pcTonRueckstandS NOTIFY pcTonGeaendert)

 public:
  explicit EingaengeBruecke(QObject* backend = nullptr, config::Einstellungen* config = nullptr, Teile teile = {},
                            QObject* parent = nullptr);
  ~EingaengeBruecke() override;

  int offeneZahl() const;
  bool rechtsklickVerfuegbar() const;
  bool rechtsklickAn() const;
  QString rechtsklickNachrichtKey() const;
  QString wachordnerPfad() const;
  bool wachordnerAn() const;
  QString wachordnerStatus() const;
  int wachordnerErledigt() const;
  int wachordnerOffen() const;
  bool pcTonVerfuegbar() const;
  QString pcTonStatus() const;
  QString pcTonFehler() const;
  QString pcTonText() const;
  QVariantList pcTonSaetze() const;
  int pcTonDauerS() const;
  double pcTonPegel() const;
  int pcTonRueckstandS() const;

  nlohmann::ordered_json _cfg(const std::string& key, const nlohmann::ordered_json& vorgabe) const;
  void _cfg_set(const std::string& key, const nlohmann::ordered_json& wert);
  std::string _sprache() const;
  void setze_erkennung(ui_qml::sitzung_steuerung::Erkennung erkenne, ui_qml::sitzung_steuerung::Nebentuer tuer,
                       ui_qml::sitzung_steuerung::Diktatlage lage) override;
  void _start_verzoegert();
  void _rk_abholen();
  void _rk_abgeglichen(const std::optional<Befund>& b);
  void _rk_lesen();
  // The application's clipboard content, none without a Gui application.
  static const QMimeData* _echte_zwischenablage();
  std::filesystem::path _wd_zustand_datei() const;
  void _wd_stoppen();
  void _wd_pruefen();
  void _wd_melden(const QString& pfad, const QString& status, const QString& ergebnis);
  std::filesystem::path _ziel_ordner() const;
  void _pc_tick();
  void _pc_abbrechen();
  // Reports of a run that is no longer the current one are dropped.
  void _pc_zustand_melden(const QString& zustand, const QString& fehler, int lauf);
  void _pc_text_melden(int lauf);
  // The end of the run's start on its worker: an empty code for a start
  // that went through, else the refusal's code ("*": an unexpected fault).
  void _pc_start_melden(const QString& code, int lauf);
  // Waits for a start still on its worker.
  void _pc_start_warten();
  // The end of a save's slow half: the recording `wav` is complete (ok) or
  // was given back.
  void _pc_gespeichert_melden(bool ok, const QString& wav, const QString& txt);
  // Waits for a save still on its worker.
  void _pc_speichern_warten();
  // The pasted audio's file is written (ok) or was given up.
  void _za_geschrieben_melden(bool ok, const QVariantList& pfade);
  void _za_warten();
  // Whether a reconciliation result is awaited (tests).
  bool _rk_wartet() const;

 public Q_SLOTS:
  void beimStart();
  void schliessen();
  QVariantMap dateienAnnehmen(const QVariantList& urlsOderPfade, const QString& quelle = QString());
  QVariantList offeneAbholen();
  bool zwischenablageHatDateien();
  QVariantMap zwischenablageEinfuegen();
  bool rechtsklickSetzen(bool an);
  bool wachordnerSetzen(const QString& pfad);
  bool wachordnerEinschalten(bool an);
  QVariantList wachordnerVerlauf();
  void wachordnerJetztPruefen();
  void pcTonStarten();
  void pcTonStoppen();
  QVariantMap pcTonSpeichern(bool inBibliothek);
  void pcTonVerwerfen();
  void pcTonKopieren();
  void pcTonFensterZeigen();

 Q_SIGNALS:
  void dateienFuerUmwandler(const QVariantList& pfade, const QString& quelle);
  void offeneGeaendert();
  void rechtsklickGeaendert();
  void wachordnerGeaendert();
  void wachordnerDatei(const QString& pfad, const QString& status, const QString& ergebnis);
  void pcTonGeaendert();
  void pcTonTextGeaendert();
  void pcTonPegelGeaendert();
  void pcTonFensterGewuenscht();
  // A save that pcTonSpeichern answered at once has ended: its files are
  // whole, or (`ok` false) none of them was kept and the recording can be
  // saved again.
  void pcTonGespeichert(bool ok, const QString& wav, const QString& txt);
  // Reports from other threads; each reaches its slot queued, on the
  // interface thread.
  void _von_aussen(const QVariantList& pfade, const QString& quelle);
  void _wd_ereignis(const QString& pfad, const QString& status, const QString& ergebnis);
  void _pc_ereignis(const QString& zustand, const QString& fehler, int lauf);
  void _pc_satz(int lauf);
  void _pc_gestartet(const QString& code, int lauf);
  void _pc_gespeichert(bool ok, const QString& wav, const QString& txt);
  void _za_geschrieben(bool ok, const QVariantList& pfade);

 private:
  void _rk_abgleich_starten();
  void _wachordner_wieder();
  std::unique_ptr<pc_ton::PcTonMitschrift> _baue_pc_ton(
      std::function<void(const pc_ton::Satz&, const std::string&)> bei_satz,
      std::function<void(const std::string&, const std::optional<std::string>&)> bei_zustand,
      std::function<void(double)> bei_pegel);
  static std::unique_ptr<wachordner::Wachordner> _baue_wachordner(const std::filesystem::path& ordner,
                                                                  const std::filesystem::path& zustand,
                                                                  WachEreignis bei_ereignis);

  struct Zustand;
  std::unique_ptr<Zustand> z_;
};

// The backend's one bridge, made at the first call and kept on the backend
// as its attribute "eingaenge_bruecke"; its start work runs on the first
// pass of the event loop.
EingaengeBruecke* bruecke_anhaengen(QObject& backend, config::Einstellungen* config, Teile teile = {});

// Tests: forget the current bridge and every waiting delivery.
void _zuruecksetzen();

}  // namespace quorvel::eingaenge::bruecke
