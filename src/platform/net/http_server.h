#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A small HTTP/1.x server of our own for the program's loopback interfaces.
// It parses only the request line and headers; the handler decides about
// every body byte (its guards run before one is read) and writes its own
// answer, so header order and framing stay the handler's: an HTTP/1.1
// connection carries request after request (keep-alive) unless the handler
// marks it to close, an HTTP/1.0 answer may stream until the close. Each
// connection runs on a thread the server owns; their number is capped, and
// stopping shuts every socket down and joins every thread.
namespace quorvel::platform::net {

struct Anfrage {
  std::string methode;
  std::string ziel;     // the request target as sent
  std::string version;  // "HTTP/1.1", "HTTP/1.0"
  std::vector<std::pair<std::string, std::string>> kopf;
  // The first header of that name (any letter case), trimmed; none when absent.
  std::optional<std::string> feld(std::string_view name) const;
  // The path of the target: up to "?" or "#", scheme and authority removed.
  std::string pfad() const;
  std::string abfrage() const;  // after "?", up to "#"
};

// The peer went away (broken pipe, reset, time-out while writing).
class VerbindungWeg : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Verbindung {
 public:
  virtual ~Verbindung() = default;
  // Up to `max` body bytes as they arrive (the rest of what came with the
  // head first); empty at the end of the stream. A read time-out, the
  // request's deadline or an error raises VerbindungWeg. The first read of a
  // request that asked for "Expect: 100-continue" sends the interim answer,
  // so a body refused by its size is never invited.
  virtual std::string lesen(std::size_t max) = 0;
  // Exactly `n` bytes unless the stream ends first.
  std::string lesen_genau(std::size_t n);
  // Writes all bytes or raises VerbindungWeg.
  virtual void schreiben(std::string_view bytes) = 0;
  // No further request on this connection after this answer.
  virtual void schliessen_danach() = 0;
  // Whether the peer has closed its side (a read would give the end), without
  // consuming anything. Never blocks.
  virtual bool peer_weg() = 0;
};

// Writes one answer: status line with the standard reason, then the headers
// in the given order, then the body (left out for HEAD).
void antworten(Verbindung& verbindung, const std::string& version, int status,
               const std::vector<std::pair<std::string, std::string>>& kopf, std::string_view koerper,
               bool ohne_koerper = false);
std::string grund(int status);
// The current time as an HTTP date (RFC 9110 IMF-fixdate).
std::string http_datum();

using Handler = std::function<void(const Anfrage&, Verbindung&)>;

struct ServerOptionen {
  std::string host = "127.0.0.1";
  int port = 0;  // 0: the system picks one
  int backlog = 16;
  std::size_t max_verbindungen = 64;
  std::chrono::milliseconds zeitlimit{60000};  // each socket read and write
  std::size_t max_kopf_bytes = 64 * 1024;
  // Methods the handler serves; any other is answered 501 by the server.
  std::set<std::string> methoden = {"GET", "POST", "PUT", "DELETE", "HEAD"};
  std::string server_name = "Quorvel";
  std::string faden_name = "http";  // threads: this name, connections with "-v"
  // SO_REUSEADDR on the listener. On Linux it only lets a restart bind while
  // connections of the last run linger in TIME_WAIT; a port another socket
  // listens on stays refused, so a taken port is still detected.
  bool adresse_wiederverwenden = false;
  // The longest one request may take from its head to the end of its body
  // (each read stays bound by `zeitlimit` too); zero: no bound beyond those.
  std::chrono::milliseconds anfrage_frist{0};
};

class HttpServer {
 public:
  // Binds and listens; raises std::system_error.
  HttpServer(ServerOptionen optionen, Handler handler);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  int port() const;
  // Starts the accept thread; connections wait in the backlog until then.
  void starten();
  // Stops accepting, shuts down every open connection and joins all threads.
  // Again: nothing. Not from a connection's own thread.
  void stoppen() noexcept;
  std::size_t offene_verbindungen() const;

 private:
  struct Innen;
  std::unique_ptr<Innen> innen_;
};

}  // namespace quorvel::platform::net
