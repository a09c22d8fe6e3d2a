#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "account/account.h"
#include "account/anfragen.h"
#include "account/legal_acceptance.h"
#include "account/sync_consent.h"
#include "fake_server/konto_server.h"
#include "konto_fixture.h"

namespace quorvel::testing {

using json = nlohmann::json;

// A signed-in account with the current terms accepted, talking to a fake
// account server; the consent's process memory empty as at a start.
class ConsentFixture : public KontoTest {
 protected:
  void SetUp() override {
    KontoTest::SetUp();
    account::sync_consent::_vergessen();
    static int n = 0;
    name = "sc" + std::to_string(++n);
    subject = "u-" + name;
    account::setze_basis(server_.basis());
    signatur_ring::setze_schluessel({server.public_b64(), server_.ring().public_b64()});
    server_.sitzung("r-" + name, subject, "s-" + name);
    account::AccountState st = angemeldet(name);
    st.legal_proof = legal_proof();
    account::save_state(st);
    ASSERT_TRUE(account::legal_acceptance::cached_accepted());
  }
  void TearDown() override {
    account::setze_basis({});
    account::sync_consent::_vergessen();
    KontoTest::TearDown();
  }

  std::string legal_proof() const {
    return rechtsnachweis(subject);
  }
  // The claims of a granted consent at generation 1; `aenderung` replaces
  // members (null removes one).
  json claims(const json& aenderung = json::object()) const {
    json c = {{"purpose", "sync-proof"}, {"sub", subject},           {"version", account::sync_consent::VERSION},
              {"granted", true},         {"recorded_at", 1766000000}, {"generation", 1},
              {"choice_generation", 1},  {"choice_revision", 1}};
    for (const auto& [k, v] : aenderung.items()) {
      if (v.is_null()) {
        c.erase(k);
      } else {
        c[k] = v;
      }
    }
    return c;
  }
  std::string proof(const json& aenderung = json::object()) const { return server.token(claims(aenderung)); }
  // The answer of the current protocol carrying the proof of `c`.
  json antwort(const json& c) const {
    json a = {{"granted", c["granted"]}, {"version", account::sync_consent::VERSION}, {"proof", server.token(c)}};
    for (const char* k : {"choice_revision", "generation", "choice_generation", "cleanup_pending"}) {
      if (c.contains(k)) a[k] = c[k];
    }
    return a;
  }
  void speichern(const std::string& p, bool aus = false, bool offen = false) {
    account::AccountState st = *account::load_state_strict();
    st.sync_proof = p;
    st.sync_disabled_locally = aus;
    st.sync_revocation_pending = offen;
    account::save_state(st);
  }
  account::AccountState zustand() const { return *account::load_state_strict(); }
  std::vector<FakeKontoServer::Anfrage> consent() const {
    auto alle = server_.anfragen();
    std::erase_if(alle, [](const auto& a) { return a.pfad != "/sync/consent"; });
    return alle;
  }

  FakeKontoServer server_;
  std::string name;
  std::string subject;
};

}  // namespace quorvel::testing
