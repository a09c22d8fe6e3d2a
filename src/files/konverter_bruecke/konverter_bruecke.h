#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "files/konverter/erkennung.h"
#include "files/konverter/texte.h"
#include "files/konverter/warteschlange.h"
#include "files/konverter/ziele.h"
#include "platform/path_shape.h"

// The converter seen from QML (context property "Konverter"): the files the
// user brings, the tile's rule, the jobs in the converter's queue and their
// events on the interface thread. It converts nothing itself. May include
// the converter core and core; the QML shell reaches it only through the
// registration of its maker.
namespace quorvel::config {
class Einstellungen;
}

namespace quorvel::konverter_bruecke {

struct MessStand;

// The bridge's record of one dropped file, or of several voice messages
// taken as one conversation (then `quellen` and `extra` are filled).
struct Akte {
  std::filesystem::path pfad;
  konverter::erkennung::Erkannt erkannt;
  std::vector<std::filesystem::path> quellen;
  nlohmann::ordered_json extra;
};

// What a caller may put in place of the bridge's own ways out.
struct Zugaenge {
  // The queue's conversion; empty: the converter core's own.
  konverter::warteschlange::Umwandler umwandler;
  // The sample measurement; empty: the converter core's own.
  std::function<konverter::ziele::Schaetzung(const konverter::erkennung::Erkannt&, const konverter::ziele::Ziel&,
                                             const konverter::ziele::Optionen&, const konverter::fehler::Abbruch&)>
      messen;
  // Shows a file selected in the file manager, opens a file with its
  // program; a failure raises. Empty: the platform's own.
  std::function<void(const std::string& pfad)> explorer;
  std::function<void(const std::string& pfad)> oeffner;
  // The system's file dialog: title and start folder in, chosen paths out
  // (empty: cancelled). Empty: Qt's, one at a time.
  std::function<std::vector<std::string>(const std::string& titel, const std::string& start)> waehler;
};

class KonverterBruecke : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString voreinstellung READ voreinstellung WRITE setVoreinstellung NOTIFY voreinstellungGeaendert)
  Q_PROPERTY(QString qualitaetStufe READ qualitaetStufe WRITE setQualitaetStufe NOTIFY qualitaetStufeGeaendert)
  Q_PROPERTY(QString eingangsart READ eingangsart NOTIFY eingangsartGeaendert)
  Q_PROPERTY(QVariantMap regelOptionen READ regelOptionen CONSTANT)
  Q_PROPERTY(QVariantList alleZiele READ alleZiele CONSTANT)

 public:
  // `backend` is only used while the bridge is made (the transcription is
  // wired to it); `config` is where the tile's rule lives (none: the rule
  // holds until the program ends). Construction starts no thread.
  explicit KonverterBruecke(QObject* backend = nullptr, config::Einstellungen* config = nullptr,
                            Zugaenge zugaenge = {}, QObject* parent = nullptr);
  ~KonverterBruecke() override;

  QString voreinstellung() const;
  void setVoreinstellung(const QString& v);
  QString qualitaetStufe() const;
  void setQualitaetStufe(const QString& s);
  QString eingangsart() const;
  static QVariantMap regelOptionen();
  // Every target the converter offers, grouped, before any file is chosen.
  static QVariantList alleZiele();

  // A target id the tile may hold: empty (ask), "klein", a format target,
  // a registered Understand target or an audio-workshop target but the
  // hidden cut.
  static bool ziel_bekannt(const std::string& v);
  // The record of a job id, none for an unknown one.
  std::optional<Akte> akte(const QString& auftrag_id) const;
  bool geschlossen() const;

 public Q_SLOTS:
  // At quit: no more jobs, the queue ended within 5 s, the transcription's
  // targets unregistered. Harmless a second time.
  void schliessen();
  // The whole rule at once; false (and nothing changed) for any invalid part.
  bool regelSetzen(const QString& art, const QString& zielId, const QString& stufe);
  // One answer per file, a dropped folder's audio and video files in its
  // place; never raises.
  QVariantList ablegen(const QVariantList& urls);

  // A dropped file's job into the queue; false with `fehlgeschlagen` for a
  // refusal, false without a word while the job already runs.
  bool starten(const QString& auftragId, const QString& zielId, const QString& stufe, double zielMb);
  bool startenMit(const QString& auftragId, const QString& zielId, const QString& stufe, double zielMb,
                  const QVariantMap& extra);
  QVariantList optionenFuer(const QString& zielId);

  // The rule-of-thumb size, saving, duration and warnings of a target for a
  // dropped file, at once; never raises.
  QVariantMap schaetzen(const QString& auftragId, const QString& zielId, const QString& stufe, double zielMb);
  // The sizes of the three quality levels; empty where there is no choice.
  QVariantMap schaetzungStufen(const QString& auftragId, const QString& zielId);
  // The honest size from a sample conversion, on the measuring thread: the
  // id at once, the answer later with `schaetzungGemessen`. Only the newest
  // request is answered.
  QString schaetzenGemessen(const QString& auftragId, const QString& zielId, const QString& stufe, double zielMb);

  QVariantMap fehlerInfo(const QString& auftragId) const;
  void abbrechen(const QString& auftragId);
  QVariantList hinweise(const QString& auftragId) const;
  QVariantMap ergebnisInfo(const QString& auftragId) const;
  // What runs or is finished and still shown, oldest first: what a rebuilt
  // tile starts from.
  QVariantList zustandAbholen() const;
  void zustandVergessen(const QVariantList& auftragIds);
  // The new file of a finished job into the recycle bin; never the source.
  bool ausgabeVerwerfen(const QString& auftragId);

  // Only an output this bridge's own jobs wrote is shown or opened; any
  // other path is ignored without a word.
  void ordnerZeigen(const QString& pfad);
  void oeffnen(const QString& pfad);

  // A new job over several dropped voice messages, in the order they were
  // recorded, for a target that reads them as one conversation; "" when
  // that is not possible.
  QString mehrereAlsVerlauf(const QVariantList& auftragIds, const QString& zielId);
  QVariantList ordnerDateien(const QString& pfad);
  // Asks the interface to show a recording of the sessions library.
  bool abschriftOeffnen(const QString& sitzungId);

  // The folder picker's places: known folders, drives with their labels
  // (waited for at most 0.3 s), recent folders. Never blocks on a network.
  QVariantList schnellOrte();
  QString startOrdner();
  void ordnerMerken(const QString& pfad);
  // Files chosen in the system's dialog, which opens in startOrdner; the
  // folder of the first is remembered.
  QVariantList dateienDialog();

  // One folder's folders and files for the picker: at once on this thread,
  // or later with `ordnerGeladen` from a reader of its own (newest only).
  QVariantMap ordnerInhalt(const QString& pfad, const QString& filter);
  QString ordnerAnfordern(const QString& pfad, const QString& filter);

 Q_SIGNALS:
  void voreinstellungGeaendert();
  void qualitaetStufeGeaendert();
  void eingangsartGeaendert();
  void fortschritt(const QString& auftragId, double wert);
  void fertig(const QString& auftragId, const QString& pfad, const QString& vorher, const QString& nachher);
  void fehlgeschlagen(const QString& auftragId, const QString& meldung);
  void abgebrochen(const QString& auftragId);
  void phase(const QString& auftragId, const QString& text, const QVariantMap& satz);
  void schaetzungGemessen(const QString& kennung, const QVariantMap& antwort);
  void abschriftOeffnenAngefordert(const QString& sitzungId);
  void ordnerGeladen(const QString& kennung, const QVariantMap& inhalt);

 private:
  struct Zustand;

  nlohmann::ordered_json cfg(const std::string& key, const nlohmann::ordered_json& vorgabe) const;
  void cfg_set(const std::string& key, const nlohmann::ordered_json& wert);
  std::string lies_voreinstellung() const;
  std::string lies_stufe() const;
  std::string lies_art() const;
  bool regel_will_kleiner() const;
  QVariantMap eine_ablegen(const QVariant& eintrag);
  bool starten_mit(const QString& auftrag_id, const QString& ziel_id, const QString& stufe, double ziel_mb,
                   nlohmann::ordered_json extra);
  std::shared_ptr<konverter::warteschlange::Warteschlange> warteschlange();
  void behandle(const konverter::warteschlange::Ereignis& e);
  void fertig_behandeln(const std::string& nr, const konverter::ausfuehrung::Ergebnis& erg);
  void fehler_melden(const std::string& auftrag_id, konverter::texte::T meldung);
  void lauf_vergessen(const std::string& lauf);
  void messung_senden(const std::string& kennung, const QVariantMap& antwort);
  void messung_melden(const std::string& kennung, const QVariantMap& antwort);
  void messung_beenden();
  bool ist_eigene_ausgabe(const std::filesystem::path& p) const;
  std::vector<std::string> zuletzt() const;
  void ordner_melden(const std::string& kennung, const QVariantMap& inhalt);
  static void messen_lauf(std::shared_ptr<MessStand> stand);

  std::unique_ptr<Zustand> z_;
};

// The one bridge of `backend`, made and stored on it at the first call; the
// speaker target is registered once, before it is made.
KonverterBruecke* bruecke_anhaengen(QObject& backend, config::Einstellungen* config);

// {"k": key, "p": placeholders} of a user sentence, as QML reads it.
QVariantMap satz_map(const konverter::texte::T& satz);
// The catalogue's text of `schluessel` in the language in force, or
// `deutsch` when no catalogue holds the key.
std::string ui_text(const std::string& schluessel, const std::string& deutsch);
// The code of the language in force, "" when there is none.
std::string ui_sprache();
// The local path an entry of a drop names (a QUrl, a "file:" text or a
// path text), none for anything else.
std::optional<std::filesystem::path> pfad_aus(const QVariant& eintrag);
// The audio and video files directly in `ordner`, in conversation order, at
// most 500; empty on any failure.
std::vector<std::filesystem::path> ordner_medien(const std::optional<std::filesystem::path>& ordner);
// A folder's listing for the picker, by the path rules given; never raises
// for a failure of the folder, which the listing names.
QVariantMap ordner_lesen(const std::string& pfad, const std::string& filter_text,
                         platform::PathRules regeln = platform::NATIVE_PATH_RULES);
QVariantList teile(const std::string& pfad, platform::PathRules regeln = platform::NATIVE_PATH_RULES);
// "07.03.2025 09:05" in local time; "" for a time it cannot show.
std::string datum_text(double sekunden);
// Whether a path lies on the network, judged without touching it.
bool ist_netz(const std::string& pfad);
// The picker's entries of the user's known folders and of the drives.
QVariantList bekannte_ordner();
QVariantList laufwerke();
// For tests: forgets the labels read so far (not the queries under way).
void bezeichnungen_vergessen();
// The ids of the targets that read several voice messages as one conversation.
std::vector<std::string> verlauf_ziele();
// The options of the follow-up targets that the bridge itself fills (the
// translation's language), as QML reads them; empty for any other target.
QVariantList weiter_optionen(const std::string& ziel_id);

}  // namespace quorvel::konverter_bruecke
