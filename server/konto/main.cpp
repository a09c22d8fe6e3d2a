// quorvel-konto: the account service.
//   quorvel-konto [serve] [--data DIR] [--listen ADDR] [--port N] [--port-file FILE]
//                 [--db URL] [--cert FILE --key FILE] [--base URL] [--confirm-at-once]
//                 [--smtp URL] [--smtp-from ADDR] [--smtp-user NAME] [--exit-with-parent]
//                 [--google-client-id ID --google-token-url URL] [--notes-off]
//   quorvel-konto public-key [--data DIR]   the key ring setting of a desktop build
//   quorvel-konto rotate-key [--data DIR]   a new signing key, the old one kept
//   quorvel-konto rotate-mailbox-key [--data DIR]   a new feedback mailbox key under
//                 the next epoch (printed), the previous one kept for envelopes
//                 still on their way; a running service takes it at its next start
// The SMTP password comes from QUORVEL_KONTO_SMTP_PASSWORT, a database URL
// with a password better from QUORVEL_KONTO_DB than from the command line,
// the Google client secret from QUORVEL_KONTO_GOOGLE_SECRET. Without the
// client id, its secret and the token address, Google sign-in answers that
// it is not set up.
#include <sys/prctl.h>

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <map>
#include <string>

#include "core/atomic_file.h"
#include "core/ende_signale.h"
#include "konto/dienst.h"
#include "konto/postfach.h"
#include "konto/schluesselring.h"

namespace {

std::filesystem::path standard_daten() {
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return std::filesystem::path(x) / "quorvel-konto";
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home ? home : ".") / ".local/share/quorvel-konto";
}

int nutzung() {
  std::cerr << "usage: quorvel-konto [serve|public-key|rotate-key|rotate-mailbox-key] [--data DIR] [--listen ADDR] [--port N]\n"
               "       [--port-file FILE] [--db URL] [--cert FILE --key FILE] [--base URL] [--confirm-at-once]\n"
               "       [--smtp URL] [--smtp-from ADDR] [--smtp-user NAME] [--exit-with-parent]\n"
               "       [--google-client-id ID --google-token-url URL] [--notes-off]\n";
  return 2;
}

std::string ring_text(const quorvel::konto::Schluesselring& ring) {
  std::string out;
  for (const auto& k : ring.oeffentliche_b64()) out += (out.empty() ? "" : ",") + k;
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace quorvel::konto;
  std::string befehl = "serve";
  std::map<std::string, std::string> opt;
  int i = 1;
  if (i < argc && argv[i][0] != '-') befehl = argv[i++];
  for (; i < argc; ++i) {
    const std::string name = argv[i];
    if (name == "--confirm-at-once" || name == "--exit-with-parent" || name == "--notes-off") {
      opt[name] = "1";
    } else if (name.rfind("--", 0) == 0 && i + 1 < argc) {
      opt[name] = argv[++i];
    } else {
      return nutzung();
    }
  }
  const auto wert = [&](const std::string& n, std::string standard = {}) {
    auto it = opt.find(n);
    return it == opt.end() ? standard : it->second;
  };
  try {
    Einstellungen e;
    e.datenordner = opt.count("--data") ? std::filesystem::path(wert("--data")) : standard_daten();
    if (befehl == "public-key" || befehl == "rotate-key") {
      std::filesystem::create_directories(e.datenordner);
      auto ring = Schluesselring::laden(e.datenordner / "signatur.key");
      if (befehl == "rotate-key") ring.rotieren();
      std::cout << ring_text(ring) << "\n";
      return 0;
    }
    if (befehl == "rotate-mailbox-key") {
      std::filesystem::create_directories(e.datenordner);
      auto postfach = Postfach::laden(e.datenordner / "postfach.key");
      postfach.rotieren();
      std::cout << postfach.epoch() << "\n";
      return 0;
    }
    if (befehl != "serve") return nutzung();
    if (opt.count("--exit-with-parent")) prctl(PR_SET_PDEATHSIG, SIGTERM);
    const char* db = std::getenv("QUORVEL_KONTO_DB");
    e.speicher_ort = wert("--db", db ? db : "");
    e.adresse = wert("--listen", "127.0.0.1");
    e.port = std::stoi(wert("--port", "0"));
    e.zertifikat = wert("--cert");
    e.tls_schluessel = wert("--key");
    e.basis = wert("--base");
    e.sofort_bestaetigen = opt.count("--confirm-at-once") > 0;
    e.notizen_aus = opt.count("--notes-off") > 0;
    e.smtp_url = wert("--smtp");
    e.smtp_absender = wert("--smtp-from", e.smtp_absender);
    e.smtp_benutzer = wert("--smtp-user");
    if (const char* pw = std::getenv("QUORVEL_KONTO_SMTP_PASSWORT")) e.smtp_passwort = pw;
    e.google_client_id = wert("--google-client-id");
    e.google_token_url = wert("--google-token-url");
    if (const char* g = std::getenv("QUORVEL_KONTO_GOOGLE_SECRET")) e.google_client_secret = g;

    const quorvel::core::EndeSignale ende;

    Dienst dienst(e);
    const int port = dienst.starten();
    if (opt.count("--port-file")) quorvel::atomic_file::replace_or_throw(wert("--port-file"), std::to_string(port));
    std::cout << "quorvel-konto listening on " << dienst.basis() << std::endl;
    ende.warten();
    log("[konto] stopping");
    dienst.anhalten();
    return 0;
  } catch (const std::exception& f) {
    std::cerr << f.what() << "\n";
    return 1;
  }
}
