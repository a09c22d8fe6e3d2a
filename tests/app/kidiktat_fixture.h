#pragma once

#include <condition_variable>
#include <functional>
#include <map>
#include <sstream>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <vector>

#include "account/account.h"
#include "account/woerter_buch.h"
#include "ai/ki_bruecke.h"
#include "ai/ki_types.h"
#include "einmal_fixture.h"
#include "warten.h"

// An AI dictation of a signed-in account "a1" on the one-shot road: a
// correction bridge with OpenAI chosen and released, a provider that answers
// when the test lets it, and the correction wait driven on the virtual
// clock from the moment the wait opens.
namespace quorvel::start::testing_ctl {

// Answers the correction request once released; until then it waits, and
// with `haelt_durch` off it gives up when the correction is told to stop.
class KiAnbieter final : public ki_types::Provider {
 public:
  std::string antwort = R"({"complete": true, "edits": []})";
  std::string modell = "gpt-x";
  bool haelt_durch = false;

  ki_types::Reply generate(const ki_types::Request&, std::stop_token cancelled,
                           const std::function<void(std::string_view)>&) override {
    std::unique_lock lock(m_);
    ++aufrufe_;
    if (haelt_durch) {
      cv_.wait(lock, [this] { return frei_; });
    } else if (!cv_.wait(lock, cancelled, [this] { return frei_; })) {
      throw ki_types::ProviderError("cancelled");
    }
    return {.text = antwort, .model = modell, .input_tokens = std::nullopt, .output_tokens = std::nullopt};
  }
  void freigeben() {
    {
      std::scoped_lock lock(m_);
      frei_ = true;
    }
    cv_.notify_all();
  }
  int aufrufe() {
    std::scoped_lock lock(m_);
    return aufrufe_;
  }

 private:
  std::mutex m_;
  std::condition_variable_any cv_;
  bool frei_ = false;
  int aufrufe_ = 0;
};

class KiPilot final : public ki_bruecke::Pilot {
 public:
  bool is_selected(const std::string& konto) const override { return konto == "a1"; }
  std::string model() const override { return "pilot-m"; }
  long long generation() const override { return generation_; }
  ki_types::ProviderResolver resolve() const override { return resolver; }
  long long generation_ = 2;
  ki_types::ProviderResolver resolver;
};

// Read by the correction thread while a test changes it.
class KiBruecke final : public ki_bruecke::KorrekturBruecke {
 public:
  std::string execution_access_account_id() const override {
    std::scoped_lock lock(m_);
    return konto_;
  }
  nlohmann::ordered_json settings_snapshot(const std::string&) const override {
    std::scoped_lock lock(m_);
    return werte_;
  }
  std::vector<std::string> correctionLocalModels() const override { return {"lok-1"}; }
  std::vector<std::string> correctionOpenAiModels() const override {
    std::scoped_lock lock(m_);
    return offene_;
  }
  const ki_bruecke::Pilot* groq_pilot() const override { return pilot ? &*pilot : nullptr; }
  ki_types::ProviderResolver providers() const override { return resolver; }

  void set_konto(std::string konto) {
    std::scoped_lock lock(m_);
    konto_ = std::move(konto);
  }
  void set_offene(std::vector<std::string> offene) {
    std::scoped_lock lock(m_);
    offene_ = std::move(offene);
  }

  // Set before the dictation only.
  std::optional<KiPilot> pilot;
  ki_types::ProviderResolver resolver;

 private:
  mutable std::mutex m_;
  std::string konto_ = "a1";
  nlohmann::ordered_json werte_ = {{"correction_mode", "openai"}, {"correction_openai_model", "gpt-x"}};
  std::vector<std::string> offene_{"gpt-x"};
};

class KiDiktatFixture : public EinmalFixture {
 public:
  void SetUp() override {
    EinmalFixture::SetUp();
    account::set_rescue_owner_quelle([this] {
      std::scoped_lock lock(owner_lock);
      return owner;
    });
    neuer_anbieter();
  }
  // A fresh provider behind the bridge's resolver.
  void neuer_anbieter() {
    anbieter = std::make_shared<KiAnbieter>();
    ki.resolver = [a = anbieter](const std::string&, const std::string&, const std::string&,
                                 const std::string&) -> std::shared_ptr<ki_types::Provider> { return a; };
  }
  void TearDown() override {
    c.reset();
    account::set_rescue_owner_quelle({});
    EinmalFixture::TearDown();
  }

  controller::Controller& starten() {
    c = bauen_mit();
    c->window()->set_ki_korrektur(&ki);
    c->history().set_account("a1");
    QObject::connect(
        c.get(), &controller::Controller::sig_ki_original_offer, c.get(),
        [this](bool an) {
          angebote.push_back(an);
          (an ? warte_ab_s : warte_bis_s) = wartezeit_s();
          if (an && beim_warten) beim_warten();
        },
        Qt::DirectConnection);
    return *c;
  }

  diktat::KiDiktatPlan plan(const std::string& art = "openai", const std::string& model = "gpt-x") const {
    return diktat::KiDiktatPlan{.account_id = "a1",
                        .model = model,
                        .ziel_hwnd = fenster,
                        .spellings = {},
                        .provider_kind = art,
                        .account_generation = 0,
                        .pilot_generation = art == "groq" ? 2 : 0};
  }

  // The recording start's binding and plan, then the dictation worker's call.
  std::shared_ptr<diktat::Diktatlauf> diktiere_ki(const std::optional<diktat::KiDiktatPlan>& p, double sekunden = 3.0) {
    c->_aufnahme_besitz_einfrieren();
    c->_preview_recording_bind();
    auto lauf = c->_diktatlauf_beginnen();
    c->ki_diktat_plan_setzen(p);
    c->_transcribe_and_insert(stimme(sekunden), sekunden, {});
    c->ki_diktat_plan_setzen(std::nullopt);
    return lauf;
  }

  // Runs `aktion` `sekunden` after the wait for the correction opened.
  void nach(double sekunden, std::function<void()> aktion) {
    beim_warten = [this, sekunden, aktion = std::move(aktion)] {
      desk->clock().schedule_after(
          std::chrono::duration_cast<platform::Micros>(std::chrono::duration<double>(sekunden)), aktion);
    };
  }
  // The provider answers `sekunden` into the wait; the clock stands still
  // until the correction has ended, however slow the machine.
  void antwortet_nach(double sekunden) {
    nach(sekunden, [this] {
      anbieter->freigeben();
      ASSERT_TRUE(c->ki_faeden().abwarten(60.0));
    });
  }

  double wartezeit_s() { return std::chrono::duration<double>(desk->clock().now()).count(); }
  history::Liste eintraege() const { return c->history().items(); }
  static std::string ergebniszeile() {
    const std::string alles = log();
    const auto pos = alles.rfind("ki_diktat_ergebnis: ");
    return pos == std::string::npos ? std::string() : alles.substr(pos, alles.find('\n', pos) - pos);
  }
  // The words of the ledger rows of account "a1" with `grund` ("" for
  // booked words), each row in its last state.
  static long long woerter(const std::string& grund = "") {
    std::map<std::string, nlohmann::ordered_json> zeilen;
    std::istringstream datei(::quorvel::testing::datei_lesen(config::appdata_dir() / woerter_buch::DATEI_NAME));
    for (std::string zeile; std::getline(datei, zeile);) {
      const auto z = nlohmann::ordered_json::parse(zeile, nullptr, false);
      // A later line of a row carries only what changed.
      if (z.is_object() && z.contains("id")) zeilen[z["id"].get<std::string>()].update(z);
    }
    long long summe = 0;
    for (const auto& [id, z] : zeilen) {
      if (z.value("konto", "") == "a1" && z.value("grund", "") == grund) summe += z.value("woerter", 0LL);
    }
    return summe;
  }

  std::unique_ptr<controller::Controller> c;
  std::shared_ptr<KiAnbieter> anbieter = std::make_shared<KiAnbieter>();
  KiBruecke ki;
  std::mutex owner_lock;
  std::string owner = "account:a1";
  std::function<void()> beim_warten;
  std::vector<bool> angebote;
  // Virtual seconds when the wait for the correction opened and closed.
  double warte_ab_s = -1.0;
  double warte_bis_s = -1.0;
};

}  // namespace quorvel::start::testing_ctl
