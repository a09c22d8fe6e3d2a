#include "notes/cloud/verdrahtung.h"

#include "data_folders.h"
#include "notes/sprachnotizen/wav.h"
#include "phone/abschrift/abschrift.h"
#include "phone/dienst/dienst.h"
#include "phone/handy/relay.h"
#include "phone/handy/schluessel.h"
#include "phone/mailbox/netz.h"
#include "phone/mailbox/zugang.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <condition_variable>
#include <future>

namespace quorvel::sprachnotizen::notizen_cloud {
namespace {

namespace fs = std::filesystem;
namespace netz = handy::briefkasten::netz;
using handy::dienst::DienstOptionen;
using handy::dienst::HandyDienst;
using nlohmann::ordered_json;

class CloudVerdrahtung : public testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    ordner_ = work() / "Notizen";
    fs::create_directories(ordner_);
  }

  // The main bridge's phone supplier; records how it was asked.
  HandyLieferant lieferant() {
    return [this](bool anlegen) {
      std::lock_guard l(m_);
      gefragt_.push_back(anlegen);
      return dienst_;
    };
  }
  BauOptionen optionen() {
    BauOptionen o;
    o.daten = work() / "cloud";
    o.ordner = [this] { return ordner_; };
    o.url = "https://relay.test";
    o.anfrage = [this](std::string_view m, std::string_view url, const netz::Optionen& opt) {
      std::lock_guard l(m_);
      std::string auth;
      if (opt.header && opt.header->contains("Authorization")) auth = opt.header->at("Authorization");
      anfragen_.push_back(std::string(m) + " " + std::string(url) + " " + auth);
      return netz::Antwort{200, {}, ordered_json{{"einwilligung", false}}.dump()};
    };
    o.bei_zustand = [this](const std::string& z) { zustaende_.push_back(z); };
    return o;
  }
  std::shared_ptr<HandyDienst> dienst_bauen(DienstOptionen o = {}) {
    o.pc_name = "Büro";
    o.relay_url = "https://relay.test";
    return std::make_shared<HandyDienst>(work() / "handy", std::move(o));
  }

  std::mutex m_;
  fs::path ordner_;
  std::shared_ptr<HandyDienst> dienst_;
  std::vector<bool> gefragt_;
  std::vector<std::string> anfragen_;
  std::vector<std::string> zustaende_;
};

TEST_F(CloudVerdrahtung, ThePhoneServiceIsOnlyLookedUp) {
  EXPECT_EQ(handy_dienst(HandyLieferant{}), nullptr);
  EXPECT_EQ(handy_dienst([](bool) -> std::shared_ptr<HandyDienst> { throw std::runtime_error("Lieferant"); }),
            nullptr);
  dienst_ = dienst_bauen();
  EXPECT_EQ(handy_dienst(lieferant()), dienst_);
  EXPECT_EQ(gefragt_, std::vector<bool>{false});
}

TEST_F(CloudVerdrahtung, BuiltIdleAndUnpairedWithoutAPhoneService) {
  auto sync = bauen(lieferant(), optionen());
  ASSERT_NE(sync, nullptr);
  EXPECT_EQ(sync->zustand(), "nicht_gekoppelt");
  EXPECT_TRUE(gefragt_.empty());
  EXPECT_FALSE(fs::exists(work() / "cloud"));

  for (int i = 0; i < 2; ++i) EXPECT_EQ(sync->einmal(), "nicht_gekoppelt");
  EXPECT_TRUE(anfragen_.empty());
  EXPECT_TRUE(zustaende_.empty());
  // Asked at every pass, never told to create the service.
  EXPECT_EQ(gefragt_, (std::vector<bool>{false, false}));
  EXPECT_EQ(dienst_, nullptr);
}

TEST_F(CloudVerdrahtung, APairingMadeLaterIsFoundByTheNextPass) {
  auto sync = bauen(lieferant(), optionen());
  EXPECT_EQ(sync->einmal(), "nicht_gekoppelt");
  {
    std::lock_guard l(m_);
    dienst_ = dienst_bauen();
  }
  EXPECT_EQ(sync->einmal(), "nicht_gekoppelt");  // there but not paired
  const std::string lese(43, 'L');
  dienst_->relay_zugang().speichere(handy::relay::ANBIETER, ordered_json{{"lese", lese}});

  EXPECT_EQ(sync->einmal(), "einwilligung_fehlt");
  ASSERT_FALSE(anfragen_.empty());
  const std::string pc_id = dienst_->pc_holen().pc_id;
  EXPECT_EQ(anfragen_.front(), "GET https://relay.test/v1/notizen/" + pc_id + "/stand Bearer " + lese);
  EXPECT_EQ(zustaende_, std::vector<std::string>{"einwilligung_fehlt"});
}

TEST_F(CloudVerdrahtung, WithoutAnAddressTheRelayIsAsked) {
  dienst_ = dienst_bauen();
  dienst_->relay_zugang().speichere(handy::relay::ANBIETER, ordered_json{{"lese", std::string(43, 'L')}});
  auto o = optionen();
  o.url.clear();
  auto sync = bauen(lieferant(), o);
  sync->einmal();
  ASSERT_FALSE(anfragen_.empty());
  EXPECT_TRUE(anfragen_.front().starts_with("GET " + handy::relay::relay_url() + "/v1/notizen/")) << anfragen_.front();
}

TEST_F(CloudVerdrahtung, RefusesWithoutItsFolders) {
  auto ohne_daten = optionen();
  ohne_daten.daten.clear();
  EXPECT_THROW(bauen(lieferant(), ohne_daten), std::invalid_argument);
  auto ohne_ordner = optionen();
  ohne_ordner.ordner = nullptr;
  EXPECT_THROW(bauen(lieferant(), ohne_ordner), std::invalid_argument);
}

TEST_F(CloudVerdrahtung, NoTranscriptionWithoutTheQueue) {
  const fs::path wav = work() / "a.wav";
  const auto lauf = abschreiben_von(lieferant());
  for (int i = 0; i < 2; ++i) {
    try {
      lauf(wav, {});
      ADD_FAILURE() << "transcribed without a recogniser";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "keine Erkennung");
    }
    dienst_ = dienst_bauen();  // a service built without a recogniser
  }
}

// The shared recognition lock's secondary door, always free here.
struct OffeneSperre : handy::abschrift::Sperre {
  std::atomic<int> genommen{0}, frei{0};
  bool acquire_nachrang() override {
    ++genommen;
    return true;
  }
  void release() override { ++frei; }
};

TEST_F(CloudVerdrahtung, TranscriptionWaitsForTheDictationThenTakesTheLockPerPiece) {
  std::mutex m;
  std::condition_variable cv;
  bool diktat = true;
  int diktat_gefragt = 0;
  std::atomic<int> erkannt{0};
  auto sperre = std::make_shared<OffeneSperre>();
  DienstOptionen o;
  o.erkenne = [&](std::span<const float> s) -> std::optional<std::string> {
    EXPECT_EQ(sperre->genommen.load(), sperre->frei.load() + 1);  // under the lock
    EXPECT_GT(s.size(), 0u);
    ++erkannt;
    return " hallo ";
  };
  o.diktat_aktiv = [&] {
    std::lock_guard l(m);
    ++diktat_gefragt;
    cv.notify_all();
    return diktat;
  };
  o.sperre = sperre;
  o.warte_sekunden = 0.005;
  dienst_ = dienst_bauen(std::move(o));

  std::vector<float> ton(16000);
  for (std::size_t i = 0; i < ton.size(); ++i) ton[i] = 0.3f * static_cast<float>(std::sin(0.1 * i));
  const fs::path wav = work() / "aufnahme.wav";
  wav::schreibe_wav(wav, ton);

  auto fertig = std::async(std::launch::async, abschreiben_von(lieferant()), wav, std::stop_token());
  {
    std::unique_lock l(m);
    ASSERT_TRUE(cv.wait_for(l, std::chrono::seconds(60), [&] { return diktat_gefragt >= 3; }));
    EXPECT_EQ(erkannt.load(), 0);
    diktat = false;
  }
  EXPECT_EQ(fertig.get(), "hallo");
  EXPECT_EQ(erkannt.load(), 1);
  EXPECT_EQ(sperre->genommen.load(), 1);
  EXPECT_EQ(sperre->frei.load(), 1);
}

TEST_F(CloudVerdrahtung, AQueueStoppedWhileWaitingEndsTheTranscription) {
  std::mutex m;
  std::condition_variable cv;
  int diktat_gefragt = 0;
  DienstOptionen o;
  o.erkenne = [](std::span<const float>) -> std::optional<std::string> {
    ADD_FAILURE() << "recognised during a dictation";
    return "x";
  };
  o.diktat_aktiv = [&] {
    std::lock_guard l(m);
    ++diktat_gefragt;
    cv.notify_all();
    return true;
  };
  o.warte_sekunden = 0.005;
  dienst_ = dienst_bauen(std::move(o));
  const fs::path wav = work() / "aufnahme.wav";
  wav::schreibe_wav(wav, std::vector<float>(16000, 0.1f));

  auto fertig = std::async(std::launch::async, abschreiben_von(lieferant()), wav, std::stop_token());
  {
    std::unique_lock l(m);
    ASSERT_TRUE(cv.wait_for(l, std::chrono::seconds(60), [&] { return diktat_gefragt >= 2; }));
  }
  dienst_->abschrift()->stop(0.0);
  EXPECT_THROW(fertig.get(), handy::abschrift::Angehalten);
}

}  // namespace
}  // namespace quorvel::sprachnotizen::notizen_cloud
