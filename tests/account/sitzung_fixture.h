#pragma once

#include <fstream>
#include <string>
#include <vector>

#include "account/account.h"
#include "account/erneuerung.h"
#include "account/fassung.h"
#include "account/konstanten.h"
#include "anfragen_fixture.h"
#include "core/config_appdata.h"

// A session test: the request fixture's fake server and clocks, the
// process-wide throttles reset, and the account client's lines of
// quorvel.log at hand.
namespace quorvel::testing {

// Names a parametrised case by its `name` field.
struct NachName {
  template <typename T>
  std::string operator()(const ::testing::TestParamInfo<T>& info) const {
    return info.param.name;
  }
};

class SitzungTest : public AnfragenTest {
 protected:
  void SetUp() override {
    AnfragenTest::SetUp();
    fake.setze_wanduhr([this] { return wand.load(); });
    aufraeumen();
    account::_fassung_vermerken();  // the running release counts as reported: no version refresh is due
  }
  void TearDown() override {
    aufraeumen();
    AnfragenTest::TearDown();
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

  // The requests of `pfad` the fake server saw.
  std::vector<FakeKontoServer::Anfrage> anfragen_an(const std::string& pfad) const {
    std::vector<FakeKontoServer::Anfrage> treffer;
    for (auto& a : fake.anfragen()) {
      if (a.pfad == pfad) treffer.push_back(a);
    }
    return treffer;
  }

 private:
  static void aufraeumen() {
    account::_clear_session_backoff();
    account::_sig_defekt_seit.store(0.0);
    account::_fassung_versuch_at.store(0.0);
  }
};

}  // namespace quorvel::testing
