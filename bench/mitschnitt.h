#pragma once

// A loopback proxy in front of a server that keeps what clients send, byte
// for byte, so a bench can send an engine's own requests once more straight
// to the server: the server's own time for exactly what the engine asked.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "app/start/lokales_netz.h"

namespace quorvel::bench_server {

// One port in front of the server; what clients send is kept per
// connection, with the moments its first byte came and the server's answer
// ended.
class Mitschnitt {
 public:
  struct Anfrage {
    std::chrono::steady_clock::time_point ab;
    // When the server's last byte came; passed on to the client right after.
    std::chrono::steady_clock::time_point zurueck;
    std::string bytes;
  };

  // Listens on `vorne` only once the server answers on `hinten`, so whoever
  // waits for `vorne` waits for the server.
  Mitschnitt(int vorne, int hinten);
  ~Mitschnitt();
  Mitschnitt(const Mitschnitt&) = delete;
  Mitschnitt& operator=(const Mitschnitt&) = delete;

  // Connections still open: a request the server has not answered yet.
  int offen() const { return offen_.load(); }
  std::size_t zahl() const;
  // The requests with something in them, from the `ab`th connection on.
  std::vector<Anfrage> seit(std::size_t ab) const;

 private:
  void lauschen(std::stop_token halt);
  void weiterreichen(std::stop_token halt, start::netz::Socket kunde, Anfrage& anfrage);

  const int vorne_, hinten_;
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<Anfrage>> anfragen_;
  std::list<std::jthread> verbindungen_;
  std::atomic<int> offen_{0};
  std::jthread faden_;
};

// The kept request sent as it is to `port`, its answer read to the end (an
// interim 100 Continue passed over): milliseconds from the connect to the
// last byte, none when the server did not answer 200.
std::optional<double> direkt_ms(int port, const std::string& anfrage);

// A start script in `ordner` for the server `server` that puts it on `port`
// behind the proxy; the same program and arguments otherwise.
std::filesystem::path server_hinter_proxy(const std::filesystem::path& ordner, const std::filesystem::path& server,
                                          int port);

}  // namespace quorvel::bench_server
