#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

#include <nlohmann/json.hpp>

#include <any>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/bote.h"
#include "notes/bruecke/dienst.h"
#include "notes/dashboard/seitenstand.h"

namespace quorvel::config {
class Config;
}
namespace quorvel::sprachnotizen::einstellungen {
struct Einstellungen;
}
namespace quorvel::sprachnotizen::alte_app {
class AlteApp;
class Wache;
}  // namespace quorvel::sprachnotizen::alte_app
namespace quorvel::handy::dienst {
class HandyDienst;
}
namespace quorvel::sprachnotizen::notizen_cloud {
class CloudAbgleich;
}

// The notes dashboard's one bridge to QML, the context property
// `Sprachnotizen`: read-only properties with change signals for all the
// pages show, slots for all they do. It holds no network, microphone or model
// code: it builds the voice notes service (or the fallback store) at the
// first activation and runs every slow job on one of its three workers;
// results and service reports come back only through its seven private
// signals, queued to the interface thread, which alone touches its fields.
// No exception reaches Qt: getters and slots never throw.
// May include: Qt Core, the notes service's interface and types, core.
namespace quorvel::zeitgeber {
class Takt;
class Zeitgeber;
}  // namespace quorvel::zeitgeber

namespace quorvel::sprachnotizen_bruecke {

class Arbeiter;

// Where the job result and the listening situation travel as maps.
struct Lage {
  bool ok = false;
  std::string grund;
  bool operator==(const Lage&) const = default;
};

using Oeffner = std::function<void(const std::string& argument, bool roh)>;
// Loads the small wake model, reporting (bytes done, bytes total); the
// model file's path. Raises what the download raises.
using ModellLaden =
    std::function<std::filesystem::path(const std::function<void(std::int64_t fertig, std::int64_t gesamt)>& fortschritt)>;
// Builds the notes-cloud sync for the notes folder, not yet started.
using CloudFabrik = std::function<std::unique_ptr<sprachnotizen::notizen_cloud::CloudAbgleich>(
    const std::filesystem::path& ordner, std::function<void()> bei_aenderung,
    std::function<void(const std::string& zustand)> bei_zustand)>;
struct BrueckenOptionen {
  // Notes folder when the settings name none (else the standard folder).
  std::optional<std::filesystem::path> ordner;
  // Builds the service instead of the voice notes service; switches real
  // operation off.
  DienstFabrik fabrik;
  // Every job at once on the calling thread; no workers.
  bool synchron = false;
  // The program's settings, only read; none: the parent's, when it has a
  // `config` property holding them, else none.
  const config::Config* config = nullptr;
  // Settings, page state and kept recordings; none: nothing on disk.
  std::optional<std::filesystem::path> daten;
  std::optional<std::filesystem::path> alte_einstellungen;
  // Further arguments of the voice notes service, by name (see
  // echter_dienst); the bridge keeps its own copy.
  DienstOptionen dienst_optionen;
  Oeffner oeffner;  // empty: the file manager
  // Usage meter of the usage display; none: the service's own.
  std::shared_ptr<VerbrauchsMesser> verbrauch;
  // Detector of the older notes app; none: in real operation a new one.
  std::shared_ptr<sprachnotizen::alte_app::AlteApp> alte_app;
  // None: in real operation the model manager's download.
  ModellLaden modell_laden;
  std::optional<std::filesystem::path> modellordner;
  // None: in real operation the program's own sync.
  CloudFabrik cloud;
  // The fallback store's maker, for when the service cannot be built.
  DienstFabrik notdienst;
  // The timers' factory; empty: Qt timers that are children of the bridge.
  std::function<std::unique_ptr<zeitgeber::Zeitgeber>(QObject& bruecke)> uhrwerk;
};

// The program's one usage meter behind both the usage view and every service
// the bridge builds (a folder change builds a new one): the services report
// into it, the view reads it, the bridge closes it. None given: one in
// `o.daten`, or nothing without a data folder.
void verbrauch_teilen(BrueckenOptionen& o, std::shared_ptr<sprachnotizen::verbrauch::Verbrauch> v = nullptr);

class SprachnotizenBruecke : public QObject {
  Q_OBJECT

  Q_PROPERTY(bool alteApp READ alteApp NOTIFY alteAppChanged)
  Q_PROPERTY(bool alteAppAutostart READ alteAppAutostart NOTIFY alteAppChanged)
  Q_PROPERTY(bool alteAppWirdBeendet READ alteAppWirdBeendet NOTIFY alteAppChanged)
  Q_PROPERTY(bool alteAppTrotzdem READ alteAppTrotzdem NOTIFY alteAppChanged)
  Q_PROPERTY(bool alteAppFehlgeschlagen READ alteAppFehlgeschlagen NOTIFY alteAppChanged)
  Q_PROPERTY(bool kleinesModellFehlt READ kleinesModellFehlt NOTIFY kleinChanged)
  Q_PROPERTY(bool kleinLaedt READ kleinLaedt NOTIFY kleinChanged)
  Q_PROPERTY(double kleinAnteil READ kleinAnteil NOTIFY kleinChanged)
  Q_PROPERTY(QString kleinFehler READ kleinFehler NOTIFY kleinChanged)
  Q_PROPERTY(QString cloudZustand READ cloudZustand NOTIFY cloudChanged)
  Q_PROPERTY(bool cloudMeldung READ cloudMeldung NOTIFY cloudChanged)
  Q_PROPERTY(QVariantList notizen READ notizen NOTIFY notizenChanged)
  Q_PROPERTY(int anzahl READ anzahl NOTIFY notizenChanged)
  Q_PROPERTY(int wichtig READ wichtig NOTIFY notizenChanged)
  Q_PROPERTY(int erledigtAnzahl READ erledigtAnzahl NOTIFY notizenChanged)
  Q_PROPERTY(bool bereit READ bereit NOTIFY bereitChanged)
  Q_PROPERTY(bool hoerenVerfuegbar READ hoerenVerfuegbar NOTIFY bereitChanged)
  Q_PROPERTY(QString hoerenGrund READ hoerenGrund NOTIFY bereitChanged)
  Q_PROPERTY(bool mikrofonOffen READ mikrofonOffen NOTIFY zustandChanged)
  Q_PROPERTY(QString zustand READ zustand NOTIFY zustandChanged)
  Q_PROPERTY(QString lausch READ lausch NOTIFY zustandChanged)
  Q_PROPERTY(double pegel READ pegel NOTIFY pegelChanged)
  Q_PROPERTY(bool zuhoeren READ zuhoeren NOTIFY zuhoerenChanged)
  Q_PROPERTY(QString korbId READ korbId NOTIFY korbChanged)
  Q_PROPERTY(QString korbTitel READ korbTitel NOTIFY korbChanged)
  Q_PROPERTY(QVariantList wartend READ wartend NOTIFY wartendChanged)
  Q_PROPERTY(QString ordner READ ordner NOTIFY bereitChanged)
  Q_PROPERTY(QVariantMap einstellungen READ einstellungen NOTIFY einstellungenChanged)
  Q_PROPERTY(int zoomProzent READ zoomProzent NOTIFY einstellungenChanged)
  Q_PROPERTY(bool bewegungAn READ bewegungAn NOTIFY einstellungenChanged)
  Q_PROPERTY(bool weckwortAn READ weckwortAn NOTIFY einstellungenChanged)
  Q_PROPERTY(bool willkommen READ willkommen NOTIFY einstellungenChanged)
  Q_PROPERTY(bool einfuehrung READ einfuehrung NOTIFY einstellungenChanged)
  Q_PROPERTY(bool immerVorne READ immerVorne NOTIFY einstellungenChanged)
  Q_PROPERTY(QString meldungText READ meldungText NOTIFY meldungTextChanged)
  Q_PROPERTY(QVariantMap toast READ toast NOTIFY toastChanged)
  Q_PROPERTY(QString neuId READ neuId NOTIFY hervorChanged)
  Q_PROPERTY(int sprungNr READ sprungNr NOTIFY hervorChanged)
  Q_PROPERTY(QVariantList wellen READ wellen NOTIFY wellenChanged)
  Q_PROPERTY(QString laufzeit READ laufzeit NOTIFY wellenChanged)
  Q_PROPERTY(bool fensterOffen READ fensterOffen NOTIFY fensterChanged)
  Q_PROPERTY(QVariantList pruefungen READ pruefungen NOTIFY bereitschaftChanged)
  Q_PROPERTY(bool bereitschaftBekannt READ bereitschaftBekannt NOTIFY bereitschaftChanged)
  Q_PROPERTY(bool allesBereit READ allesBereit NOTIFY bereitschaftChanged)
  Q_PROPERTY(bool mikrofonFehlt READ mikrofonFehlt NOTIFY bereitschaftChanged)
  Q_PROPERTY(QString fortschrittText READ fortschrittText NOTIFY bereitschaftChanged)
  Q_PROPERTY(bool modellLaedt READ modellLaedt NOTIFY bereitschaftChanged)
  Q_PROPERTY(double fortschrittAnteil READ fortschrittAnteil NOTIFY bereitschaftChanged)
  Q_PROPERTY(QString indexPfad READ indexPfad NOTIFY einstellungenChanged)
  Q_PROPERTY(QVariantList geraete READ geraete NOTIFY geraeteChanged)
  Q_PROPERTY(bool mikrofonAutomatisch READ mikrofonAutomatisch NOTIFY einstellungenChanged)
  Q_PROPERTY(QVariantList ausgaben READ ausgaben NOTIFY geraeteChanged)
  Q_PROPERTY(int ausgabeWahl READ ausgabeWahl NOTIFY geraeteChanged)
  Q_PROPERTY(QVariantList sprachen READ sprachen NOTIFY einstellungenChanged)
  Q_PROPERTY(int spracheWahl READ spracheWahl NOTIFY einstellungenChanged)
  Q_PROPERTY(QString ordnerRoh READ ordnerRoh NOTIFY einstellungenChanged)
  Q_PROPERTY(bool schluesselVorhanden READ schluesselVorhanden NOTIFY schluesselChanged)
  Q_PROPERTY(int schluesselGueltig READ schluesselGueltig NOTIFY schluesselChanged)
  Q_PROPERTY(QString schluesselErgebnis READ schluesselErgebnis NOTIFY schluesselChanged)
  Q_PROPERTY(QString schluesselErgebnisSchluessel READ schluesselErgebnisSchluessel NOTIFY schluesselChanged)
  Q_PROPERTY(QVariantList verbrauchOben READ verbrauchOben NOTIFY verbrauchChanged)
  Q_PROPERTY(QVariantList verbrauchKacheln READ verbrauchKacheln NOTIFY verbrauchChanged)
  Q_PROPERTY(QVariantMap verbrauchGraph READ verbrauchGraph NOTIFY verbrauchChanged)
  Q_PROPERTY(QVariantList verbrauchTeile READ verbrauchTeile NOTIFY verbrauchChanged)
  Q_PROPERTY(QVariantList verbrauchDiktate READ verbrauchDiktate NOTIFY verbrauchChanged)
  Q_PROPERTY(int verbrauchDiktateSumme READ verbrauchDiktateSumme NOTIFY verbrauchChanged)
  Q_PROPERTY(bool verbrauchDiktateAlle READ verbrauchDiktateAlle NOTIFY verbrauchChanged)
  Q_PROPERTY(int verbrauchGroesse READ verbrauchGroesse NOTIFY verbrauchChanged)
  Q_PROPERTY(int verbrauchZeitraum READ verbrauchZeitraum NOTIFY verbrauchChanged)

 public:
  using Optionen = BrueckenOptionen;
  explicit SprachnotizenBruecke(QObject* parent = nullptr, Optionen o = {});
  ~SprachnotizenBruecke() override;

  bool alteApp() const noexcept;
  bool alteAppAutostart() const noexcept;
  bool alteAppWirdBeendet() const noexcept;
  bool alteAppTrotzdem() const noexcept;
  bool alteAppFehlgeschlagen() const noexcept;
  bool kleinesModellFehlt() const noexcept;
  bool kleinLaedt() const noexcept;
  double kleinAnteil() const noexcept;
  QString kleinFehler() const noexcept;
  QString cloudZustand() const noexcept;
  bool cloudMeldung() const noexcept;
  QVariantList notizen() const noexcept;
  int anzahl() const noexcept;
  int wichtig() const noexcept;
  int erledigtAnzahl() const noexcept;
  bool bereit() const noexcept;
  bool hoerenVerfuegbar() const noexcept;
  QString hoerenGrund() const noexcept;
  bool mikrofonOffen() const noexcept;
  QString zustand() const noexcept;
  QString lausch() const noexcept;
  double pegel() const noexcept;
  bool zuhoeren() const noexcept;
  QString korbId() const noexcept;
  QString korbTitel() const noexcept;
  QVariantList wartend() const noexcept;
  QString ordner() const noexcept;
  QVariantMap einstellungen() const noexcept;
  int zoomProzent() const noexcept;
  bool bewegungAn() const noexcept;
  bool weckwortAn() const noexcept;
  bool willkommen() const noexcept;
  bool einfuehrung() const noexcept;
  bool immerVorne() const noexcept;
  QString meldungText() const noexcept;
  QVariantMap toast() const noexcept;
  QString neuId() const noexcept;
  int sprungNr() const noexcept;
  QVariantList wellen() const noexcept;
  QString laufzeit() const noexcept;
  bool fensterOffen() const noexcept;
  QVariantList pruefungen() const noexcept;
  bool bereitschaftBekannt() const noexcept;
  bool allesBereit() const noexcept;
  bool mikrofonFehlt() const noexcept;
  QString fortschrittText() const noexcept;
  bool modellLaedt() const noexcept;
  double fortschrittAnteil() const noexcept;
  QString indexPfad() const noexcept;
  QVariantList geraete() const noexcept;
  bool mikrofonAutomatisch() const noexcept;
  QVariantList ausgaben() const noexcept;
  int ausgabeWahl() const noexcept;
  QVariantList sprachen() const noexcept;
  int spracheWahl() const noexcept;
  QString ordnerRoh() const noexcept;
  bool schluesselVorhanden() const noexcept;
  int schluesselGueltig() const noexcept;
  QString schluesselErgebnis() const noexcept;
  QString schluesselErgebnisSchluessel() const noexcept;
  QVariantList verbrauchOben() const noexcept;
  QVariantList verbrauchKacheln() const noexcept;
  QVariantMap verbrauchGraph() const noexcept;
  QVariantList verbrauchTeile() const noexcept;
  QVariantList verbrauchDiktate() const noexcept;
  int verbrauchDiktateSumme() const noexcept;
  bool verbrauchDiktateAlle() const noexcept;
  int verbrauchGroesse() const noexcept;
  int verbrauchZeitraum() const noexcept;

 public Q_SLOTS:
  void alte_app_trotzdem() noexcept;
  void alte_app_beenden() noexcept;
  void alte_app_autostart_entfernen() noexcept;
  void kleines_modell_laden() noexcept;
  void aktivieren() noexcept;
  void toast_schliessen() noexcept;
  QString toast_handlung() noexcept;
  void hervorheben(const QString& nid) noexcept;
  void modell_laden_abbrechen() noexcept;
  void titel_modell_vorladen() noexcept;
  QVariantList kacheln_fuer(const QString& suchtext, bool erledigte_zeigen) noexcept;
  QVariantMap detail_fuer(const QString& nid) noexcept;
  int anzahlOffen() noexcept;
  void zuhoeren_setzen(bool an) noexcept;
  QString lauschen_umschalten() noexcept;
  void jetzt_sprechen() noexcept;
  void aufnahme_starten() noexcept;
  void diktieren() noexcept;
  void aufnahme_beenden() noexcept;
  void aufnahme_verwerfen() noexcept;
  bool schreiben(const QString& text) noexcept;
  bool neu_getippt(const QString& text) noexcept;
  bool uebernehmen(const QString& text, const QString& handy_id = QString()) noexcept;
  bool istUebernommen(const QString& handy_id) noexcept;
  void prioritaet_setzen(const QString& nid, int p) noexcept;
  void prio_anzeige_setzen(const QString& nid, int anzeige) noexcept;
  void erledigt_setzen(const QString& nid, bool ja) noexcept;
  void titel_setzen(const QString& nid, const QString& titel) noexcept;
  void text_setzen(const QString& nid, const QString& text) noexcept;
  void text_aendern(const QString& nid, const QString& text) noexcept;
  void texte_speichern() noexcept;
  void loeschen(const QString& nid) noexcept;
  void papierkorb(const QString& nid) noexcept;
  void rueckgaengig() noexcept;
  void korb_vergessen() noexcept;
  bool kopieren(const QString& nid) noexcept;
  void ordner_zeigen(const QString& nid) noexcept;
  void ordner_oeffnen() noexcept;
  bool weitergeben(const QString& nid, const QString& art, const QString& ziel) noexcept;
  void einstellung_setzen(const QString& name, const QVariant& wert) noexcept;
  void farbe_setzen(int stufe, int farbe) noexcept;
  void zoom_schritt(int richtung) noexcept;
  void willkommen_verstanden() noexcept;
  void einfuehrung_fertig(bool einschalten) noexcept;
  void hintergrund_hinweis_gesehen() noexcept;
  QString handlung(int n) noexcept;
  void vorwaermen() noexcept;
  void ton_testen() noexcept;
  void einstellungen_sichtbar(bool an) noexcept;
  void mikrofon_gewaehlt(int i) noexcept;
  void mikrofon_automatisch_waehlen() noexcept;
  void ausgabe_gewaehlt(int i) noexcept;
  void sprache_gewaehlt(int i) noexcept;
  void pfad_setzen(int feld, const QString& pfad) noexcept;
  QVariantMap ordner_inhalt(const QString& pfad) noexcept;
  void schluessel_setzen(const QString& schluessel) noexcept;
  void schluessel_pruefen() noexcept;
  void schluessel_entfernen() noexcept;
  void verbrauch_sichtbar(bool an) noexcept;
  void verbrauch_reiter(bool offen) noexcept;
  void verbrauch_wahl(int groesse, int zeitraum) noexcept;
  void verbrauch_diktate_mehr() noexcept;
  void fenster_oeffnen() noexcept;
  void fenster_zu() noexcept;
  bool schliessen_fragen() noexcept;
  void fenster_lage_merken(int x, int y, int breite, int hoehe, bool maximiert) noexcept;
  void schliessen() noexcept;

  void _selbststart() noexcept;
  void _alte_app_takt() noexcept;
  void _klein_fortschritt(double anteil) noexcept;
  void _cloud_konto_neu() noexcept;
  void _cloud_zustand_da(const QString& z) noexcept;
  void _neu_laden_bald() noexcept;
  void _neu_laden() noexcept;
  void _fertig(const QString& name, const QVariant& erg) noexcept;
  void _zustand_da(const QString& z) noexcept;
  void _pegel_ablesen() noexcept;
  void _laufzeit_ticken() noexcept;
  void _dienst_meldung(const QString& art, const QString& text) noexcept;
  void _toast_ablaufen() noexcept;
  void _hervorhebung_ablaufen() noexcept;
  void _pruef_vergessen() noexcept;
  void _geraete_lesen() noexcept;
  void _verbrauch_messen() noexcept;

 Q_SIGNALS:
  void notizenChanged();
  void zustandChanged();
  void pegelChanged();
  void zuhoerenChanged();
  void korbChanged();
  void wartendChanged();
  void bereitChanged();
  void uebernommenChanged();
  void einstellungenChanged();
  void bereitschaftChanged();
  void toastChanged();
  void hervorChanged();
  void wellenChanged();
  void meldungTextChanged();
  void geraeteChanged();
  void schluesselChanged();
  void verbrauchChanged();
  void fensterChanged();
  void alteAppChanged();
  void kleinChanged();
  void cloudChanged();
  void meldung(const QString& art, const QString& text);
  void fensterWunsch(bool offen);
  void umbenannt(const QString& alt, const QString& neu);
  // Emitted from other threads only through the bridge's own relay.
  void _sig_aenderung(QPrivateSignal);
  void _sig_zustand(const QString& zustand, QPrivateSignal);
  void _sig_meldung(const QString& art, const QString& text, QPrivateSignal);
  void _sig_fertig(const QString& name, const QVariant& erg, QPrivateSignal);
  void _sig_klein(double anteil, QPrivateSignal);
  void _sig_alte_ende(QPrivateSignal);
  void _sig_cloud(const QString& zustand, QPrivateSignal);

 public:
  // Plain operations, reached from C++ only.
  using Auftrag = std::function<QVariant()>;
  // Runs `fn` as job `name` on `pool` (none: the job worker); its one result
  // arrives through `_sig_fertig`, at once when synchronous. Dropped silently
  // after closing.
  void _ausfuehren(const QString& name, Auftrag fn, const QVariant& daten = {}, Arbeiter* pool = nullptr) noexcept;
  void _hoeren_auftrag(const QString& name, Auftrag fn) noexcept;
  // None when synchronous or closed; made on first use.
  Arbeiter* _laden_pool() noexcept;
  std::pair<std::shared_ptr<NotizDienst>, bool> _dienst_bauen();
  // A fresh settings record for the service; raises when it cannot be built.
  sprachnotizen::einstellungen::Einstellungen _einstellungen() const;
  std::optional<std::string> _mikrofon_waehlen() const noexcept;
  // Runs on the listening worker.
  QVariant _an_dienst_hoeren(const std::shared_ptr<NotizDienst>& d, bool an) const;
  static Lage _lage_von(NotizDienst* d) noexcept;
  void _lage_setzen(const QVariant& satz) noexcept;
  void _meldung_setzen(const QString& text) noexcept;
  std::filesystem::path _ordner_jetzt() const;
  // Replaces the shown list (sorted) and tells the pages.
  void _liste_setzen(std::vector<nlohmann::ordered_json> liste) noexcept;
  // The reading job's work: every note of the service as a note record.
  static QVariant _liste_lesen(NotizDienst& d);
  // The settings snapshot readers on any thread take whole.
  std::shared_ptr<const nlohmann::ordered_json> _einst_jetzt() const noexcept;

  // For the tests of the frame: which timers run, and the workers.
  bool _uhr_aktiv(const char* name) const noexcept;
  Arbeiter* _job_pool() const noexcept { return _pool.get(); }
  Arbeiter* _hoer_pool() const noexcept { return _pool_hoeren.get(); }
  bool _geschlossen() const noexcept { return _zu; }
  NotizDienst* _dienst_jetzt() const noexcept { return _dienst.get(); }
  bool _ist_notdienst() const noexcept { return _notdienst; }
  int _sichtbar_zahl() const noexcept { return _sichtbar; }

 private:
  std::unique_ptr<zeitgeber::Takt> _uhr(int ms, void (SprachnotizenBruecke::*ziel)(), bool einmal = false);
  void _verbinden();
  void _anwendung_verbinden();
  // A recording kept from an earlier run waits in the data folder.
  bool _liegt_etwas() const noexcept;
  // Windows asks the program to save at sign-out or shutdown.
  void _sitzungsende() noexcept;
  std::unique_ptr<sprachnotizen::notizen_cloud::CloudAbgleich> _cloud_standard(
      const std::filesystem::path& ordner, std::function<void()> bei_aenderung,
      std::function<void(const std::string&)> bei_zustand);
  static std::filesystem::path _ensure(
      const std::function<void(std::int64_t fertig, std::int64_t gesamt)>& fortschritt);
  void _bote_senden(const std::function<void(SprachnotizenBruecke&)>& f) const;

  // Reload, live state, messages, toasts, settings, readiness, listening.
  // Shows toast `t` for `dauer_ms`, replacing the one shown.
  void _toast_zeigen(nlohmann::ordered_json t, int dauer_ms) noexcept;
  // Takes a complete changed copy of the settings: clamps, saves, announces
  // and, with `dienst`, hands it to the service; `ersetzen` replaces the
  // record instead of merging it.
  void _einstellungen_uebernehmen(nlohmann::ordered_json neu, bool dienst = true, bool ersetzen = false) noexcept;
  void _einstellungen_sichern() noexcept;
  // Writes the page state file; a failure shows in the message line.
  void _stand_sichern() noexcept;
  // The notes settings from the work folder (the notes service's own
  // settings code when this bridge runs the real service, else the page's
  // rule), and the hint the load left: "uebernommen", a message or none.
  std::pair<nlohmann::ordered_json, std::optional<std::string>> _einstellungen_laden(
      const std::optional<std::filesystem::path>& alte) noexcept;
  bool _einstellungen_bauteil() const noexcept;
  std::string _vorgabe_sprache() const noexcept;
  void _weckwort_anwenden() noexcept;
  void _ordner_wechseln() noexcept;
  // Queues switching service `d` on or off on the listening worker.
  void _hoeren_schicken(const std::shared_ptr<NotizDienst>& d, bool an) noexcept;
  // The readiness rows, computed at most once per bereitschaftChanged; none
  // while there is no service.
  const std::optional<QVariantList>& _pruefungen() const noexcept;
  std::optional<QVariantList> _pruefungen_rechnen() const;
  QVariantList _pruefungen_ersatz() const;
  // The older notes app holds listening back (a fresh look), and its hint.
  bool _alte_haelt_auf() noexcept;
  void _alte_hinweis_zeigen() noexcept;

  // Notes made and changed here, trash, sharing, page settings, devices.
  // Changes the shown record of note `nid` at once; none when not shown.
  std::optional<nlohmann::ordered_json> _lokal(const std::string& nid, const nlohmann::ordered_json& felder) noexcept;
  // Writes the notes folder's overview file for other programs.
  void _index_auffrischen() noexcept;
  void _geraete_takt() noexcept;
  // Hands a typed or phone text to the service as job "aufnehmen", shown
  // as pending until its result; false for a blank text or without a service.
  bool _aufnehmen(const QString& text, std::function<Quelle()> quelle_fn, const std::string& handy_id = {}) noexcept;
  void _ausgaben_lesen() noexcept;
  // The first shown record of note `nid`, unreadable ones included; none
  // when the list does not show it.
  const nlohmann::ordered_json* _satz(const std::string& nid) const noexcept;
  // A copy of the settings for a slot to change and hand over.
  nlohmann::ordered_json _einst_kopie() const noexcept;

  // Folder picker, key, usage, window and closing, older app, small model, cloud.
  void _alte_fertig(const QString& name, const QVariant& erg) noexcept;
  void _klein_fertig(const QVariant& erg) noexcept;
  void _umzug_fertig(const QVariant& erg) noexcept;
  void _klein_pruefen() noexcept;
  void _schluessel_lesen() noexcept;

 public:
  // Blocks until each worker took up the jobs queued so far, at most
  // `sekunden` per worker; a shut-down worker is skipped.
  void _warten(double sekunden = 5.0) noexcept;
  // By the last look only.
  bool _alte_blockiert() const noexcept;
  // Attaches the notes cloud at the first activation, nudges it later.
  void _cloud_oeffnen() noexcept;
  // Looks on the parent for the phone bridge (interface thread only), so a
  // phone bridge set up after this one is found by the next activation.
  void _cloud_handy_suchen() noexcept;
  // The phone notes service as the sync's threads reach it: through the
  // phone bridge's supplier last found, never creating the service.
  std::function<std::shared_ptr<handy::dienst::HandyDienst>(bool anlegen)> _cloud_handy_lieferant();
  void _weck_umzug_anstossen() noexcept;
  // After each build of the service: key, small model, move, older app.
  void _nach_dienstbau() noexcept;

 private:
  bool _alte_app_pruefen() noexcept;
  void _alte_setzen(bool laeuft, bool autostart, const std::optional<std::vector<int>>& pids = std::nullopt) noexcept;
  void _alte_wache_anpassen() noexcept;
  void _alte_uhr_anpassen() noexcept;
  void _nach_alter_app_hoeren() noexcept;
  // The handed-in meter, else the service's, else none.
  std::shared_ptr<VerbrauchsMesser> _messer() const noexcept;
  // The desktop's session end, as native messages, reaches _sitzungsende.
  void _sitzung_verbinden() noexcept;
  friend struct RandZugang;

  Rueckrufe _rueckrufe() const;
  nlohmann::ordered_json _einst_wert(const char* key, const nlohmann::ordered_json& vorgabe) const noexcept;

  // Collaborators.
  std::optional<std::filesystem::path> _ordner;
  DienstFabrik _fabrik;
  bool _synchron = false;
  const config::Config* _config = nullptr;
  std::optional<std::filesystem::path> _daten;
  std::optional<std::filesystem::path> _alte_einstellungen;
  DienstOptionen _dienst_optionen;
  Oeffner _oeffner;
  std::shared_ptr<VerbrauchsMesser> _verbrauch_quelle;
  ModellLaden _modell_laden;
  std::optional<std::filesystem::path> _modellordner;
  CloudFabrik _cloud_fabrik;
  std::shared_ptr<sprachnotizen::alte_app::AlteApp> _alte;
  DienstFabrik _notdienst_fabrik;
  std::unique_ptr<zeitgeber::Zeitgeber> _uhrwerk;

  // Service, readiness and settings.
  std::shared_ptr<NotizDienst> _dienst;
  bool _notdienst = false;
  std::optional<bool> _hoeren_ok;
  std::string _hoeren_grund;
  // Replaced whole on every change, never changed in place.
  std::atomic<std::shared_ptr<const nlohmann::ordered_json>> _einst;
  bool _zuhoeren = false;
  bool _pausiert = false;
  std::optional<bool> _hey_alt;
  mutable std::optional<QVariantList> _pruef_merk;
  mutable bool _pruef_gemerkt = false;

  // Note list and live state.
  std::vector<nlohmann::ordered_json> _liste;
  std::optional<std::set<std::string>> _ids;
  bool _bereit = false;
  std::string _zustand = "aus";
  double _pegel = 0.0;
  std::vector<double> _wellen;
  std::string _laufzeit;
  std::optional<double> _hoert_seit;
  std::vector<nlohmann::ordered_json> _wartend;
  int _wartend_n = 0;
  notiz_dashboard::UebernommeneIds _uebernommen;
  std::set<std::string> _uebernahme_laeuft;
  std::set<std::string> _erwartet_neu;
  std::vector<std::pair<std::string, std::string>> _text_offen;
  std::string _korb_id;
  std::string _korb_titel;

  // Messages, toasts and highlight.
  std::string _meldung_text;
  nlohmann::ordered_json _toast = nlohmann::ordered_json::object();
  int _toast_nr = 0;
  std::string _neu_id;
  int _sprung_nr = 0;
  // The folder the overview file was last written for.
  std::string _index_ordner;

  // Cloud recognition key.
  bool _schluessel_vorhanden = false;
  int _schluessel_gueltig = -1;
  std::string _schluessel_text;
  std::string _schluessel_schluessel;

  // Devices, window, visibility and usage.
  nlohmann::ordered_json _geraete = nlohmann::ordered_json::array();
  nlohmann::ordered_json _ausgaben = nlohmann::ordered_json::array();
  bool _fenster_offen = false;
  int _sichtbar = 0;
  int _einstellungen_sichtbar = 0;
  bool _verbrauch_offen = false;
  int _v_groesse = 0;
  int _v_zeitraum = 1;
  bool _v_alle = false;
  nlohmann::ordered_json _v;

  // Workers and closing.
  std::unique_ptr<Arbeiter> _pool;
  std::unique_ptr<Arbeiter> _pool_hoeren;
  std::unique_ptr<Arbeiter> _pool_laden;
  bool _zu = false;

  // Notes cloud.
  std::unique_ptr<sprachnotizen::notizen_cloud::CloudAbgleich> _cloud;
  std::string _cloud_zustand;
  struct CloudHandy;
  std::shared_ptr<CloudHandy> _cloud_handy;

  // Older notes app.
  bool _alte_laeuft = false;
  bool _alte_autostart = false;
  bool _alte_beendet_gerade = false;
  std::vector<int> _alte_pids;
  bool _alte_trotzdem = false;
  bool _alte_fehlgeschlagen = false;
  std::unique_ptr<sprachnotizen::alte_app::Wache> _alte_wache;

  // Small wake model.
  bool _klein_fehlt = false;
  bool _klein_laedt = false;
  double _klein_anteil = -1.0;
  std::string _klein_fehler;
  bool _umzug_laeuft = false;
  // Set at closing: the running download stops at its next report.
  std::shared_ptr<std::atomic<bool>> _klein_abbruch;
  bool _alte_gesehen = false;
  // The native filter for the desktop's session end, while installed.
  std::shared_ptr<void> _sitzung_filter;

  std::unique_ptr<zeitgeber::Takt> _lesen_uhr, _pegel_uhr, _lauf_uhr, _toast_uhr, _neu_uhr, _text_uhr, _verbrauch_uhr,
      _geraete_uhr, _alte_uhr;

  // What workers and service threads reach the bridge through; cut first
  // in the destructor, so a late report finds nobody.
  std::shared_ptr<Bote<SprachnotizenBruecke>> _bote;
};

}  // namespace quorvel::sprachnotizen_bruecke
