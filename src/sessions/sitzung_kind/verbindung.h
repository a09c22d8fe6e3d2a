#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

// The child's end of one connection to an application, and which of them
// is current. Session threads only enqueue a line; one sender thread per
// connection writes, so a stalled peer never holds up the recording.
namespace quorvel::sitzung_kind {

class Verbindung {
 public:
  // Lines waiting beyond this mean the peer stopped reading; the connection
  // is then given up as on a write error.
  static constexpr std::size_t WARTESCHLANGE_MAX = 4096;

  // Takes ownership of the connected socket `fd`. `bei_fehler` runs once on
  // the sender thread when a write fails.
  Verbindung(int fd, std::function<void()> bei_fehler = {});
  ~Verbindung();  // shutdown, then the sender joined, then close
  Verbindung(const Verbindung&) = delete;
  Verbindung& operator=(const Verbindung&) = delete;

  // False once the connection failed or was closed: the line is dropped.
  bool sende(const nlohmann::ordered_json& daten);
  // Writes one line at once on the caller's thread, for a connection no
  // other thread writes to yet; errors ignored.
  void sende_direkt(const nlohmann::ordered_json& daten);
  // Waits until every queued line is written or the connection failed.
  bool warte_leer(std::chrono::milliseconds frist);
  // Ends the connection for both directions; a reader sees its end.
  void schliesse();
  bool offen() const;
  int fd() const { return fd_; }

 private:
  void sender(std::stop_token halt);
  bool schreibe(const std::string& zeile);

  int fd_;
  std::function<void()> bei_fehler_;
  mutable std::mutex mutex_;
  std::condition_variable_any wecker_;
  std::condition_variable leer_;
  std::deque<std::string> warten_;
  bool schreibt_ = false;
  bool kaputt_ = false;
  std::jthread faden_;
};

// The current connection of the child: at most one, replaced by a takeover,
// dropped when a write or read on it fails.
class Anschlussstelle {
 public:
  using Uhr = std::function<std::chrono::steady_clock::time_point()>;
  explicit Anschlussstelle(Uhr uhr = [] { return std::chrono::steady_clock::now(); }) : uhr_(std::move(uhr)) {}

  // To the current connection; false when there is none or it failed.
  bool sende(const nlohmann::ordered_json& daten);
  // Drops `v` when it is current (starting the orphan clock) and closes it
  // once its queued lines are written, waiting at most a second for them.
  void trenne(const std::shared_ptr<Verbindung>& v);
  // Makes `v` current; the previous one is closed.
  void uebernimm(std::shared_ptr<Verbindung> v);
  std::shared_ptr<Verbindung> aktuell() const;
  // When a current connection was last lost (a takeover leaves it); none
  // before the first loss. The orphan clock counts from here while none is
  // current.
  std::optional<std::chrono::steady_clock::time_point> zuletzt_verbunden() const;

 private:
  Uhr uhr_;
  mutable std::mutex mutex_;
  std::shared_ptr<Verbindung> ver_;
  std::optional<std::chrono::steady_clock::time_point> zuletzt_;
};

}  // namespace quorvel::sitzung_kind
