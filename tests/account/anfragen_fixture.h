#pragma once

#include "account/anfragen.h"
#include "account/haken.h"
#include "account/konstanten.h"
#include "fake_server/konto_server.h"
#include "sitzung_fixture.h"

// Requests to the fake account server on the session test's clocks, with
// both the fixture's and the server's key in the ring.
namespace quorvel::testing {

class AnfragenTest : public SitzungTest {
 protected:
  void SetUp() override {
    SitzungTest::SetUp();
    signatur_ring::setze_schluessel({server.public_b64(), fake.ring().public_b64()});
    account::setze_basis(fake.basis());
  }
  void TearDown() override {
    account::haken::setze_diagnostic_consent({});
    account::setze_basis({});
    SitzungTest::TearDown();
  }

  double vergangen_s() const { return mono->seconds(); }

  FakeKontoServer fake;
};

}  // namespace quorvel::testing
