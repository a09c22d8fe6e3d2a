// The one-shot road against a real recognition server: the whisper-server
// built by tools/build-engines.sh with the random-weight test model, and our
// fake server for the faults a real one will not produce on demand.
#include <gtest/gtest.h>

#include <fstream>

#include "../dictation/engines/engine_fixture.h"
#include "core/text/utf8_text.h"
#include "dictation/engines/whispercpp/engine.h"
#include "einmal_fixture.h"
#include "records/rettung/rettung.h"
#include "ci_pflicht.h"

namespace quorvel::start {
namespace {

using Json = nlohmann::ordered_json;

class EinmalServer : public testing_ctl::EinmalFixture {
 protected:
  void SetUp() override {
    EinmalFixture::SetUp();
    b.verwaltung.build_engine = [this](const config::Quelle&) {
      whispercpp::Optionen o;
      o.exe = exe_.string();
      o.model = modell_.string();
      o.language = "de";
      o.port = testing::freier_port();
      o.threads = 2;
      o.pid_datei = false;
      return std::make_unique<whispercpp::WhisperCppEngine>(o, whispercpp::Zeiten{5.0, 0.05, 0.05, 2.0});
    };
  }
  // The server is the engine's child: it ends with the engine, also when an
  // assertion left the test early.
  struct Ende {
    controller::Controller& c;
    ~Ende() {
      if (auto e = c.engine()) e->stop();
    }
  };

  void fake(const Json& verhalten) {
    const auto ordner = work() / "engine";
    std::filesystem::create_directories(ordner);
    exe_ = ordner / "whisper-server";
    std::filesystem::copy_file(QUORVEL_FAKE_SERVER, exe_, std::filesystem::copy_options::overwrite_existing);
    std::ofstream(ordner / "fake.json") << verhalten.dump();
    modell_ = work() / "modell.bin";
    std::ofstream(modell_) << "modell";
  }

  std::filesystem::path exe_, modell_;
};

// The meaningless text of the random model proves the plumbing: whatever the
// server answers ends in one consistent state, with the lock given back.
TEST_F(EinmalServer, TheRealServerCarriesADictationToItsEnd) {
  const auto server = testing::echter_server("whisper-server");
  if (!std::filesystem::exists(server)) QUORVEL_SKIP_OR_FAIL_IN_CI("no real whisper-server: run tools/build-engines.sh");
  std::filesystem::create_directories(work() / "engine");
  exe_ = work() / "engine" / "whisper-server";
  std::filesystem::copy_file(server, exe_);
  modell_ = testing::test_modell();
  auto c = bauen_mit();
  Ende ende{*c};
  const auto lauf = diktiere(*c, 2.0);
  const std::string feldtext = desk->text_of(feld);
  EXPECT_EQ(lauf->zugestellt.load(), static_cast<long long>(text::utf8_length(feldtext)));
  if (feldtext.empty()) {
    const auto code = lauf->diktat_code.get().value_or("");
    EXPECT_TRUE(code == "D-304" || code == "D-305") << code;
  } else {
    EXPECT_FALSE(lauf->diktat_code.get());
  }
  EXPECT_TRUE(lauf->erkennung_vollstaendig.load());
  EXPECT_FALSE(c->infer_lock().locked());
}

TEST_F(EinmalServer, AServerAnsweringWithAnErrorLeavesTheAudioRescued) {
  fake({{"ablauf", {"500"}}});
  auto c = bauen_mit();
  Ende ende{*c};
  const auto lauf = diktiere(*c, 2.0);
  EXPECT_EQ(desk->text_of(feld), "");
  const auto code = lauf->diktat_code.get().value_or("");
  EXPECT_EQ(code.rfind("D-40", 0), 0u) << code;
  const auto pfad = lauf->diktat_rettung.get();
  ASSERT_TRUE(pfad);
  const auto eintrag = rettung::_eintrag(*pfad);
  ASSERT_TRUE(eintrag);
  EXPECT_EQ(eintrag->grund, code);
  EXPECT_FALSE(c->infer_lock().locked());
}

// A server that dies in the request is restarted once: the text arrives and
// the restart is named with its code.
TEST_F(EinmalServer, AServerThatDiedInTheRequestIsRestartedAndNamed) {
  fake({{"ablauf", {"die", "ok"}}, {"text", " Wieder da. "}});
  auto c = bauen_mit();
  Ende ende{*c};
  std::vector<std::string> banner;
  QObject::connect(c.get(), &controller::Controller::sig_banner, c.get(), [&](const QString& s) { banner.push_back(s.toStdString()); },
                   Qt::DirectConnection);
  const auto lauf = diktiere(*c, 2.0);
  EXPECT_EQ(desk->text_of(feld), "Wieder da.");
  EXPECT_FALSE(lauf->diktat_code.get());
  ASSERT_EQ(banner.size(), 1u);
  EXPECT_NE(banner[0].find("[A-201]"), std::string::npos);
}

}  // namespace
}  // namespace quorvel::start
