#pragma once

// The account service quorvel-konto: sign-in, guest access, sessions,
// legal acceptance and the account paths over HTTP(S). Tests and the
// program start it the same way: construct, starten(), anhalten().

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quorvel::konto {

struct Einstellungen {
  std::filesystem::path datenordner;
  // A PostgreSQL URL, or empty for the SQLite file in the data folder.
  std::string speicher_ort;
  std::string adresse = "127.0.0.1";
  int port = 0;  // 0: a free one
  // Both given: HTTPS. Without them the service listens on loopback only.
  std::filesystem::path zertifikat;
  std::filesystem::path tls_schluessel;
  // The address the service is reached at, for text pages and mail links;
  // empty: taken from the address and port it listens on.
  std::string basis;
  // Addresses count as confirmed at sign-up (loopback services only).
  bool sofort_bestaetigen = false;
  // SMTP through libcurl ("smtp://host:587"); empty: mails go as .eml files
  // into the outbox folder.
  std::string smtp_url;
  std::string smtp_absender = "konto@quorvel.invalid";
  std::string smtp_benutzer;
  std::string smtp_passwort;
  int max_geraete = 5;
  // The request head must be complete this long after a connection's
  // first byte; open connections per client address.
  int64_t kopf_frist_ms = 10'000;
  int verbindungen_je_adresse = 32;
  int64_t access_s = 900;
  // A refresh sent again with its consumed token and its own proposal by a
  // client that names no device gets its successor within this time only;
  // one that names the session's device gets it at any time.
  int64_t gnade_s = 30;
  // Deletions wait this long and can be taken back until then; 0 deletes at once.
  int64_t loeschfrist_s = 14 * 86400;
  // Google sign-in: the client's credentials at Google and Google's token
  // address, to which the service sends the device's code with the secret.
  // Empty: the paths answer that Google sign-in is not set up.
  std::string google_client_id;
  std::string google_client_secret;
  std::string google_token_url;
  // The notes cloud switched off: every notes path answers 403 "aus" to a
  // PC that opened its box; nothing of the notes is read or stored.
  bool notizen_aus = false;
  // Unix seconds; tests move it.
  std::function<int64_t()> uhr;
};

class Dienst {
 public:
  // Opens storage and signing key; raises std::runtime_error on failure,
  // and for plain HTTP or addresses confirmed at once on an address other
  // than loopback.
  explicit Dienst(Einstellungen einstellungen);
  ~Dienst();
  Dienst(const Dienst&) = delete;
  Dienst& operator=(const Dienst&) = delete;

  // Binds and serves on a thread of its own; returns the port.
  int starten();
  void anhalten();
  int port() const;
  // The base address clients use, e.g. "http://127.0.0.1:40123".
  std::string basis() const;
  // The Base64 public keys a client's key ring needs, signing key first.
  std::vector<std::string> oeffentliche_schluessel() const;
  // Removes the accounts whose deletion is due; the service does this
  // itself every minute.
  void faellige_loeschen();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The service's own log line (stderr), never with a secret or an address.
void log(const std::string& zeile);

}  // namespace quorvel::konto
