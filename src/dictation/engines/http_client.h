#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// The loopback HTTP client of the server engines. It tells apart the three
// kinds of failure the engines react to differently: the server could not be
// reached (refused, reset, aborted, or not connected in time), it did not
// answer in time on an established connection, or it answered with an error
// status.
namespace quorvel::engines::http {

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

struct Antwort {
  long status = 0;
  std::string body;
};

struct Datei {
  std::string feld, dateiname, typ, bytes;
};

// Multipart POST of the text fields in order, then the file part.
Antwort post_formular(const std::string& url, const std::vector<std::pair<std::string, std::string>>& felder,
                      const Datei& datei, double frist_s);
// POST of a finished body with its content type; a non-empty `bearer` goes
// along as "Authorization: Bearer <bearer>".
Antwort post(const std::string& url, const std::string& body, const std::string& content_type, double frist_s,
             const std::string& bearer = {});
Antwort get(const std::string& url, double frist_s);

// Throws HttpFehler for a status of 400 or above.
void status_pruefen(const Antwort& antwort);

}  // namespace quorvel::engines::http
