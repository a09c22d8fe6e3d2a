#pragma once

#include <QObject>

#include <memory>
#include <string>

#include "ai/ki_types.h"

// The user's own AI choice ("Meine KI"): the source and model picked on the
// AI settings page, the same choice the chat window asks. Every feature that
// asks the user's AI reads it through this one interface and nothing else;
// none of them falls back to another source or model.
//
// The program hands it out through the main bridge: its `ziziru_app` (the
// chat window's object) holds it as the property `quellen`. Until the AI
// settings page exists the program leaves `ziziru_app` empty, and every
// reader sees an AI that is not ready.
namespace quorvel::meine_ki {

class MeineKi : public QObject {
  Q_OBJECT

 public:
  explicit MeineKi(QObject* parent = nullptr);
  ~MeineKi() override;

  // Read on the interface thread only; `changed` announces every change.
  virtual std::string zugang() const = 0;      // "ok" while an account is signed in, else "anmelden"
  virtual std::string aktiv() const = 0;       // the chosen source ("openai", "ollama", ...), "" when none
  virtual std::string modell() const = 0;      // the chosen model, "" when none
  virtual std::string aktiv_name() const = 0;  // the chosen AI's display name
  // The source's settings; for "openai" `cloud_allowed` is true only once
  // the user allowed the cloud.
  virtual nlohmann::ordered_json values() const = 0;
  virtual bool has_key() const = 0;  // a key for the chosen keyed source is stored
  // What the chosen model can do; `kontext` is its context window in tokens.
  virtual nlohmann::ordered_json faehig() const = 0;

  // A provider for exactly this source and model, bound to the account and
  // tool. Callable from any thread; the implementation guards itself.
  // Raises ki_types::ProviderError ("model_missing", "auth", "cancelled"
  // once closed); never answers with another source or model.
  virtual std::shared_ptr<ki_types::Provider> resolve(const std::string& quelle, const std::string& modell,
                                                      const std::string& konto, const std::string& tool_id) = 0;

  // `resolve` as a value a worker may keep: it never reaches into an object
  // that is gone. Once the object is closed (or destroyed) it raises
  // "cancelled".
  ki_types::ProviderResolver aufloeser();

 Q_SIGNALS:
  void changed();

 protected:
  // Closes the way in for every `aufloeser`: waits for a resolve already
  // running through one and refuses all later ones. An implementation calls
  // it first in its close and its destructor, before its own parts go.
  void tor_schliessen();

 private:
  struct Tor;
  std::shared_ptr<Tor> tor_;
};

// The "Meine KI" object the main bridge `backend` hands out: its
// `ziziru_app`'s `quellen`; nullptr when any of them is missing.
MeineKi* meine_ki_von(const QObject* backend);

// The account the AI execution access of `backend`'s `ki_app` names now;
// "" when nobody may use AI or there is no such object.
std::string konto_von(const QObject* backend);

}  // namespace quorvel::meine_ki
