#pragma once

#include <filesystem>
#include <utility>

#include "account/anfragen.h"
#include "account/erneuerung.h"
#include "account/signatur_ring.h"
#include "konto/dienst.h"

// The real account service, started in-process on a free loopback port of
// its own, with the account client talking to it and trusting its signing
// keys; the client's address, keys and back-off are put back when it goes.
namespace quorvel::testing {

class LaufenderDienst : public konto::Dienst {
 public:
  explicit LaufenderDienst(konto::Einstellungen e) : Dienst(std::move(e)) {
    starten();
    signatur_ring::setze_schluessel(oeffentliche_schluessel());
    account::setze_basis(basis());
    account::_clear_session_backoff();
  }
  ~LaufenderDienst() {
    account::_clear_session_backoff();
    account::setze_basis({});
    signatur_ring::setze_schluessel({});
  }
  LaufenderDienst(const LaufenderDienst&) = delete;
  LaufenderDienst& operator=(const LaufenderDienst&) = delete;
};

// A service over `ordner` that confirms every sign-up at once.
inline konto::Einstellungen sofort_bestaetigend(std::filesystem::path ordner) {
  konto::Einstellungen e;
  e.datenordner = std::move(ordner);
  e.sofort_bestaetigen = true;
  return e;
}

}  // namespace quorvel::testing
