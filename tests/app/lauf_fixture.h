#pragma once

#include <QCoreApplication>

#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "app/fenster/hauptbruecke.h"
#include "app/fenster/hauptfenster.h"
#include "controller_fixture.h"
#include "records/diktat_journal/journal.h"
#include "records/rettung/rettung.h"

// A controller whose dictation run the test drives directly, with
// the real journal and rescue store in the test's data folder, an account
// signed in for the rescue store, and every visible channel recorded.
namespace quorvel::start::testing_lauf {

inline constexpr const char* OWNER = "account:anna";

// The end state can be made to fail, so the exits behind it show.
class LaufController : public controller::Controller {
 public:
  using controller::Controller::Controller;
  using controller::Controller::_diktat_ende;
  // Runs before each end state; may throw, or answer false to skip it.
  std::function<bool(const std::string& code)> vor_ende;
  void _diktat_ende(const std::string& code, const DiktatEnde& ende) override {
    if (vor_ende && !vor_ende(code)) return;
    controller::Controller::_diktat_ende(code, ende);
  }
};

struct Kaputt : std::runtime_error {
  Kaputt() : std::runtime_error("Endzustand kaputt") {}
};

class LaufFixture : public testing_ctl::ControllerFixture {
 protected:
  void SetUp() override {
    testing_ctl::ControllerFixture::SetUp();
    rettung::set_owner_quelle([this] { return owner; });
    diktat_journal::JOURNAL().setze_rettung(diktat_journal::echte_rettung());
  }
  void TearDown() override {
    c.reset();
    rettung::set_owner_quelle(nullptr);
    testing_ctl::ControllerFixture::TearDown();
  }

  LaufController& bauen_lauf() {
    c = std::make_unique<LaufController>(::quorvel::testing::widget_app(), std::make_unique<config::Config>(), b);
    QObject::connect(c.get(), &controller::Controller::sig_error, c.get(),
                     [this](const QString& t) { notizen.push_back(t.toStdString()); });
    QObject::connect(c.get(), &controller::Controller::sig_diktat_fehler, c.get(), [this](const QString& code, const QString& kurz, bool w) {
      pillen.emplace_back(code.toStdString(), kurz.toStdString(), w);
    });
    QObject::connect(c.get(), &controller::Controller::sig_state, c.get(),
                     [this](const QString& s) { zustaende.push_back(s.toStdString()); });
    // A refused dictation asks for the sign-in; the window's dialog would
    // wait for a user.
    QObject::disconnect(c->window()->backend(), &fenster::Hauptbruecke::loginRequested, nullptr, nullptr);
    return *c;
  }

  // A new dictation as the recording finish leaves it: its run with a
  // journal entry, the busy flag set.
  std::shared_ptr<diktat::Diktatlauf> neues_diktat(double dauer_s = 2.0, const std::string& owner_key = OWNER) {
    auto lauf = std::make_shared<diktat::Diktatlauf>(std::make_shared<diktat_codes::Flugschreiber>());
    lauf->flugschreiber->setze_kennung(
        diktat_journal::JOURNAL().beginnen(diktat_journal::Beginn{.dauer_s = dauer_s,
                                                                  .quelle = "mikrofon",
                                                                  .owner_key = owner_key,
                                                                  .speech_started_at = std::nullopt}));
    c->diktatlauf_setzen(lauf);
    c->lage().busy = true;
    return lauf;
  }

  static diktat::DiktatTon ton(std::size_t samples = 16000) {
    auto t = std::make_shared<audio::TakeTon>();
    t->ton.assign(samples, 0.25f);
    return t;
  }

  // The data of the newest station `name`, or none when it never came.
  static std::optional<std::string> station(const std::shared_ptr<diktat::Diktatlauf>& lauf, const std::string& name) {
    std::optional<std::string> daten;
    for (const auto& s : lauf->flugschreiber->stationen()) {
      if (s.name == name) daten = s.daten;
    }
    return daten;
  }
  static std::string t(const std::string& key) { return verdrahtung::nachbarn::alle().oberflaeche.t(key, {}); }

  static std::optional<diktat_journal::Eintrag> journal(const std::shared_ptr<diktat::Diktatlauf>& lauf) {
    return diktat_journal::JOURNAL().eintrag(lauf->flugschreiber->kennung());
  }

  std::string owner = OWNER;
  std::unique_ptr<LaufController> c;
  std::vector<std::string> notizen;
  std::vector<std::tuple<std::string, std::string, bool>> pillen;
  std::vector<std::string> zustaende;
};

}  // namespace quorvel::start::testing_lauf
