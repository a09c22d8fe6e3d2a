#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "sessions/sitzung_steuerung.h"
#include "sessions/steuerung/aufnahme.h"
#include "sessions/steuerung/ausgaenge.h"
#include "sessions/steuerung/bildwahl.h"
#include "sessions/steuerung/erk_lauf.h"
#include "sessions/steuerung/mikrofone.h"

// The session recording bridge that QML knows as `Sitzung`: states and
// choices for the recording window, all slow work on bridge-owned workers
// whose outcomes come back queued to the interface thread. The Qt target of
// sessions; the rules it applies live Qt-free in sessions/steuerung/.
namespace quorvel::sitzung_spieler {
class Spieler;
}

namespace quorvel::ui_qml::sitzung_steuerung {

// A microphone stream for the level preview before a recording.
class VorStrom {
 public:
  virtual ~VorStrom() = default;
  // Returns once the stream is open, raising when it does not open.
  virtual void start(double warte_s) = 0;
  virtual void stop() = 0;
};
using VorFabrik = std::function<std::shared_ptr<VorStrom>(std::function<void(std::span<const float>)> auf_ton)>;

// The collaborators a bridge is built with; each empty one is the real
// thing.
struct Optionen {
  AufnahmeFabrik fabrik;
  // Replaces the save step: (recording, storage place) → the user file.
  std::function<std::filesystem::path(Aufnahme& aufnahme, const std::string& ziel)> speichern;
  // The owner key of new recordings; none or empty: the account's.
  std::function<std::optional<std::string>()> owner;
  std::filesystem::path basis;
  // Writes the user file of a stopped session into a folder (the session
  // core's save by default); the place where a storage fault shows.
  std::function<std::filesystem::path(const std::filesystem::path& sitzungsordner, const std::string& owner,
                                      const std::filesystem::path& ziel, const std::string& qualitaet)>
      ablegen;
  // The player of a list entry: (user file, recognition file, mixed);
  // empty: the session player's choice for a recording.
  std::function<std::shared_ptr<sitzung_spieler::Spieler>(const std::filesystem::path& datei,
                                                          const std::filesystem::path& erkennung, bool gemischt)>
      spieler;
  // Finds a recording child that still records under the base folder and
  // takes it over; empty: the recording child's own discovery.
  std::function<std::shared_ptr<Aufnahme>(const std::filesystem::path& basis, sitzung::Ereignis auf_ereignis)>
      uebernehmen;
  // Builds recognition runs; empty: the session recognition core over the
  // dictation's recognition (none before setze_erkennung).
  ErkFabrik erkennung;
  // The level preview's stream; empty: the session microphone, or the
  // system's default input.
  VorFabrik vor_fabrik;
  // (reason, screens): an empty reason when filming works; empty: the
  // screen recording's own answer.
  std::function<std::pair<std::string, std::vector<BildEintrag>>()> bildschirme_quelle;
  // Whether a video encoder opens here: "" or the reason; empty: the screen
  // recording's probe (it runs only without a replacement screen source).
  std::function<std::string()> kodierer_probe;
  // The input devices; empty: the audio layer's list.
  std::function<std::vector<audio::Eingabegeraet>()> geraete_quelle;
  // The readable name of the dictation's microphone; empty: the default
  // input device's.
  std::function<std::string()> diktat_mikrofon;
  // The active playback outputs; empty: the machine's.
  std::function<std::vector<Ausgang>()> ausgaenge_quelle;
  // Monotonic seconds for the device lists' period; empty: the steady clock.
  std::function<double()> uhr_s;
  // Where text exports go; empty or giving "": the export's own folder.
  std::function<std::filesystem::path()> export_ordner;
  // A recording's stored AI summary in the writers' form (null or an empty
  // object for none), by its folder.
  std::function<nlohmann::ordered_json(const std::string& ordner)> zusammenfassung;
  // Moves a file into the recycle bin; true when it is gone from its place.
  std::function<bool(const std::filesystem::path& datei)> papierkorb;
  // Shows a file selected in the file manager; false when that failed.
  std::function<bool(const std::filesystem::path& datei)> datei_zeigen;
  // The folder dialog: (title, start folder) → the chosen folder, "" for a
  // cancel; empty: Qt's, behind the one-dialog guard.
  std::function<std::string(const std::string& titel, const std::string& start)> ordner_dialog;
  // Opens a folder with the desktop's handler.
  std::function<void(const std::filesystem::path& ordner)> ordner_zeigen;
  // Runs `was` on the interface thread after `ms`; empty: a Qt timer.
  std::function<void(int ms, std::function<void()> was)> spaeter;
  // How long the stop before the end of the program may hold it up.
  double stopp_frist_s = 5.0;
  bool rettung_beim_start = false;
};

class Sitzung : public QObject, public SitzungSteuerung {
  Q_OBJECT
  Q_PROPERTY(QString zustand READ _get_zustand NOTIFY geaendert)
  Q_PROPERTY(bool gerettet READ _get_gerettet NOTIFY geaendert)
  Q_PROPERTY(QString bildStoerung READ _get_bild_stoerung NOTIFY bildStoerungGeaendert)
  Q_PROPERTY(bool ohneVideo READ _get_ohne_video NOTIFY geaendert)
  Q_PROPERTY(bool alsWav READ _get_als_wav NOTIFY geaendert)
  Q_PROPERTY(QString datei READ _get_datei NOTIFY geaendert)
  Q_PROPERTY(QString fehlerText READ _get_fehler NOTIFY geaendert)
  Q_PROPERTY(int sekunden READ _get_sekunden NOTIFY taktGeaendert)
  Q_PROPERTY(double pegel READ _get_pegel NOTIFY taktGeaendert)
  Q_PROPERTY(QString quelle READ _get_quelle NOTIFY wahlGeaendert)
  Q_PROPERTY(QString speicherort READ _get_ort NOTIFY wahlGeaendert)
  Q_PROPERTY(QString speicherortKurz READ _get_ort_kurz NOTIFY wahlGeaendert)
  Q_PROPERTY(QString speicherortArt READ _get_ort_art NOTIFY wahlGeaendert)
  Q_PROPERTY(bool hinweisNoetig READ _get_hinweis NOTIFY wahlGeaendert)
  Q_PROPERTY(bool erstesMal READ _get_erstes_mal NOTIFY wahlGeaendert)
  Q_PROPERTY(QString mikrofonName READ _get_mikrofon NOTIFY wahlGeaendert)
  Q_PROPERTY(QVariantList mikrofone READ _get_mikrofone NOTIFY wahlGeaendert)
  Q_PROPERTY(QVariantList ausgaenge READ _get_ausgaenge NOTIFY wahlGeaendert)
  Q_PROPERTY(QString ausgabeName READ _get_ausgabe_name NOTIFY wahlGeaendert)
  Q_PROPERTY(bool ausgabeFest READ _get_ausgabe_fest NOTIFY wahlGeaendert)
  Q_PROPERTY(QVariantList bildschirme READ _get_bildschirme NOTIFY wahlGeaendert)
  Q_PROPERTY(bool bildMoeglich READ _get_bild_moeglich NOTIFY wahlGeaendert)
  Q_PROPERTY(QString bildWahl READ _get_bild_wahl NOTIFY wahlGeaendert)
  Q_PROPERTY(QString qualitaet READ _get_qualitaet NOTIFY wahlGeaendert)
  Q_PROPERTY(int bildrate READ _get_bildrate NOTIFY wahlGeaendert)
  Q_PROPERTY(int bildhoehe READ _get_bildhoehe NOTIFY wahlGeaendert)
  Q_PROPERTY(QVariantMap groessen READ _get_groessen NOTIFY wahlGeaendert)
  Q_PROPERTY(QVariantList sitzungen READ _get_sitzungen NOTIFY listeGeaendert)
  Q_PROPERTY(QString spielOrdner READ _get_spiel_ordner NOTIFY spielGeaendert)
  Q_PROPERTY(bool spielLaeuft READ _get_spiel_laeuft NOTIFY spielGeaendert)
  Q_PROPERTY(double spielAnteil READ _get_spiel_anteil NOTIFY spielGeaendert)
  Q_PROPERTY(QString erkOrdner READ _get_erk_ordner NOTIFY erkGeaendert)
  Q_PROPERTY(QString erkZustand READ _get_erk_zustand NOTIFY erkGeaendert)
  Q_PROPERTY(bool erkBelegt READ _get_erk_belegt NOTIFY erkGeaendert)
  Q_PROPERTY(double erkAnteil READ _get_erk_anteil NOTIFY erkGeaendert)
  Q_PROPERTY(double erkRest READ _get_erk_rest NOTIFY erkGeaendert)
  Q_PROPERTY(QString erkSatz READ _get_erk_satz NOTIFY erkGeaendert)
  Q_PROPERTY(bool erkWartet READ _get_erk_wartet NOTIFY erkGeaendert)
  Q_PROPERTY(int erkFehlerStellen READ _get_erk_fehlerstellen NOTIFY erkGeaendert)
  Q_PROPERTY(QString erkFehler READ _get_erk_fehler NOTIFY erkGeaendert)
  Q_PROPERTY(QString gespeichertDatei READ _get_gespeichert NOTIFY gespeichertGeaendert)
  Q_PROPERTY(QString gespeichertOrt READ _get_gespeichert_ort NOTIFY gespeichertGeaendert)
  Q_PROPERTY(QString speicherFehler READ _get_speicher_fehler NOTIFY gespeichertGeaendert)
  Q_PROPERTY(bool speichertGerade READ _get_speichert NOTIFY gespeichertGeaendert)
  Q_PROPERTY(double pegelMikro READ _get_pegel_mikro NOTIFY taktGeaendert)
  Q_PROPERTY(double pegelPc READ _get_pegel_pc NOTIFY taktGeaendert)
  Q_PROPERTY(int markenAnzahl READ _get_marken_anzahl NOTIFY markenGeaendert)
  Q_PROPERTY(QString reiterGemerkt READ _get_reiter_gemerkt NOTIFY wahlGeaendert)
  Q_PROPERTY(QString aufnahmeGemerkt READ _get_aufnahme_gemerkt NOTIFY wahlGeaendert)

 public:
  Sitzung(Hinterland backend, QObject* parent = nullptr, Optionen optionen = {});
  ~Sitzung() override;

  void setze_erkennung(Erkennung erkenne, Nebentuer tuer, Diktatlage lage) override;
  // Built anew on every call; each provider reads the state of its call.
  std::optional<AbschriftAnbieter> abschrift_anbieter() override;
  // The dictation engine runs on a graphics card; false before
  // setze_erkennung or when that cannot be told.
  bool _hat_gpu() const;
  // This machine's recognition tempo for the list's estimates.
  double _erk_faktor() const;

  // The state the quit and the developer tools see; interface thread.
  bool _fest() const;

 Q_SIGNALS:
  void geaendert();
  void bildStoerungGeaendert();
  void taktGeaendert();
  void wahlGeaendert();
  void listeGeaendert();
  void spielGeaendert();
  void seiteGewuenscht(const QString& name);
  void erkGeaendert();
  void gespeichertGeaendert();
  void markenGeaendert();
  void reiterGewuenscht(const QString& name);
  void _vomThread(const QString& was, const QString& wert, const QString& fehler);
  void _vomSpieler(const QString& was, const QVariant& spieler);
  void _erkVomThread(const QVariant& lauf, const QString& was, const QVariant& wert);

 public Q_SLOTS:
  void geraeteNeuLesen();
  void sichernVorEnde();
  void setAusgabe(const QString& gid);
  void ausgaengeNeuLesen();
  bool markieren();
  void merkeAufnahme(const QString& kennung);
  void merkeReiter(const QString& name);
  void zeigeReiter(const QString& name);
  QString nimmReiterWunsch();
  void vorhoeren(bool an);
  void setQuelle(const QString& quelle);
  void setSpeicherort(const QString& art);
  void waehleOrdner();
  void setQualitaet(const QString& wert);
  void setBildrate(int wert);
  void setBildhoehe(int wert);
  void setMikrofon(const QString& name);
  void setBild(const QString& name);
  void hinweisGesehen();
  void auffrischen();
  void starten();
  void pausieren();
  void weiter();
  void stoppen();
  void ordnerOeffnen();
  void schliessen();
  void listeLesen();
  void zeigeSeite(const QString& name);
  void anhoeren(const QString& ordner);
  void springe(double anteil);
  void anhoerenStopp();
  void zeigen(const QString& ordner);
  void loeschen(const QString& ordner);
  void erkennen(const QString& ordner);
  void erkPause();
  void erkWeiter();
  void erkAbbrechen();
  void erkNochEinmal(const QString& ordner);
  QString zeitSatz(const QString& was, double sekunden);
  QVariantList textVon(const QString& ordner);
  int stellenVon(const QString& ordner);
  bool kopieren(const QString& ordner);
  void speichern(const QString& ordner, const QString& art);
  void zeigeDatei(const QString& pfad);

 private:
  struct Innen;
  struct JobErgebnis;
  struct ErkLauf;

  QString _get_zustand() const;
  bool _get_gerettet() const;
  QString _get_bild_stoerung() const;
  bool _get_ohne_video() const;
  bool _get_als_wav() const;
  QString _get_datei() const;
  QString _get_fehler() const;
  int _get_sekunden() const;
  double _get_pegel() const;
  QString _get_quelle() const;
  QString _get_ort() const;
  QString _get_ort_kurz() const;
  QString _get_ort_art() const;
  bool _get_hinweis() const;
  bool _get_erstes_mal() const;
  QString _get_mikrofon() const;
  QVariantList _get_mikrofone() const;
  QVariantList _get_ausgaenge() const;
  QString _get_ausgabe_name() const;
  bool _get_ausgabe_fest() const;
  QVariantList _get_bildschirme() const;
  bool _get_bild_moeglich() const;
  QString _get_bild_wahl() const;
  QString _get_qualitaet() const;
  int _get_bildrate() const;
  int _get_bildhoehe() const;
  QVariantMap _get_groessen() const;
  QVariantList _get_sitzungen() const;
  QString _get_spiel_ordner() const;
  bool _get_spiel_laeuft() const;
  double _get_spiel_anteil() const;
  QString _get_erk_ordner() const;
  QString _get_erk_zustand() const;
  bool _get_erk_belegt() const;
  double _get_erk_anteil() const;
  double _get_erk_rest() const;
  QString _get_erk_satz() const;
  bool _get_erk_wartet() const;
  int _get_erk_fehlerstellen() const;
  QString _get_erk_fehler() const;
  QString _get_gespeichert() const;
  QString _get_gespeichert_ort() const;
  QString _get_speicher_fehler() const;
  bool _get_speichert() const;
  double _get_pegel_mikro() const;
  double _get_pegel_pc() const;
  int _get_marken_anzahl() const;
  QString _get_reiter_gemerkt() const;
  QString _get_aufnahme_gemerkt() const;

  nlohmann::ordered_json _cfg(const std::string& schluessel, const nlohmann::ordered_json& vorgabe = nullptr) const;
  void _merke(const std::string& schluessel, const nlohmann::ordered_json& wert);
  QString _tr(const std::string& schluessel) const;
  struct Setze {
    QString fehler;
  };
  void _setze(const QString& zustand, const Setze& wie = {});
  void _im_thread(const std::string& was, std::function<JobErgebnis()> arbeit);
  void _job_zurueck(unsigned long long nr, const std::string& was, const JobErgebnis& ergebnis);
  void _zurueck(const QString& was, const QString& wert, const QString& fehler);
  void _ereignis(const std::string& name, const std::map<std::string, std::string>& daten);
  void _takt();
  void _speichere();
  void _folgen_merken(const std::filesystem::path& ordner);
  void _zur_rettung(const std::shared_ptr<Aufnahme>& s);
  void _retten_beim_ersten_mal();
  void _uebernehmen();
  void _uebernommen_zeigen(const std::shared_ptr<Aufnahme>& fern);
  std::filesystem::path _basis_ordner() const;
  std::string _vorgabe_ort() const;
  std::string _videos_ort() const;
  std::string _qualitaet() const;
  void _setze_bild_stoerung(const QString& grund);
  void _spaeter(int ms, std::function<void()> was);
  QVariantMap _eintrag(const QString& ordner) const;
  std::shared_ptr<const nlohmann::ordered_json> _erk_saetze(const QString& ordner);
  void _export_zurueck(const std::string& pfad, const std::string& fehler);
  std::string _ausgabe_wirksam() const;
  std::shared_ptr<const std::vector<MikroGruppe>> _mikro_gruppen() const;
  std::optional<MikroGruppe> _sitzungs_mikro() const;
  // Raises what the device list raises.
  DiktatMikro _diktat_mikro(bool frisch) const;
  void _erk_starte(const QString& ordner, const QString& datei, const std::string& modus);
  void _erk_stoppe(const std::shared_ptr<ErkLauf>& lauf, std::function<void(bool sauber)> danach = {});
  void _erk_zurueck(const std::shared_ptr<ErkLauf>& lauf, const std::string& was, const nlohmann::ordered_json& wert);
  void _erk_melden(bool sofort = false);
  nlohmann::ordered_json _erk_stand() const;
  const std::pair<std::string, std::vector<BildEintrag>>& _bild_umgebung(bool frisch = false) const;
  std::optional<BildEintrag> _bild_eintrag(bool frisch = false) const;
  void _bild_probe_starten();
  bool _vor_soll() const;
  void _vor_pruefen();
  void _vor_neu();
  void _vor_start();
  void _vor_stopp();
  void _vor_takt();
  void _spieler_zurueck(const std::string& was, const sitzung_spieler::Spieler* spieler);

  std::unique_ptr<Innen> d_;
};

// Whether a live bridge is starting, recording, saving or rescuing: then the
// program must not end by itself. Any thread; true when in doubt.
bool beschaeftigt() noexcept;
// The program closes: every live bridge halts its running recording, so its
// sound is on disk; the rescue saves it at the next start. Interface thread.
void alle_sichern() noexcept;

}  // namespace quorvel::ui_qml::sitzung_steuerung
