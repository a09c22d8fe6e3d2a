#pragma once

#include <nlohmann/json.hpp>

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

// The account server's ranking paths on 127.0.0.1, in a thread of its own:
// it books word reports once per report identifier (a second report of the
// same identifier is answered as a duplicate) and meets each request with
// the next answer the test queued, the faults a real server will not give on
// demand. A held server answers nothing until the test lets it go.
namespace quorvel::testing {

class FakeKontoServer {
 public:
  // Answers: "ok", "500", "rechtsstand" (451), "gekappt" (books 40 of what
  // came), "verloren" (books, then answers 500: the receipt is lost),
  // "ok_falsch" (200 with "ok" false), "kein_objekt" (200 with a list).
  // Paths: the ranking's two and the update reports.
  FakeKontoServer();
  ~FakeKontoServer();  // lets held requests go, stops and joins
  FakeKontoServer(const FakeKontoServer&) = delete;
  FakeKontoServer& operator=(const FakeKontoServer&) = delete;

  std::string basis() const;
  // The next requests of either path answer so, in order; then "ok".
  void antworten(std::vector<std::string> folge);
  // Requests wait for `loslassen`.
  void anhalten();
  void loslassen();

  // The legal paths answer from a script of their own: each request of
  // `pfad` takes the next (status, body) queued for it; without one, 404.
  void skript(const std::string& pfad, int status, nlohmann::json body);

  struct Anfrage {
    std::string pfad;
    nlohmann::json body;
    std::string authorization;
  };
  std::vector<Anfrage> anfragen() const;
  // Waits until `anzahl` requests have arrived (failsafe: 30 s); true then.
  bool warte_auf(std::size_t anzahl) const;

 private:
  std::string naechste();
  std::unique_ptr<httplib::Server> server_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex sperre_;
  mutable std::condition_variable cv_;
  std::deque<std::string> folge_;
  std::vector<Anfrage> anfragen_;
  std::vector<std::string> gebucht_;
  std::map<std::string, std::deque<std::pair<int, nlohmann::json>>> skripte_;
  bool angehalten_ = false;
};

}  // namespace quorvel::testing
