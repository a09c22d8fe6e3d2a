#pragma once

#include <atomic>
#include <memory>

#include "account/anfragen.h"
#include "account/haken.h"
#include "account/konstanten.h"
#include "fake_server/konto_server.h"
#include "konto_fixture.h"
#include "platform/clock.h"

// Requests to the fake account server on the account client's virtual
// clocks, with both the fixture's and the server's key in the ring.
namespace quorvel::testing {

class AnfragenTest : public KontoTest {
 protected:
  void SetUp() override {
    KontoTest::SetUp();
    signatur_ring::setze_schluessel({server.public_b64(), fake.ring().public_b64()});
    account::setze_basis(fake.basis());
    wand = jetzt_s();
    account::setze_uhren(mono, [this] { return wand.load(); });
  }
  void TearDown() override {
    account::haken::setze_diagnostic_consent({});
    account::setze_uhren(nullptr, {});
    account::setze_basis({});
    KontoTest::TearDown();
  }

  double vergangen_s() const { return mono->seconds(); }

  FakeKontoServer fake;
  std::shared_ptr<platform::VirtualClock> mono = std::make_shared<platform::VirtualClock>();
  std::atomic<double> wand{0.0};
};

}  // namespace quorvel::testing
