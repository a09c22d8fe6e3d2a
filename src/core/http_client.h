#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The program's one HTTP client (libcurl). It tells apart the kinds of
// failure callers react to differently: the server could not be reached
// (refused, reset, aborted, or not connected in time), it did not answer in
// time on an established connection, or it answered with an error status.
// Redirects are never followed: a 3xx comes back as its status.
namespace quorvel::http {

class Verbindungsfehler : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Not connected within the time limit: unreachable for the engines, but a
// caller that tells time-outs apart (the model stage) sees the lapse.
class VerbindungsZeitueberschreitung : public Verbindungsfehler {
 public:
  using Verbindungsfehler::Verbindungsfehler;
};

class Zeitueberschreitung : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The transfer was stopped because the program is quitting.
class Abgebrochen : public Verbindungsfehler {
 public:
  using Verbindungsfehler::Verbindungsfehler;
};

class HttpFehler : public std::runtime_error {
 public:
  HttpFehler(long status, const std::string& text) : std::runtime_error(text), status_(status) {}
  long status() const { return status_; }

 private:
  long status_;
};

// Any other failure of the transfer (a malformed answer, say).
class NetzFehler : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The answer body passed the caller's cap; the transfer was ended there.
class AntwortZuGross : public NetzFehler {
 public:
  using NetzFehler::NetzFehler;
};

using Kopfzeilen = std::vector<std::pair<std::string, std::string>>;

struct Antwort {
  long status = 0;
  std::string body;
  // The answer's header fields in arrival order, names as sent.
  Kopfzeilen kopf;

  // The first field of that name, compared without regard to case.
  std::optional<std::string> kopfwert(std::string_view name) const;
};

struct Anfrage {
  std::string methode = "GET";
  std::string url;
  Kopfzeilen kopf;
  // Sent as it is; none sends no body.
  std::optional<std::string> body;
  // Bounds the connection and each wait for data.
  double frist_s = 8.0;
  // Bounds the whole exchange; none: `frist_s` bounds it too.
  std::optional<double> gesamt_s;
  // A longer answer body ends the transfer with AntwortZuGross; none: no cap.
  std::optional<std::size_t> hoechstens_bytes;
  // Bounds each wait for data in place of the stall rule of `gesamt_s`: a
  // transfer that moves nothing for this long ends with Zeitueberschreitung,
  // one that keeps trickling goes on.
  std::optional<double> stille_s;
  // Asked before connecting and while the transfer runs, also while it
  // waits for data; true ends it with Abgebrochen (a worker's stop request
  // reaching a hung request).
  std::function<bool()> abbrechen;
  // Sends the caller's header fields alone: none of libcurl's own "Accept:",
  // "Expect:" or the form type of a POST body.
  bool nur_eigene_kopfzeilen = false;
  // The roots a server's certificate is verified against, in place of the
  // system's trusted ones (a test's own authority); none: the system's.
  std::optional<std::string> ca_datei;
  // For outside services only: the environment's proxy settings apply.
  // Loopback and own servers are always reached directly.
  bool umgebungs_proxy = false;
  // Set: the body goes here piece by piece as it arrives instead of into
  // Antwort::body (a stream read line by line); what it raises ends the
  // transfer and is raised again by senden.
  std::function<void(std::string_view)> stueckweise;
  // Set: called once the final answer's status line and header fields are
  // in, before its first body byte (a proxy passes the head on at once);
  // `stueckweise` then receives the body of every status, not only of a
  // success. What it raises ends the transfer and is raised again.
  std::function<void(long status, const Kopfzeilen& kopf)> kopf_fertig;
};

Antwort senden(const Anfrage& anfrage);

struct Datei {
  std::string feld, dateiname, typ, bytes;
};

// Multipart POST of the text fields in order, then the file part.
Antwort post_formular(const std::string& url, const std::vector<std::pair<std::string, std::string>>& felder,
                      const Datei& datei, double frist_s);
// POST of a finished body with its content type; a non-empty `bearer` goes
// along as "Authorization: Bearer <bearer>". `frist_s` bounds the whole
// exchange.
Antwort post(const std::string& url, const std::string& body, const std::string& content_type, double frist_s,
             const std::string& bearer = {});
Antwort get(const std::string& url, double frist_s);

// Throws HttpFehler for a status of 400 or above.
void status_pruefen(const Antwort& antwort);

// Stops every running transfer and every later one with Abgebrochen: the
// program is quitting and no worker may hold it up on the network.
void beim_beenden_abbrechen() noexcept;
// Test seam: transfers run again.
void beenden_zuruecknehmen() noexcept;

}  // namespace quorvel::http
