#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/einstellungen.h"

// What the settings page reaches of the user's data safety: the periodic
// backup's consent and folder, a backup now, the backups before updates
// with a restore at the next start, move packages for another PC, and the
// uninstall's data choice. The slow work (key derivation, packing all data)
// runs on one worker of the bridge, in call order; every call ends in
// exactly one `ergebnis`, and `beschaeftigt` stays true until the last
// pending one arrived. Nothing raises into the interface.
namespace quorvel::daten_bruecke {

inline constexpr const char* UMZUG_ORDNER = "Quorvel Umzug";
inline constexpr int UMZUG_MAX = 20;

// The sentences of the interface language.
struct Sprache {
  std::function<bool(const std::string& key)> hat;
  std::function<std::string(const std::string& key, const std::map<std::string, std::string>& werte)> t;
};

// The default places where move packages are looked for.
std::vector<std::filesystem::path> umzug_suchorte();

class DatenBruecke : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool sicherungAktiv READ sicherungAktiv WRITE setSicherungAktiv NOTIFY sicherungAktivChanged)
  Q_PROPERTY(QString letzteSicherung READ letzteSicherung NOTIFY letzteSicherungChanged)
  Q_PROPERTY(QString sicherungsOrdner READ sicherungsOrdner CONSTANT)
  Q_PROPERTY(QString deinstallDaten READ deinstallDaten WRITE setDeinstallDaten NOTIFY deinstallDatenChanged)
  Q_PROPERTY(bool beschaeftigt READ beschaeftigt NOTIFY beschaeftigtChanged)

 public:
  struct Optionen {
    std::optional<std::filesystem::path> appdata = {};
    std::string version = {};
    std::function<std::vector<std::filesystem::path>()> suchorte = {};
    Sprache sprache = {};
  };
  DatenBruecke(config::Einstellungen& cfg, QObject* parent, Optionen optionen);
  ~DatenBruecke() override;

  bool sicherungAktiv() const;
  void setSicherungAktiv(bool an);
  QString letzteSicherung() const;
  QString sicherungsOrdner() const;
  QString deinstallDaten() const;
  void setDeinstallDaten(const QString& wahl);
  bool beschaeftigt() const { return offen_ > 0; }

  Q_INVOKABLE void jetztSichern();
  Q_INVOKABLE QVariantList sicherungen();
  Q_INVOKABLE void zurueckholen(const QString& pfad);
  Q_INVOKABLE void umzugExportieren(const QString& ziel, const QString& passwort);
  Q_INVOKABLE void umzugErstellen(const QString& passwort);
  Q_INVOKABLE QVariantList umzugsPakete();
  Q_INVOKABLE void umzugEinlesen(const QString& pfad, const QString& passwort);

  // The sentence for a key: the catalogue's, else the German fallback.
  std::string t(const std::string& key, const std::string& ersatz,
                const std::map<std::string, std::string>& werte = {}) const;

 Q_SIGNALS:
  void ergebnis(const QString& art, bool ok, const QString& text);
  void sicherungAktivChanged();
  void letzteSicherungChanged();
  void deinstallDatenChanged();
  void beschaeftigtChanged();

 private:
  struct Antwort {
    bool ok = false;
    std::string text;
    bool gesichert = false;
  };
  // Queues `arbeit` on the worker; its answer is reported on this object's
  // thread as `art`.
  void auftrag(const char* art, std::function<Antwort()> arbeit);
  void fertig(const QString& art, const Antwort& antwort);
  void arbeiten();
  void speichern();
  std::string fehlertext(const std::exception& e, const std::string& key, const std::string& ersatz) const;
  Antwort sichern_jetzt();

  config::Einstellungen& cfg_;
  Optionen o_;
  int offen_ = 0;
  std::mutex mutex_;
  std::condition_variable wach_;
  std::deque<std::function<void()>> auftraege_;
  bool ende_ = false;
  std::thread arbeiter_;
};

}  // namespace quorvel::daten_bruecke
