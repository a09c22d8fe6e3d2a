#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// The library of stored recordings as QML knows it (`SitzungBibliothek`):
// the cards newest first, their pictures and waveforms made in the
// background, delete with an undo window, rename, open and show. All disk
// work runs on bridge-owned workers; results come back queued.
namespace quorvel::sitzung_bibliothek {
class Erzeuger;
struct ErzeugerOptionen;
}  // namespace quorvel::sitzung_bibliothek

namespace quorvel::ui_qml::sitzung_bibliothek_steuerung {

inline constexpr double FRIST_S = 30.0;
inline constexpr int TAKT_MS = 150;

struct Optionen {
  std::filesystem::path basis;  // empty: the sessions folder of the data folder
  // The owner key; none: the account's rescue owner key. May raise.
  std::function<std::optional<std::string>()> owner;
  std::optional<std::filesystem::path> cache_ordner;
  std::function<bool(const std::filesystem::path&)> papierkorb;  // empty: the recycle bin
  // (path, select it): shows a file selected or a folder; empty: the file manager.
  std::function<void(const std::filesystem::path&, bool)> zeigen;
  std::function<void(const std::filesystem::path&)> oeffnen;  // empty: the associated program
  std::function<bool()> bremse;
  // A copy of a card just before it leaves the list for deletion.
  std::function<void(const nlohmann::ordered_json&)> vorher;
  double frist_s = FRIST_S;
  // Builds the background generator from its options; empty: the library's.
  std::function<std::unique_ptr<sitzung_bibliothek::Erzeuger>(sitzung_bibliothek::ErzeugerOptionen)> erzeuger;
  bool bei_ende = true;
  std::function<std::string(const std::string&)> tr;
  std::function<std::int64_t()> jetzt_ms;  // wall clock; empty: the system's
  double stopp_frist_s = 5.0;
};

class SitzungBibliothek : public QObject {
  Q_OBJECT
  Q_PROPERTY(QVariantList eintraege READ _get_eintraege NOTIFY geaendert)
  Q_PROPERTY(int anzahl READ _get_anzahl NOTIFY geaendert)
  Q_PROPERTY(double gesamtDauerS READ _get_gesamt NOTIFY geaendert)
  Q_PROPERTY(bool laedt READ _get_laedt NOTIFY ladenGeaendert)
  Q_PROPERTY(QString fehlerText READ _get_fehler NOTIFY fehlerGeaendert)
  Q_PROPERTY(QString rueckgaengigKennung READ _get_rk NOTIFY rueckgaengigGeaendert)
  Q_PROPERTY(QString rueckgaengigTitel READ _get_rt NOTIFY rueckgaengigGeaendert)
  Q_PROPERTY(double rueckgaengigBisMs READ _get_rb NOTIFY rueckgaengigGeaendert)
  Q_PROPERTY(double rueckgaengigFristS READ _get_rf CONSTANT)

 public:
  explicit SitzungBibliothek(QObject* parent = nullptr, Optionen optionen = {});
  ~SitzungBibliothek() override;

  // Rescans on the recording bridge's listeGeaendert and holds back
  // generation while its `zustand` records.
  void verbinde(QObject* steuerung);

 Q_SIGNALS:
  void geaendert();
  void ladenGeaendert();
  void fehlerGeaendert();
  void rueckgaengigGeaendert();
  void vorschauFertig(const QString& kennung);

 public Q_SLOTS:
  void aktualisieren();
  void setAufnahmeLaeuft(bool laeuft);
  void loesche(const QString& kennung);
  void rueckgaengig();
  void fehlerWeg();
  void imOrdnerZeigen(const QString& kennung);
  void oeffnen(const QString& kennung);
  void benenne(const QString& kennung, const QString& titel);
  void beenden();

 private Q_SLOTS:
  void _zustand_pruefen();

 private:
  struct D;
  struct Loeschung;

  QVariantList _get_eintraege() const;
  int _get_anzahl() const;
  double _get_gesamt() const;
  bool _get_laedt() const;
  QString _get_fehler() const;
  QString _get_rk() const;
  QString _get_rt() const;
  double _get_rb() const;
  double _get_rf() const;

  QString _tr(const std::string& schluessel) const;
  std::filesystem::path _basis_ordner() const;
  std::int64_t _jetzt_ms() const;
  nlohmann::ordered_json* _finde(const QString& kennung);
  nlohmann::ordered_json* _in_allen(const std::string& kennung);
  void _melde();
  void _setze_fehler(const QString& text);
  void _auftraege(const nlohmann::ordered_json& karte);
  sitzung_bibliothek::Erzeuger* _hole_erzeuger();
  void _plane();
  void _frist_um();
  void _endgueltig(std::uint64_t nr, bool im_faden);
  void _korb_zurueck(const std::string& kennung, bool ok, bool still);
  void _an_scan(std::vector<nlohmann::ordered_json> liste, bool fertig);
  void _an_erzeugt(const std::string& kennung, const std::string& art, bool ok, const std::vector<double>& werte,
                   bool mit_werten);
  void _an_titel(const std::string& kennung, const std::string& alt_titel, bool alt_eigen, bool ok);
  void _takt_aus();

  std::unique_ptr<D> d_;
};

}  // namespace quorvel::ui_qml::sitzung_bibliothek_steuerung
