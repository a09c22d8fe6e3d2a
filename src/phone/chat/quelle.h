#pragma once

#include <nlohmann/json.hpp>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "phone/mailbox/base.h"

namespace quorvel::handy::ablage {
class Ablage;
}

// What both chat paths share: one polling thread per path, running pass
// after pass. A pass pairs the path, takes over the paired user's messages as
// phone notes and answers each with its transcript once that is done. A path
// only delivers messages and sends replies through five hooks.
// Qt-free; may include core and the phone modules.
namespace quorvel::handy::chat {

class ChatZugang;

inline constexpr std::int64_t MAX_TON = 26214400;
inline constexpr std::size_t MAX_ANTWORT = 1900;
inline constexpr double KOPPEL_ZEIT = 600.0;
inline constexpr double STOPP_WARTE = 0.1;
inline constexpr int NETZ_SERIE = 3;
inline constexpr double PAUSE_GRENZE = 120.0;

inline constexpr std::string_view TEXT_FORMAT = "Dieses Format kann Quorvel nicht abschreiben.";
inline constexpr std::string_view TEXT_ZU_GROSS = "Die Datei ist zu gross (höchstens 20 MB).";
inline constexpr std::string_view TEXT_NICHTS = "(Nichts verstanden.)";
inline constexpr std::string_view TEXT_GESCHEITERT = "Quorvel konnte das nicht abschreiben: ";

// The chat service no longer accepts the bot key: only a new set-up helps.
class SchluesselUngueltig : public briefkasten::BriefkastenFehler {
 public:
  using BriefkastenFehler::BriefkastenFehler;
};

// A failed call of a chat service, with the HTTP status when there was one
// (0 otherwise): the loop tells a reply the service will never take from one
// worth trying again.
class ChatFehler : public briefkasten::BriefkastenFehler {
 public:
  explicit ChatFehler(const std::string& text, int status = 0) : BriefkastenFehler(text), status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

// One message as a path hands it to the loop.
struct Nachricht {
  std::string kennung;  // ASCII letters, digits and "-": it becomes a file name
  std::int64_t erstellt_ms = 0;
  nlohmann::ordered_json antwort_an = nlohmann::ordered_json::object();
  std::string text{};
  std::string ton_ref{};  // not empty exactly when the message carries sound
  std::string mime{};
  std::string dateiname{};
  std::int64_t dauer_ms = 0;
  std::optional<std::int64_t> groesse{};
};

// The file ending the store keeps a sound under, empty for a format the
// transcription cannot read. The MIME type wins over the file name.
std::string endung_fuer(std::string_view mime, std::string_view dateiname);

// Seconds the thread waits after a pass: `pause`, and after failures
// pause * 2^min(n, 5), never more than PAUSE_GRENZE.
double wartezeit(double pause, int fehler);

// A reply text of at most MAX_ANTWORT characters: longer ones lose their
// tail and end in "…".
std::string kuerze(std::string_view text);

struct Art {
  std::string weg;   // "telegram" or "discord"
  std::string name;  // "Telegram", "Discord"
  double pause = 5.0;
};

struct Rueckrufe {
  std::function<void(const nlohmann::ordered_json&)> bei_neu{};
  std::function<void()> bei_aenderung{};
  // Seconds since 1970 with fraction; the wall clock unless given.
  std::function<double()> uhr{};
};

class ChatQuelle {
 public:
  ChatQuelle(Art art, std::shared_ptr<ChatZugang> zugang, std::shared_ptr<ablage::Ablage> ablage, Rueckrufe r);
  virtual ~ChatQuelle();
  ChatQuelle(const ChatQuelle&) = delete;
  ChatQuelle& operator=(const ChatQuelle&) = delete;

  const Art& art() const { return art_; }
  ChatZugang& zugang() const { return *zugang_; }

  void start();
  // Never waits longer than `warte`; a thread still inside a call ends by
  // itself after it and is joined when the path object goes.
  void stop(double warte = STOPP_WARTE);
  void anstossen();
  bool laeuft() const;

  // Stores and, when that changed something, reports the change. Inside a
  // pass only while the state is still that of the pass's start.
  void setze(const nlohmann::ordered_json& felder);
  int einmal();
  bool wartezeit_um() const;

 protected:
  // Stores without a change report (read marks), pass-scoped like setze.
  void still(const nlohmann::ordered_json& felder);
  double jetzt() const;
  // True once the thread running the current pass was asked to stop: every
  // request of a hook hands it on, so a stop reaches a hanging call.
  std::function<bool()> abgebrochen() const;
  // Waits that long unless the pass's thread is asked to stop first.
  void schlafe(double sekunden) const;
  // Stops and joins every thread; the final path classes call it first
  // thing in their destructors, before their hooks are gone.
  void beenden() noexcept;

  virtual bool koppeln(const std::string& token) = 0;
  virtual std::vector<Nachricht> hole(const std::string& token) = 0;
  virtual void gelesen(const Nachricht& n) = 0;
  virtual std::string lade_ton(const std::string& token, const Nachricht& n) = 0;
  virtual void antworte(const std::string& token, const nlohmann::ordered_json& an, const std::string& text) = 0;

 private:
  struct Faden;
  void lauf(const std::shared_ptr<Faden>& f);
  int durchgang(const std::shared_ptr<Faden>& f);
  int uebernimm(const std::string& token, std::uint64_t version);
  bool lege_ab(const std::string& token, const Nachricht& n, const std::string& notiz_id);
  void merke_antwort(const std::string& notiz_id, const nlohmann::ordered_json& an);
  void antworten(const std::string& token);
  void antworte_still(const std::string& token, const nlohmann::ordered_json& an, std::string_view text);
  void melde();
  bool schreibe(const nlohmann::ordered_json& felder);

  Art art_;
  std::shared_ptr<ChatZugang> zugang_;
  std::shared_ptr<ablage::Ablage> ablage_;
  Rueckrufe r_;

  std::mutex lauf_lock_;
  // What the running pass noted at its start: the state's version and the
  // thread's stop flag. Set and read under lauf_lock_ by the pass's thread;
  // setze from another thread reads the flag alone.
  std::atomic<bool> im_durchgang_{false};
  std::atomic<std::uint64_t> durchgang_version_{0};
  std::shared_ptr<Faden> durchgang_faden_;
  int netz_serie_ = 0;

  mutable std::mutex faden_lock_;
  mutable std::condition_variable wach_cv_;
  bool wach_ = false;
  std::shared_ptr<Faden> faden_;
  // Every thread not yet joined: the current one and those a stop left
  // finishing their pass.
  std::vector<std::pair<std::shared_ptr<Faden>, std::thread>> threads_;
};

}  // namespace quorvel::handy::chat
