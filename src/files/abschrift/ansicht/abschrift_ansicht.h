#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The transcript of one stored recording as QML reads it (`AbschriftAnsicht`):
// its sentences and speaker names, the search in everything said in all
// recordings, the export and copy of a transcript, and a remembered jump
// that survives a change of page. It only reads, exports and remembers.
namespace quorvel::abschrift::suche {
struct Treffer;
}

namespace quorvel::ui_qml::abschrift_ansicht {

// The full-text index search over the recordings as the view asks it: the
// file transcription's by default. Either call may raise; the view then
// answers from the search without index.
class IndexSuche {
 public:
  virtual ~IndexSuche() = default;
  // Brings the index up to date with the disk.
  virtual void aktualisiere() = 0;
  virtual std::vector<abschrift::suche::Treffer> finde(const std::string& frage, int limit) = 0;
};

struct Optionen {
  std::filesystem::path basis;               // empty: the sessions folder of the data folder
  std::optional<std::string> besitzer;       // none: the account's rescue owner key
  std::function<std::filesystem::path()> export_ordner;  // where an export without a place goes
  // The main bridge's translation; empty: none (the German fallbacks).
  std::function<std::string(const std::string&)> tr;
  std::function<double()> uhr_s;             // monotonic seconds; empty: the steady clock
  // Shows a file selected in the file manager; empty: the platform's.
  std::function<void(const std::filesystem::path&)> zeigen;
  double stopp_frist_s = 5.0;
  // Makes the index search of (base, owner key); raises when there is none
  // to be had, and the search without index serves in its place. Empty: the
  // file transcription's.
  std::function<std::unique_ptr<IndexSuche>(const std::filesystem::path& basis, const std::string& besitzer)>
      index_suche;
  // False plays a build without the file transcription's exporter: the
  // session exporter then writes the plain transcript.
  bool datei_exporteur = true;
};

inline const QStringList FORMATE{"txt", "docx", "pdf", "srt", "vtt", "md"};

class AbschriftAnsicht : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool exportLaeuft READ _get_laeuft NOTIFY exportGeaendert)
  Q_PROPERTY(QString exportDatei READ _get_datei NOTIFY exportGeaendert)
  Q_PROPERTY(QString exportFehler READ _get_fehler NOTIFY exportGeaendert)
  Q_PROPERTY(QStringList formate READ _get_formate CONSTANT)
  Q_PROPERTY(QString sprungKennung READ _get_sprung NOTIFY sprungGeaendert)

 public:
  explicit AbschriftAnsicht(QObject* parent = nullptr, Optionen optionen = {});
  ~AbschriftAnsicht() override;

 Q_SIGNALS:
  void trefferGeliefert(int nr, const QString& frage, const QVariantList& treffer);
  void exportGeaendert();
  void sprungGeaendert();

 public Q_SLOTS:
  QVariantList saetzeVon(const QString& ordner);
  QVariantMap namenVon(const QString& ordner);
  bool kopieren(const QString& ordner);
  int suchen(const QString& frage, int limit);
  bool exportieren(const QString& ordner, const QString& format);
  void exportZeigen();
  void exportVergessen();
  void sprungMerken(const QString& kennung, double sekunde, int satz);
  QVariantMap nimmSprung(const QString& kennung);

 private:
  struct D;

  bool _get_laeuft() const;
  QString _get_datei() const;
  QString _get_fehler() const;
  QStringList _get_formate() const;
  QString _get_sprung() const;
  QString _tr(const std::string& k, const std::string& rueckfall = {}) const;
  std::filesystem::path _basis_ordner() const;
  std::string _konto() const;
  std::optional<std::filesystem::path> _ordner_ok(const QString& ordner) const;
  QString _sprecher_name(const QString& kennung) const;
  void _export_fertig(const QString& pfad, const QString& fehler);

  std::unique_ptr<D> d_;
};

}  // namespace quorvel::ui_qml::abschrift_ansicht
