#pragma once

#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace quorvel::core {
class CancelEvent;
}
namespace quorvel::discord_bot::dienst {
struct Optionen;
}

// What the voice bot's window asks of the service, in the values the window
// shows. Every call may block (network, downloads, processes), so the window
// makes them only from its workers; a failure meant for the user is the
// service's coded error. Qt Core only.
namespace quorvel::discord_bot::bruecke {

class BotDienst {
 public:
  // Progress of a component download: overall (share, line) and one
  // component (id, state, share or -1.0). Both run on the download's thread.
  struct Fortschritt {
    std::function<void(double anteil, const QString& text)> gesamt;
    std::function<void(const QString& teil_id, const QString& stand, double anteil)> teil;
  };
  using Melder = std::function<void(const QVariantMap& stand)>;
  using Ruf = std::function<void(const QVariantMap& ereignis)>;

  virtual ~BotDienst() = default;

  virtual bool token_vorhanden() = 0;
  virtual QVariantMap einstellungen() = 0;
  virtual QVariantMap bausteine_stand() = 0;
  virtual bool laeuft() = 0;
  virtual QVariantMap bot_info() = 0;
  virtual QVariantMap anforderungen() = 0;
  virtual void bausteine_laden(const Fortschritt& fortschritt, const core::CancelEvent& abbruch) = 0;
  // The test result: ok, code, text and the bot's identity.
  virtual QVariantMap token_pruefen(const QString& token) = 0;
  virtual void token_speichern(const QString& token) = 0;
  virtual void token_loeschen() = 0;
  virtual QString einladungslink() = 0;
  virtual QVariantList server() = 0;
  // Returns at once; the start's course comes as reports to `melden`.
  virtual void starten(Melder melden) = 0;
  virtual void stoppen() = 0;
  virtual QVariantList kanaele() = 0;
  virtual QVariantMap status() = 0;
  virtual void beitreten(const QString& guild_id, const QString& channel_id) = 0;
  virtual void verlassen() = 0;
  virtual void ereignisse(Ruf ruf) = 0;
  // The whole record as stored after the change.
  virtual QVariantMap einstellungen_setzen(const QVariantMap& teil) = 0;
  virtual QVariantMap ki_angebot() = 0;
  virtual QVariantList gedaechtnis() = 0;
  // One entry by its id, or everything.
  virtual void gedaechtnis_loeschen(std::optional<std::int64_t> eintrag) = 0;
  // The application ends: the bot and every child stop.
  virtual void schliessen() = 0;
};

// The real service on its standard folders, made on first need; or on the
// given folders, hosts and parts.
std::shared_ptr<BotDienst> echter_dienst();
std::shared_ptr<BotDienst> echter_dienst(dienst::Optionen optionen);

}  // namespace quorvel::discord_bot::bruecke
