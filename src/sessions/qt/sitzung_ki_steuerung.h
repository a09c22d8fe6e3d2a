#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "ai/ki_types.h"

namespace quorvel::meine_ki {
class MeineKi;
}

// The AI summary bridge that QML knows as `SitzungKi`: on a click it asks
// the user's own AI, on a bridge-owned worker, for the summary and the task
// list of one recording, stores both in the recording's result file, and
// shows, ticks off, copies and exports what is stored.
namespace quorvel::ui_qml::sitzung_ki_steuerung {

// What the user's AI choice gives a run when it is ready, read at the click
// on the interface thread.
struct Bereit {
  ki_types::ProviderResolver aufloeser;  // the choice's `resolve`, safe on the worker
  std::string quelle;
  std::string modell;
  std::string konto;
  std::optional<long long> kontext;  // the model's context window in tokens
};

struct Optionen {
  // An ask function of its own: the user's AI is then not looked at.
  std::function<std::string(const std::string&)> frage;
  std::filesystem::path basis;  // empty: the sessions folder of the data folder
  int stueck_zeichen = 0;       // 0: from the model's context
  // The user's AI choice ("Meine KI"); empty or nullptr: no AI set up.
  // Read on the interface thread; may raise.
  std::function<meine_ki::MeineKi*()> meine_ki;
  // The signed-in account of the execution access; empty: none.
  std::function<std::string()> account_id;
  std::function<std::string(const std::string&)> tr;
  std::function<nlohmann::ordered_json(const std::string&, const nlohmann::ordered_json&)> cfg;
  std::function<std::time_t()> jetzt;  // empty: the system clock
  // The owner key now, also asked on the run's worker: a run whose owner
  // changes (a sign-out, another account) stops. Empty: the account's.
  std::function<std::string()> owner;
  double stopp_frist_s = 5.0;          // how long the end waits for workers
};

inline constexpr const char* TOOL_ID = "assistant.chat";
inline constexpr long long MAX_AUSGABE_TOKENS = 8192;
inline constexpr const char* KEINE_KI = "keine_ki";

class SitzungKi : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool verfuegbar READ _get_verfuegbar NOTIFY geaendert)
  Q_PROPERTY(bool laeuft READ _get_laeuft NOTIFY geaendert)

 public:
  explicit SitzungKi(QObject* parent = nullptr, Optionen optionen = {});
  ~SitzungKi() override;

  // The result as plain text; "" when there is none.
  QString text_von(const QString& ordner) const;
  // exportVon for C++ callers (the recording bridge's export): an empty
  // object when there is none.
  nlohmann::ordered_json export_json(const QString& ordner) const;

 Q_SIGNALS:
  void geaendert();

 public Q_SLOTS:
  QString zustandVon(const QString& ordner) const;
  QString fehlerVon(const QString& ordner) const;
  QVariantMap fortschrittVon(const QString& ordner) const;
  void zusammenfassen(const QString& ordner);
  void abbrechenVon(const QString& ordner);
  void abbrechen();
  void verwerfen(const QString& ordner);
  QVariantMap ergebnisVon(const QString& ordner) const;
  void abhaken(const QString& ordner, int index, bool erledigt);
  bool kopieren(const QString& ordner) const;
  QVariantMap exportVon(const QString& ordner) const;

 private:
  struct Lauf;
  struct D;

  bool _get_verfuegbar() const;
  bool _get_laeuft() const;
  QString _tr(const std::string& schluessel) const;
  std::string _sprache() const;
  std::filesystem::path _basis_ordner() const;
  // The canonical folder when it is a session folder directly under the
  // base, with its header; none otherwise.
  std::optional<std::filesystem::path> _ordner_ok(const QString& ordner) const;
  static std::string _schluessel(const QString& ordner);
  std::optional<Bereit> _lese_ki() const;
  static void _arbeit(const std::shared_ptr<Lauf>& lauf, const std::function<std::string(const std::string&)>& frage,
                      int stueck, const std::string& sprache, std::time_t jetzt, const std::shared_ptr<void>& post,
                      const std::function<bool()>& konto_gewechselt);
  void _zurueck(unsigned long long id, const std::string& schluessel, const QString& was, const QVariant& wert);

  std::unique_ptr<D> d_;
};

}  // namespace quorvel::ui_qml::sitzung_ki_steuerung
