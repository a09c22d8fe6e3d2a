#pragma once

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <array>
#include <atomic>
#include <map>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "discord/bot/qt/bot_dienst.h"

class QTimer;

namespace quorvel::config {
class Einstellungen;
}
namespace quorvel::core {
class CancelEvent;
}

// The bridge between the voice bot's QML window and its service. The page
// computes nothing: it shows properties of this object and calls its slots;
// every service call runs as a named background job whose result comes back
// to the interface thread. The bot key is held only by the worker that tests
// and stores it. Qt Core only; the window itself comes from a factory.
namespace quorvel::discord_bot::bruecke {

class Auftraege;
template <class D>
class DienstHalter;

inline constexpr const char* SCHLUESSEL = "discord_bot_oberflaeche";
inline constexpr const char* ENTWICKLERSEITE = "https://discord.com/developers/applications";
inline constexpr int TAKT_MS = 3000;
inline constexpr int RUECKFALL_MS = 20000;
inline constexpr int VERLAUF_MAX = 60;
inline constexpr std::array<const char*, 2> ERLAUBT = {"https://discord.com/", "https://discordapp.com/"};

// The ring state for a raw state word of the bot, lower-cased first; empty
// for a word the ring does not know.
QString ring_zustand(const QString& roh);

class DiscordBotApp : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool offen READ offen NOTIFY changed)
  Q_PROPERTY(bool laeuft READ laeuft NOTIFY changed)
  Q_PROPERTY(bool eingerichtet READ eingerichtet NOTIFY changed)
  Q_PROPERTY(bool trotzdem READ trotzdem NOTIFY changed)
  Q_PROPERTY(QVariantList auftraege READ auftraege NOTIFY changed)
  Q_PROPERTY(QVariantMap hardware READ hardware NOTIFY changed)
  Q_PROPERTY(QVariantMap bausteine READ bausteine NOTIFY changed)
  Q_PROPERTY(bool laedt READ laedt NOTIFY changed)
  Q_PROPERTY(double ladeAnteil READ ladeAnteil NOTIFY changed)
  Q_PROPERTY(QString ladeText READ ladeText NOTIFY changed)
  Q_PROPERTY(QVariantMap ladeTeile READ ladeTeile NOTIFY changed)
  Q_PROPERTY(QVariantMap ladeFehler READ ladeFehler NOTIFY changed)
  Q_PROPERTY(QString schluesselStand READ schluesselStand NOTIFY changed)
  Q_PROPERTY(QVariantMap schluesselFehler READ schluesselFehler NOTIFY changed)
  Q_PROPERTY(bool schluesselVorhanden READ schluesselVorhanden NOTIFY changed)
  Q_PROPERTY(QVariantMap bot READ bot NOTIFY changed)
  Q_PROPERTY(QVariantList serverListe READ serverListe NOTIFY changed)
  Q_PROPERTY(bool kanalAbfrage READ kanalAbfrage WRITE setKanalAbfrage NOTIFY changed)
  Q_PROPERTY(bool kanalAbfrageAktiv READ kanalAbfrageAktiv NOTIFY changed)
  Q_PROPERTY(bool serverAbfrage READ serverAbfrage WRITE setServerAbfrage NOTIFY changed)
  Q_PROPERTY(bool abfrageAktiv READ abfrageAktiv NOTIFY changed)
  Q_PROPERTY(QVariantMap einstellungen READ einstellungen NOTIFY changed)
  Q_PROPERTY(QVariantMap kiAngebot READ kiAngebot NOTIFY changed)
  Q_PROPERTY(QVariantList gedaechtnisListe READ gedaechtnisListe NOTIFY changed)
  Q_PROPERTY(QVariantMap gedaechtnisFehler READ gedaechtnisFehler NOTIFY changed)
  Q_PROPERTY(bool kiNeustart READ kiNeustart NOTIFY changed)
  Q_PROPERTY(QVariantMap einstellungFehler READ einstellungFehler NOTIFY changed)
  Q_PROPERTY(QString phase READ phase NOTIFY changed)
  Q_PROPERTY(QString phasenSchritt READ phasenSchritt NOTIFY changed)
  Q_PROPERTY(QVariantList phasenSchritte READ phasenSchritte NOTIFY changed)
  Q_PROPERTY(QString zustand READ zustand NOTIFY changed)
  Q_PROPERTY(QVariantList kanaele READ kanaele NOTIFY changed)
  Q_PROPERTY(QVariantMap verbindung READ verbindung NOTIFY changed)
  Q_PROPERTY(QVariantList verlauf READ verlauf NOTIFY verlaufChanged)
  Q_PROPERTY(QVariantMap meldung READ meldung NOTIFY changed)

 public:
  using DienstFabrik = std::function<std::shared_ptr<BotDienst>()>;
  // Builds the window for the bridge: an object with the invokable methods
  // show(), hide(), shutdown() and bool stehtAufSchirm(bool offen), and the
  // signal hidden(). Raises, or answers none, when it cannot be built.
  using FensterFabrik = std::function<QObject*(DiscordBotApp& app)>;
  // Opens an address in the browser; false or a throw when it cannot.
  using OeffneUrl = std::function<bool(const QString& url)>;

  struct Optionen {
    // None: the real service.
    DienstFabrik dienst_fabrik;
    // None: no window can be shown (the banner "fenster").
    FensterFabrik fenster_factory;
    // None: the desktop's default handler.
    OeffneUrl oeffne_url;
    double takt_ms = TAKT_MS;
    // The ring's fall-back; a test may shorten it.
    int rueckfall_ms = RUECKFALL_MS;
  };

  // Starts nothing: no service, window, thread or timer, no disk access.
  // `config` (may be none) holds the bridge's own interface state.
  DiscordBotApp(config::Einstellungen* config, QObject* backend, QObject* parent, Optionen optionen);
  ~DiscordBotApp() override;

  bool offen() const { return offen_; }
  bool laeuft() const { return phase_ == QLatin1String("startet") || phase_ == QLatin1String("bereit"); }
  bool eingerichtet() const;
  bool trotzdem() const;
  QVariantList auftraege() const;
  QVariantMap hardware() const { return hardware_; }
  QVariantMap bausteine() const { return bausteine_; }
  bool laedt() const;
  double ladeAnteil() const { return lade_anteil_; }
  QString ladeText() const { return lade_text_; }
  QVariantMap ladeTeile() const { return lade_teile_; }
  QVariantMap ladeFehler() const { return lade_fehler_; }
  QString schluesselStand() const { return schluessel_stand_; }
  QVariantMap schluesselFehler() const { return schluessel_fehler_; }
  bool schluesselVorhanden() const { return schluessel_da_; }
  QVariantMap bot() const { return bot_; }
  QVariantList serverListe() const { return server_; }
  bool kanalAbfrage() const { return kanal_abfrage_; }
  void setKanalAbfrage(bool an);
  bool kanalAbfrageAktiv() const;
  bool serverAbfrage() const { return abfrage_; }
  void setServerAbfrage(bool an);
  bool abfrageAktiv() const;
  QVariantMap einstellungen() const { return einstellungen_; }
  QVariantMap kiAngebot() const { return ki_angebot_; }
  QVariantList gedaechtnisListe() const { return gedaechtnis_; }
  QVariantMap gedaechtnisFehler() const { return gedaechtnis_fehler_; }
  bool kiNeustart() const;
  QVariantMap einstellungFehler() const { return einstellung_fehler_; }
  QString phase() const { return phase_; }
  QString phasenSchritt() const { return phasen_schritt_; }
  QVariantList phasenSchritte() const { return phasen_schritte_; }
  QString zustand() const { return zustand_; }
  QVariantList kanaele() const { return kanaele_; }
  QVariantMap verbindung() const { return verbindung_; }
  QVariantList verlauf() const { return verlauf_; }
  QVariantMap meldung() const { return meldung_; }

  // The application ends: polling and a download stop, the window goes, the
  // service stops the bot on a thread of its own, waited for at most
  // max(0, `warte_s`) seconds. Later calls do nothing.
  Q_INVOKABLE void schliessen(double warte_s = 8.0);
  Q_INVOKABLE void close() { schliessen(); }

  // The timers' intervals, for the tests.
  int takt_intervall() const;
  int rueckfall_intervall() const;
  QObject* fenster() const { return fenster_; }

 public Q_SLOTS:
  void zeige();
  void schliesse();
  void umschalten();
  void aktualisiere();
  void pruefeHardware();
  void trotzdemVersuchen();
  void ladeBausteinStand();
  void ladeBausteine();
  void brichLadenAb();
  void pruefeSchluessel(const QString& token);
  void vergissSchluessel();
  void oeffneEntwicklerseite();
  void einladen();
  void ladeServer();
  void eingerichtetSetzen();
  void starten();
  void stoppen();
  void ladeKanaele();
  void ladeStatus();
  void beitreten(const QString& guild_id, const QString& channel_id);
  void verlassen();
  void leereVerlauf();
  void meldungWeg();
  void setzeEinstellungen(const QVariant& teil);
  void ladeKiAngebot();
  void waehleKi(const QVariant& wahl);
  QString dateiFehler(const QVariant& pfad);
  void neuStarten();
  void ladeGedaechtnis();
  void loescheErinnerung(const QVariant& eintrag);
  void loescheGedaechtnis();

 Q_SIGNALS:
  void changed();
  void verlaufChanged();
  void schluesselGeprueft(bool ok);

 private Q_SLOTS:
  void fenster_versteckt();

 private:
  struct Post;
  using Arbeit = std::function<QVariant(BotDienst&)>;

  bool im_hintergrund(const QString& auftrag, Arbeit arbeit);
  void auf_fertig(const QString& auftrag, const QVariant& wert, const QVariant& fehler);
  void melde(const QVariantMap& fehler, const QString& quelle);
  QVariantMap lies() const;
  void schreibe(const QVariantMap& neu);
  QObject* hole_fenster();
  bool fenster_rufen(const char* methode);
  void takt_pruefen();
  void takt_schlag();
  void kanal_takt_schlag();
  void zurueck_auf_bereit();
  QString laufname(const char* vorsilbe);

  void nach_ueberblick(const QVariant& wert, const QVariantMap& fehler);
  void nach_bot_info(const QVariant& wert, const QVariantMap& fehler);
  void nach_hardware(const QVariant& wert, const QVariantMap& fehler);
  void nach_bausteine_stand(const QVariant& wert, const QVariantMap& fehler);
  void nach_bausteine_laden(const QVariant& wert, const QVariantMap& fehler);
  void nach_schluessel(const QVariant& wert, const QVariantMap& fehler);
  void nach_einladen(const QVariant& wert, const QVariantMap& fehler);
  void nach_server(const QVariant& wert, const QVariantMap& fehler);
  void nach_starten(const QVariant& wert, const QVariantMap& fehler);
  void nach_ereignisse(const QVariant& wert, const QVariantMap& fehler);
  void nach_stoppen(const QVariant& wert, const QVariantMap& fehler);
  void nach_kanaele(const QVariant& wert, const QVariantMap& fehler);
  void nach_status(const QVariant& wert, const QVariantMap& fehler);
  void nach_beitreten(const QVariant& wert, const QVariantMap& fehler);
  void nach_verlassen(const QVariant& wert, const QVariantMap& fehler);
  void nach_einstellungen(const QString& auftrag, const QVariant& wert, const QVariantMap& fehler);
  void nach_ki_angebot(const QVariant& wert, const QVariantMap& fehler);
  void nach_neustart(const QVariant& wert, const QVariantMap& fehler);
  void nach_gedaechtnis(const QVariant& wert, const QVariantMap& fehler);
  void nach_gedaechtnis_loeschen(const QVariant& wert, const QVariantMap& fehler);

  void schluessel_abgelehnt();
  void oeffne(const QString& url);
  void nach_bereit();
  void auf_meldung(const QVariantMap& stand);
  void auf_ereignis(const QVariantMap& ereignis);
  void auf_fortschritt(double anteil, const QString& text);
  void auf_teil(const QString& teil_id, const QString& stand, double anteil);
  void setze_verbindung(const QVariantMap& neu);
  void setze_zustand(const QString& zustand);
  void loesche(std::optional<qint64> eintrag);
  BotDienst::Melder melder() const;

  config::Einstellungen* config_;
  QPointer<QObject> backend_;
  FensterFabrik fenster_factory_;
  OeffneUrl oeffne_url_;
  std::shared_ptr<DienstHalter<BotDienst>> halter_;
  std::shared_ptr<Post> post_;
  Auftraege* auftraege_;
  QPointer<QObject> fenster_;
  bool offen_ = false;
  bool closed_ = false;
  QVariantMap hardware_, bausteine_;
  double lade_anteil_ = 0.0;
  QString lade_text_;
  QVariantMap lade_teile_, lade_fehler_;
  std::shared_ptr<core::CancelEvent> abbruch_;
  QString schluessel_stand_;
  QVariantMap schluessel_fehler_;
  bool schluessel_da_ = false;
  QVariantMap bot_;
  QVariantList server_;
  bool abfrage_ = false;
  QTimer* takt_;
  QVariantMap einstellungen_, einstellung_fehler_;
  std::map<QString, std::pair<QVariantMap, QVariantMap>> einst_teile_;
  QVariantMap ki_angebot_;
  QVariantList gedaechtnis_;
  QVariantMap gedaechtnis_fehler_;
  std::optional<std::pair<QVariant, QVariant>> lauf_ki_;
  QString phase_ = QStringLiteral("aus");
  QString phasen_schritt_;
  QVariantList phasen_schritte_;
  QString zustand_ = QStringLiteral("aus");
  QVariantList kanaele_;
  QVariantMap verbindung_;
  QVariantList verlauf_;
  bool ereignisse_an_ = false;
  QVariantMap meldung_;
  QTimer* zurueck_;
  bool kanal_abfrage_ = false;
  QTimer* kanal_takt_;
  qint64 letzter_name_ = 0;
  // Interface-state saves run here, never on the interface thread; a
  // finished one leaves the list at the next save.
  struct Speichern {
    std::shared_ptr<std::atomic<bool>> fertig;
    std::jthread faden;
  };
  std::vector<Speichern> speicher_;
};

}  // namespace quorvel::discord_bot::bruecke
