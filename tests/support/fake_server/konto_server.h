#pragma once

#include <nlohmann/json.hpp>

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
}

// The account server on 127.0.0.1, in a thread of its own, with the faults a
// real server will not give on demand. It books word reports once per report
// identifier (a second report of the same identifier is answered as a
// duplicate), rotates refresh tokens as the client proposes them, signs its
// tokens with a test key ring, and meets requests with answers the test
// scripted per path and attempt. A held server answers nothing until the
// test lets it go. The base address and the ring's key are what a test
// hands the client.
namespace quorvel::testing {

// Ed25519 keys made for one test; tokens in the server's form: Base64 of the
// JSON payload, ".", Base64 of the signature over the payload's bytes.
class TestRing {
 public:
  TestRing();
  ~TestRing();
  TestRing(const TestRing&) = delete;
  TestRing& operator=(const TestRing&) = delete;

  // The public key, Base64 of its 32 bytes, as the client's ring holds it.
  std::string public_b64() const;
  // "<payload>.<signature>", both Base64.
  std::string token(const nlohmann::ordered_json& payload) const { return token_roh(payload.dump()); }
  std::string token_roh(const std::string& payload) const;
  // An access token of the session (sub, sid) expiring at `exp`; `extra`
  // adds or replaces payload fields (a "purpose", a "typ", ...).
  std::string zugang(const std::string& sub, const std::string& sid, double exp,
                     const nlohmann::ordered_json& extra = nlohmann::ordered_json::object()) const;

 private:
  struct Schluessel;
  std::unique_ptr<Schluessel> schluessel_;
};

class FakeKontoServer {
 public:
  // Answers: "ok", "500", "rechtsstand" (403 "legal_acceptance_required"), "gekappt" (books 40 of what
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
  // Requests (only those of `pfad`, without its query, when given) wait
  // for `loslassen`.
  void anhalten(std::optional<std::string> pfad = std::nullopt);
  void loslassen();

  // One scripted answer: the status, body bytes and header fields as given;
  // or a fault.
  struct Skript {
    int status = 200;
    std::string body = "{}";
    std::string content_type = "application/json";
    std::vector<std::pair<std::string, std::string>> kopf;
    // The connection drops after the status line, before the body.
    bool abbrechen = false;
    // The answer waits until the server ends: slower than any time-out of
    // the client.
    bool halten = false;
  };
  static Skript json(int status, const nlohmann::json& body);
  static Skript text(int status, std::string body, std::string content_type);
  static Skript umleitung(const std::string& ziel);
  static Skript abbruch();
  static Skript langsam(Skript s);
  // The next requests of `pfad` (without its query) answer so, one per
  // attempt in order; then the path's usual answer (404 for a path the
  // server does not know).
  void skript(const std::string& pfad, std::vector<Skript> folge);

  // Requests of `pfad` (without its query) are answered 404 at once, never
  // held, recorded or counted against the answers above: for a fixture
  // that watches other paths while the program also asks this one.
  void uebergehen(const std::string& pfad);

  // The ring the server signs with.
  const TestRing& ring() const;
  // A session the server knows: "/refresh" with `refresh` rotates it to the
  // body's "next_refresh" and answers a fresh access token; any other
  // refresh token is answered 401 "session_invalid".
  void sitzung(const std::string& refresh, const std::string& sub, const std::string& sid,
               const std::string& email = {});
  // The refresh token the server now holds for the session of `sid`.
  std::string aktuelles_refresh(const std::string& sid) const;
  // The wall clock the server's tokens expire by (default: the machine's).
  void setze_wanduhr(std::function<double()> jetzt);

  struct Anfrage {
    std::string pfad;
    nlohmann::json body;
    std::string authorization;
    std::string methode;
    std::string anfrage;  // the query, without "?"
    std::vector<std::pair<std::string, std::string>> kopf;
    std::string roh;  // the body bytes as sent

    std::optional<std::string> kopfwert(const std::string& name) const;
  };
  // Runs on the server's thread as each request arrives, before it is
  // answered (a test looks at what the client stored by then).
  void bei_anfrage(std::function<void(const Anfrage&)> pruefung);
  std::vector<Anfrage> anfragen() const;
  // Waits until `anzahl` requests have arrived (failsafe: 30 s); true then.
  bool warte_auf(std::size_t anzahl) const;

 private:
  std::string naechste();
  std::optional<Skript> naechstes_skript(const std::string& pfad);
  nlohmann::json drehen(const nlohmann::json& body, int& status);

  struct Sitzung {
    std::string sub, sid, email;
  };

  std::unique_ptr<httplib::Server> server_;
  TestRing ring_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex sperre_;
  mutable std::condition_variable cv_;
  std::deque<std::string> folge_;
  std::map<std::string, std::deque<Skript>> skripte_;
  std::vector<std::string> uebergangen_;
  std::map<std::string, Sitzung> sitzungen_;
  std::function<double()> wanduhr_;
  std::function<void(const Anfrage&)> pruefung_;
  std::vector<Anfrage> anfragen_;
  std::vector<std::string> gebucht_;
  bool angehalten_ = false;
  std::optional<std::string> angehalten_pfad_;
  bool beendet_ = false;
};

}  // namespace quorvel::testing
