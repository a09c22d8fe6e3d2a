#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "phone/bruecke/dienst.h"

namespace quorvel::config {
class Einstellungen;
}

// The Qt object through which the interface sees and operates the phone
// notes (context name "Handy"). It holds no service, only a supplier that it
// asks each time; long work runs on owned worker threads whose late results
// are dropped by run number. May include core and the phone modules.
namespace quorvel::handy::bruecke {

inline constexpr const char* K_GESEHEN = "handy_gesehen_bis";
inline constexpr const char* K_AKTIV = "handy_aktiv";
inline constexpr const char* HEIMNETZ = "0.0.0.0";
inline constexpr int VERBINDEN_WACHE_MS = 120000;
inline constexpr int BK_WACHE_MS = 135000;
inline constexpr int CHAT_WACHE_MS = 45000;

inline constexpr const char* AUS = "aus";
inline constexpr const char* BESTAETIGEN = "bestaetigen";
inline constexpr const char* ARBEITET = "arbeitet";
inline constexpr const char* QR = "qr";
inline constexpr const char* VERBUNDEN = "verbunden";
inline constexpr const char* FREIGEGEBEN = "freigegeben";
inline constexpr const char* FEHLER = "fehler";
inline constexpr const char* CHAT_WEGE[] = {"telegram", "discord"};
inline constexpr const char* KOPPELN = "koppeln";
inline constexpr const char* FREIGABE = "freigabe";

inline constexpr const char* ERR_ABGELEHNT = "handy.verbinden.err.abgelehnt";
inline constexpr const char* ERR_FREIGABE = "handy.verbinden.err.freigabe";
inline constexpr const char* ERR_DIENST = "handy.verbinden.err.dienst";
inline constexpr const char* ERR_ABGELAUFEN = "handy.verbinden.err.abgelaufen";
inline constexpr const char* ERR_ZEIT = "handy.verbinden.err.zeit";
inline constexpr const char* ERR_BK_ABGEBROCHEN = "handy.briefkasten.err.abgebrochen";
inline constexpr const char* ERR_BK_ZEIT = "handy.briefkasten.err.zeit";
inline constexpr const char* ERR_CHAT_ZEIT = "handy.chat.err.zeit";

struct Kern;

// A single-shot timer of the bridge; a test passes one on its virtual clock.
class Wecker {
 public:
  virtual ~Wecker() = default;
  virtual void starten(int ms) = 0;
  virtual void stoppen() = 0;
  virtual bool aktiv() const = 0;
};
using WeckerFabrik = std::function<std::unique_ptr<Wecker>(QObject& eltern, std::function<void()> ablauf)>;

// The 0/1 rows of `text` as the pairing dialog draws it (level L, quiet zone
// of two modules); empty when it cannot be drawn.
QVariantList qr_matrix(const std::string& text);

struct Optionen {
  Lieferant lieferant{};
  config::Einstellungen* config = nullptr;
  // None: the service's own rule, loaded on first use.
  std::shared_ptr<Firewall> firewall{};
  // None: the application clipboard.
  std::function<void(const std::string& text)> zwischenablage{};
  // Every worker job inline, without thread and watchdog.
  bool synchron = false;
  // Seconds since 1970; the system clock when none.
  std::function<double()> uhr{};
  // QTimers, children of the bridge, when none.
  WeckerFabrik wecker{};
};

class HandyBruecke : public QObject {
  Q_OBJECT
  Q_CLASSINFO("Beschreibung", "Was die Oberflaeche von den Handy-Notizen sieht und bedient.")
  Q_PROPERTY(QString briefkastenHinweis READ briefkastenHinweis NOTIFY briefkastenChanged)
  Q_PROPERTY(QString briefkastenAnbieter READ briefkastenAnbieter NOTIFY briefkastenChanged)
  Q_PROPERTY(QString briefkastenKonto READ briefkastenKonto NOTIFY briefkastenChanged)
  Q_PROPERTY(bool briefkastenVerbunden READ briefkastenVerbunden NOTIFY briefkastenChanged)
  Q_PROPERTY(QString briefkastenFehler READ briefkastenFehler NOTIFY briefkastenChanged)
  Q_PROPERTY(QVariantMap chatTelegram READ chatTelegram NOTIFY chatChanged)
  Q_PROPERTY(QVariantMap chatDiscord READ chatDiscord NOTIFY chatChanged)
  Q_PROPERTY(QString chatDialog READ chatDialog NOTIFY chatChanged)
  Q_PROPERTY(bool chatArbeitet READ chatArbeitet NOTIFY chatChanged)
  Q_PROPERTY(QString chatFehler READ chatFehler NOTIFY chatChanged)
  Q_PROPERTY(QVariantList chatQr READ chatQr NOTIFY chatChanged)
  Q_PROPERTY(bool hatQuelle READ hatQuelle NOTIFY geraeteChanged)
  Q_PROPERTY(QVariantList notizen READ notizen NOTIFY notizenChanged)
  Q_PROPERTY(int neueZahl READ neueZahl NOTIFY notizenChanged)
  Q_PROPERTY(QVariant letzte READ letzte NOTIFY notizenChanged)
  Q_PROPERTY(QVariantList geraete READ geraete NOTIFY geraeteChanged)
  Q_PROPERTY(bool hatGeraete READ hatGeraete NOTIFY geraeteChanged)
  Q_PROPERTY(bool freigabeFehlt READ freigabeFehlt NOTIFY geraeteChanged)
  Q_PROPERTY(QString zustand READ zustand NOTIFY zustandChanged)
  Q_PROPERTY(bool dialogOffen READ dialogOffen NOTIFY dialogChanged)
  Q_PROPERTY(QString fehlerText READ fehlerText NOTIFY zustandChanged)
  Q_PROPERTY(bool freigabeNoetig READ freigabeNoetig NOTIFY zustandChanged)
  Q_PROPERTY(QString verbundenName READ verbundenName NOTIFY zustandChanged)
  Q_PROPERTY(QVariantList qrMatrix READ qrMatrix NOTIFY qrChanged)
  Q_PROPERTY(QString ersteNotiz READ ersteNotiz NOTIFY notizenChanged)
  Q_PROPERTY(QString modus READ modus NOTIFY zustandChanged)

 public:
  explicit HandyBruecke(QObject* parent = nullptr, Optionen optionen = {});
  ~HandyBruecke() override;

  QString briefkastenHinweis() const;
  QString briefkastenAnbieter() const;
  QString briefkastenKonto() const;
  bool briefkastenVerbunden() const;
  QString briefkastenFehler() const { return bk_fehler_; }
  QVariantMap chatTelegram() const;
  QVariantMap chatDiscord() const;
  QString chatDialog() const { return chat_dialog_; }
  bool chatArbeitet() const { return chat_arbeitet_; }
  QString chatFehler() const { return chat_fehler_; }
  QVariantList chatQr() const { return chat_qr_; }
  bool hatQuelle() const;
  QVariantList notizen() const { return notizen_; }
  int neueZahl() const { return neu_; }
  QVariant letzte() const;
  QVariantList geraete() const { return geraete_; }
  bool hatGeraete() const { return !geraete_.isEmpty(); }
  bool freigabeFehlt() const { return frei_fehlt_; }
  QString zustand() const { return zustand_; }
  bool dialogOffen() const { return dialog_; }
  QString fehlerText() const { return fehler_; }
  bool freigabeNoetig() const { return noetig_; }
  QString verbundenName() const { return name_; }
  QVariantList qrMatrix() const { return qr_; }
  QString ersteNotiz() const;
  QString modus() const { return modus_; }

  // Attaches the service's supplier (and the settings, when given); re-reads.
  void anbinden(Lieferant lieferant, config::Einstellungen* config = nullptr);
  // The supplier as attached now and later, callable from any thread: it
  // keeps the bridge's core alive, never the bridge itself.
  Lieferant lieferant_teilen() const;
  // Any thread: one re-read on the interface thread per call.
  Q_INVOKABLE void aenderung_melden();
  // The pairing dialog in the given mode ("freigabe" or, for anything
  // else, "koppeln").
  void verbinden_oeffnen(const QString& modus);

 Q_SIGNALS:
  void notizenChanged();
  void geraeteChanged();
  void zustandChanged();
  void qrChanged();
  void dialogChanged();
  void briefkastenChanged();
  void chatChanged();
  void _melden();
  void _ergebnis(int gen, const QVariant& erg);
  void _bk_ergebnis(int gen, const QVariant& erg);
  void _chat_ergebnis(int gen, const QString& weg, const QVariant& erg);

  // The slots in the order the interface's surface lists them; the result
  // slots of the workers are private.
 public Q_SLOTS:
  void neu_lesen();
  void briefkasten_aktion();

 private Q_SLOTS:
  void _bk_fertig(int gen, const QVariant& erg);

 public Q_SLOTS:
  void briefkasten_abbrechen();
  void briefkasten_trennen();
  void chat_oeffnen(const QString& weg);
  void chat_schliessen();
  void chat_pruefen(const QString& weg, const QString& schluessel);

 private Q_SLOTS:
  void _chat_fertig(int gen, const QString& weg, const QVariant& erg);

 public Q_SLOTS:
  void chat_abbrechen();
  void chat_nochmal(const QString& weg);
  void chat_trennen(const QString& weg);
  void link_oeffnen(const QString& url);
  void alles_gesehen();
  void notiz_loeschen(const QString& notiz_id);
  void text_kopieren(const QString& notiz_id);
  void abschrift_erneut(const QString& notiz_id);
  void entkoppeln(const QString& geraet_id);
  void freigabe_oeffnen();
  void verbinden_oeffnen();
  void verbinden_starten();

 private Q_SLOTS:
  void _ergebnis_da(int gen, const QVariant& erg);

 public Q_SLOTS:
  void verbinden_abbrechen();

 private:
  std::shared_ptr<Dienst> dienst_holen(bool anlegen = false);
  Firewall& firewall_holen();
  Json cfg(const std::string& key, const Json& vorgabe) const;
  void cfg_set(const std::string& key, const Json& wert);
  double gesehen_bis() const;
  void setze_zustand(const QString& zustand, const QString& fehler = {});
  void setze_qr(const QVariantList& matrix);
  bool freigabe_da(Dienst& dienst);
  void arbeit_zeit();
  void code_abgelaufen();
  void codes_widerrufen();
  void briefkasten_lesen(const std::shared_ptr<Dienst>& dienst);
  void bk_fehler_setzen(const QString& wert);
  void bk_zeit();
  void bk_beenden(const QString& fehler);
  void chat_lesen(const std::shared_ptr<Dienst>& dienst);
  void chat_qr_setzen();
  void chat_zeit();
  void chat_beenden(const QString& fehler);
  // Starts `arbeit` on an owned worker thread named `name`.
  void im_faden(const char* name, std::function<void()> arbeit);

  std::shared_ptr<Kern> kern_;
  std::function<void(const std::string&)> zwischenablage_;
  bool synchron_;
  std::function<double()> uhr_;
  QString zustand_ = AUS;
  QString modus_ = KOPPELN;
  bool dialog_ = false;
  QString fehler_;
  bool noetig_ = false;
  QVariantList qr_;
  QString name_;
  int geraete_vorher_ = 0;
  double verbunden_ab_ = 0.0;
  QVariantList notizen_;
  QVariantList geraete_;
  int neu_ = 0;
  bool frei_fehlt_ = false;
  QVariantMap bk_;
  QString bk_fehler_;
  bool bk_laeuft_ = false;
  int bk_gen_ = 0;
  QVariantMap chat_;
  QString chat_dialog_;
  bool chat_arbeitet_ = false;
  QString chat_fehler_;
  QVariantList chat_qr_;
  std::string chat_qr_link_;
  int chat_gen_ = 0;
  // The running check's cancel flag, made before the service is asked.
  std::shared_ptr<std::atomic<bool>> chat_abbruch_;
  std::unique_ptr<Wecker> ablauf_;
  std::unique_ptr<Wecker> arbeit_wache_;
  std::unique_ptr<Wecker> bk_wache_;
  std::unique_ptr<Wecker> chat_wache_;
};

// The main bridge's one phone bridge (its attribute "handy_bruecke"), made
// on first need with the main bridge as parent, over `config`. Both the
// engine fitting and the phone-notes seam take it from here, whichever
// comes first.
HandyBruecke* bruecke_anhaengen(QObject& backend, config::Einstellungen* config);

}  // namespace quorvel::handy::bruecke
