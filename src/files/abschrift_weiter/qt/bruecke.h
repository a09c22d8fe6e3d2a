#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace quorvel::abschrift_weiter::dienst {
class Dienst;
struct DienstOptionen;
struct KiZugang;
class LokalUebersetzer;
}  // namespace quorvel::abschrift_weiter::dienst
namespace quorvel::abschrift_weiter::ablaeufe {
class AblaufSpeicher;
}
namespace quorvel::ki_types {
class Provider;
}
namespace quorvel::meine_ki {
class MeineKi;
}

// The QML bridge "Weiter" of the text follow-up: owns the one follow-up
// service, keeps the user's AI as an immutable snapshot read on the
// interface thread, puts text on the clipboard there, moves the service's
// events to the interface thread and keeps every read and write inside the
// recordings' base folder. Every slot catches everything; no exception text
// reaches a signal, an answer or the log.
namespace quorvel::abschrift_weiter::bruecke {

using Json = nlohmann::ordered_json;
namespace fs = std::filesystem;

inline constexpr const char* TOOL_ID = "assistant.chat";
inline constexpr long long MAX_AUSGABE_TOKENS = 8192;

// What the bridge reads of the application; each piece may be missing.
struct Anschluss {
  // The user's AI choice ("Meine KI"), read on the interface thread.
  std::function<meine_ki::MeineKi*()> meine_ki;
  std::function<std::string()> konto;  // the AI execution access's account id
  std::function<Json(const std::string& key, const Json& vorgabe)> cfg;
  std::function<void(const std::string& key, const Json& wert)> cfg_set;
  // False when saving the configuration failed.
  std::function<bool()> cfg_save;
  std::function<std::string(const std::string& key)> tr;
  std::function<fs::path()> basis;  // the recordings' base folder
  std::function<std::optional<fs::path>()> export_ersatz;
  std::function<std::shared_ptr<dienst::LokalUebersetzer>()> uebersetzer_machen;
  // Whether a source id names a local AI; empty: the built-in list.
  std::function<std::optional<bool>(const std::string& quelle)> quelle_lokal;
};

struct BrueckenOptionen {
  std::shared_ptr<const dienst::KiZugang> ki;
  std::optional<fs::path> basis;
  std::shared_ptr<dienst::LokalUebersetzer> uebersetzer;
  std::shared_ptr<ablaeufe::AblaufSpeicher> ablaeufe;
  std::function<bool(const std::string&)> zwischenablage;
  std::string sprache;
  std::optional<long long> stueck_zeichen;
  // How long a worker waits for the interface thread.
  std::chrono::milliseconds warte = std::chrono::milliseconds(3000);
  // Last changes to the service's collaborators (the kinds, for tests).
  std::function<void(dienst::DienstOptionen&)> anpassen;
};

class WeiterBruecke : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool verfuegbar READ verfuegbar NOTIFY geaendert)
  Q_PROPERTY(bool laeuft READ laeuft NOTIFY geaendert)

 public:
  explicit WeiterBruecke(Anschluss anschluss = {}, BrueckenOptionen optionen = {}, QObject* parent = nullptr);
  ~WeiterBruecke() override;

  bool verfuegbar() const;
  bool laeuft() const;
  std::shared_ptr<dienst::Dienst> dienst() const { return dienst_.load(); }
  // Reads the AI settings anew (interface thread).
  void aktualisiere();
  // Whether `ordner` lies directly inside the recordings' base folder.
  bool ordner_ok(const QString& ordner) const;
  Json bez() const;
  void setze_zwischenablage_jetzt(const QString& text, long long nr);

  struct Innen;

 Q_SIGNALS:
  void geaendert();
  void fertig(const QString& ordner, const QString& art, const QString& variante);
  void fehler(const QString& ordner, const QString& art, const QString& code);
  void ablaufGeaendert(const QString& ordner);
  void vomFaden(const QString& was, const QString& ordner, const QString& art, const QString& variante,
                const QVariant& wert);
  void inZwischenablage(const QString& text, const QVariant& antwort);
  void frischeAnfrage(const QVariant& fertig);

 public Q_SLOTS:
  QVariantMap kiInfo();
  QVariantList arten();
  void starte(const QString& ordner, const QString& art, const QVariantMap& optionen);
  void abbrechenVon(const QString& ordner, const QString& art);
  void abbrechen();
  void verwerfen(const QString& ordner, const QString& art);
  QString zustandVon(const QString& ordner, const QString& art, const QString& variante);
  QString fehlerVon(const QString& ordner, const QString& art);
  QVariantMap fortschrittVon(const QString& ordner, const QString& art);
  QVariantList vorhanden(const QString& ordner);
  QVariantMap ergebnisVon(const QString& ordner, const QString& art, const QString& variante);
  bool kopieren(const QString& ordner, const QString& art, const QString& variante);
  QString exportieren(const QString& ordner, const QString& art, const QString& variante, const QString& format);
  void aufgabeAbhaken(const QString& ordner, int index, bool erledigt);
  QVariantList ablaufVorlagen();
  QVariantList ablaeufe();
  QString ablaufKopie(const QString& vorlage_id);
  QVariantMap ablaufSpeichern(const QVariant& ablauf);
  bool ablaufLoeschen(const QString& kennung);
  QVariantList schrittArten();
  void ablaufStarten(const QString& ordner, const QString& ablauf_id);
  void ablaufAbbrechen(const QString& ordner);
  QVariantMap ablaufZustand(const QString& ordner);

 private Q_SLOTS:
  void zurueck(const QString& was, const QString& ordner, const QString& art, const QString& variante,
               const QVariant& wert);
  void setzeZwischenablage(const QString& text, const QVariant& antwort);
  void frische(const QVariant& fertig);

 private:
  std::shared_ptr<const dienst::KiZugang> lese_ki();
  std::shared_ptr<const dienst::KiZugang> innen_ki() const;

  Anschluss a_;
  BrueckenOptionen o_;
  // Once the AI choice's `changed` reaches aktualisiere.
  bool ki_signal_verbunden_ = false;
  std::shared_ptr<Innen> innen_;
  std::atomic<std::shared_ptr<dienst::Dienst>> dienst_;
};

// QML's values as plain JSON: script values and nested maps and lists.
Json schlicht(const QVariant& wert);
QVariant nach_qml(const Json& wert);

}  // namespace quorvel::abschrift_weiter::bruecke
