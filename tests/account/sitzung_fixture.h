#pragma once

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "account/account.h"
#include "account/erneuerung.h"
#include "account/konstanten.h"
#include "core/config_appdata.h"
#include "konto_fixture.h"
#include "platform/clock.h"

// A session test: the account client's clocks on a virtual monotonic clock
// and a wall clock the test sets, the process-wide throttles reset, and the
// account client's lines of quorvel.log at hand.
namespace quorvel::testing {

class SitzungTest : public KontoTest {
 protected:
  void SetUp() override {
    KontoTest::SetUp();
    wand = jetzt_s();
    account::setze_uhren(mono, [this] { return wand.load(); });
    aufraeumen();
  }
  void TearDown() override {
    aufraeumen();
    account::setze_uhren(nullptr, {});
    KontoTest::TearDown();
  }

  // The account client's log lines so far, without their prefix.
  std::vector<std::string> logzeilen() const {
    std::vector<std::string> zeilen;
    std::ifstream f(config::appdata_dir() / "quorvel.log");
    for (std::string zeile; std::getline(f, zeile);) {
      if (const auto pos = zeile.find("[----] konto: "); pos != std::string::npos) zeilen.push_back(zeile.substr(pos + 14));
    }
    return zeilen;
  }
  int zeilen_mit(const std::string& text) const {
    int n = 0;
    for (const auto& z : logzeilen()) n += z == text;
    return n;
  }

  // A stored-form session of `name` whose token runs `exp_ab_jetzt` more.
  account::AccountState sitzung(const std::string& name, double exp_ab_jetzt = 3600) const {
    account::AccountState st = angemeldet(name, exp_ab_jetzt);
    st.access_exp = wand.load() + exp_ab_jetzt;
    return st;
  }

  // A token answer for `name` as the server signs it, valid `exp_ab_jetzt`.
  account::Json token_antwort(const std::string& name, const std::string& refresh, double exp_ab_jetzt = 3600,
                              const std::string& sid = "") const {
    return {{"access", server.token({{"sub", "u-" + name}, {"sid", sid.empty() ? "s-" + name : sid},
                                     {"exp", wand.load() + exp_ab_jetzt}})},
            {"refresh", refresh},
            {"email", name + "@example.org"}};
  }

  std::shared_ptr<platform::VirtualClock> mono = std::make_shared<platform::VirtualClock>();
  std::atomic<double> wand{0.0};

 private:
  static void aufraeumen() {
    account::_clear_session_backoff();
    account::_sig_defekt_seit.store(0.0);
  }
};

}  // namespace quorvel::testing
