#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "account/anfragen.h"
#include "account/fassung.h"
#include "account/konto_stand.h"
#include "account/rechtsstand_sperre.h"
#include "account/woerter_buch.h"
#include "controller_fixture.h"
#include "core/json_text.h"
#include "core/local_time.h"
#include "fake_server/konto_server.h"
#include "records/leaderboard.h"
#include "warten.h"

// The controller against an account server of our own, with a stored
// account state the test switches, the ledger's log lines collected and the
// virtual clock behind every bounded wait.
namespace quorvel::start::testing_ctl {

using Json = nlohmann::ordered_json;

// Valid for long past any test, so no refresh is ever due.
inline Json konto(const std::string& name) {
  return Json{{"email", name + "@example.org"},
              {"access_token", "tok-" + name},
              {"access_exp", 4e9},
              {"refresh_token", "r-" + name},
              {"_signed_payload", {{"sub", "u-" + name}, {"sid", "s-" + name}}}};
}

inline std::string key(const std::string& name) { return account::account_key(name + "@example.org"); }

class WoerterFixture : public ControllerFixture {
 protected:
  void SetUp() override {
    ControllerFixture::SetUp();
    b.uhr = uhr;
    b.konto_laden = [this] {
      std::lock_guard lock(sperre_);
      if (kaputt_) throw Fehlschlag();
      return stand_;
    };
    account::setze_basis(server.basis());
    account::_fassung_vermerken();
    anmelden("a");
    leaderboard::setze_server(server.basis());
    // The start page's week fetch asks the same server; these tests watch
    // the bookings.
    server.uebergehen("/leaderboard");
    woerter_buch::BUCH().setze_protokoll([this](const std::string&, const std::string& text) {
      std::lock_guard lock(sperre_);
      zeilen_.push_back(text);
    });
  }
  void TearDown() override {
    woerter_buch::BUCH().setze_protokoll({});
    leaderboard::setze_server({});
    account::setze_basis({});
    account::rechtsstand_sperre::freigeben();
    local_time::set_clock({});
    ControllerFixture::TearDown();
  }

  void anmelden(const std::string& name) { setze_stand(konto(name)); }
  // account.bin holds what the controller is handed, as it would in the
  // program: freshness goes by the disk.
  void setze_stand(Json stand) {
    account::save_state(stand.is_object() ? account::aus_json(stand) : account::AccountState{});
    std::lock_guard lock(sperre_);
    stand_ = std::move(stand);
  }
  // The wall clock moves on by `sekunden`, so rows that failed are due again.
  static void spaeter_am_tag(double sekunden) {
    const auto dann = std::chrono::system_clock::now() +
                      std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::duration<double>(sekunden));
    local_time::set_clock([dann] { return dann; });
  }
  void konto_kaputt(bool kaputt) {
    std::lock_guard lock(sperre_);
    kaputt_ = kaputt;
  }
  std::vector<std::string> protokoll_zeilen() const {
    std::lock_guard lock(sperre_);
    return zeilen_;
  }
  // Waits until the ledger has logged `anzahl` lines.
  bool warte_auf_zeilen(std::size_t anzahl) const {
    return ::quorvel::testing::warte_bis([&] { return protokoll_zeilen().size() >= anzahl; });
  }
  // The ledger as the file holds it: each row's lines merged in order.
  static std::map<std::string, Json> buch() {
    std::map<std::string, Json> zeilen;
    std::istringstream datei(::quorvel::testing::datei_lesen(config::appdata_dir() / woerter_buch::DATEI_NAME));
    for (std::string zeile; std::getline(datei, zeile);) {
      if (zeile.empty()) continue;
      const auto z = Json::parse(zeile);
      zeilen[z["id"].get<std::string>()].update(z);
    }
    return zeilen;
  }
  static Json einzige_zeile() {
    auto zeilen = buch();
    EXPECT_EQ(zeilen.size(), 1u);
    return zeilen.empty() ? Json() : zeilen.begin()->second;
  }

  ::quorvel::testing::FakeKontoServer server;

 private:
  mutable std::mutex sperre_;
  Json stand_;
  bool kaputt_ = false;
  std::vector<std::string> zeilen_;
};

}  // namespace quorvel::start::testing_ctl
