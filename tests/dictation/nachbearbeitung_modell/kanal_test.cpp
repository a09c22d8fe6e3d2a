#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>

#include "core/http_client.h"
#include "core/json_text.h"
#include "dictation/nachbearbeitung_modell/kanal.h"
#include "../engines/engine_fixture.h"
#include "platform/child_process.h"
#include "platform/tcp.h"

namespace quorvel::nachbearbeitung_modell {
namespace {

using J = nlohmann::json;

// The fake model server on a port of its own, ended after every test.
class ModellKanal : public testing::EngineTest {
 protected:
  void TearDown() override {
    if (server_) {
      server_->kill();
      server_->wait(std::chrono::seconds(10));
    }
    EngineTest::TearDown();
  }

  std::string starte(const J& verhalten) {
    exe_ = fake_ordner(verhalten, "llama-server", "nachbearbeitung");
    port_ = testing::freier_port();
    platform::ChildRequest anfrage;
    anfrage.program = exe_;
    anfrage.arguments = {"--host", "127.0.0.1", "--port", std::to_string(port_)};
    anfrage.die_with_parent = true;
    auto kind = platform::start_child(anfrage);
    EXPECT_TRUE(kind.ok());
    server_ = kind.value;
    // Waits for the listener (or the child's end), not for a fixed time.
    while (!platform::port_reachable("127.0.0.1", port_, std::chrono::milliseconds(200))) {
      if (server_->exit_code()) break;
    }
    return "http://127.0.0.1:" + std::to_string(port_);
  }

  std::filesystem::path exe_;
  int port_ = 0;
  std::shared_ptr<platform::Child> server_;
};

TEST_F(ModellKanal, SendsTheFixedBodyAndTrimsTheAnswer) {
  const auto url = starte({{"ablauf", {"ok"}}, {"content", "  Ein Satz.\n"}});
  const Kanal kanal(url + "///");
  EXPECT_EQ(kanal.basis_url(), url);
  const auto antwort = kanal.frage("Text:\nein satz", 40);
  EXPECT_EQ(antwort.text, "Ein Satz.");
  EXPECT_GE(antwort.dauer_s, 0.0);
  const auto liste = anfragen(exe_);
  ASSERT_EQ(liste.size(), 1u);
  EXPECT_EQ(liste[0]["_pfad"], "/completion");
  EXPECT_EQ(liste[0]["body"], (J{{"prompt", "Text:\nein satz"}, {"temperature", 0.0}, {"top_k", 1}, {"seed", 7},
                                 {"n_predict", 40}, {"cache_prompt", true},
                                 {"stop", {"\n\n", "<|im_end|>", "</s>"}}}));
}

TEST_F(ModellKanal, EveryFailureIsRaised) {
  const auto url = starte({{"ablauf", {"500", "503", "text", "liste", "ohne_content", "content_zahl", "ok"}},
                           {"content", ""}});
  const Kanal kanal(url);
  EXPECT_THROW(kanal.frage("p", 8), http::HttpFehler);
  EXPECT_THROW(kanal.frage("p", 8), http::HttpFehler);
  EXPECT_THROW(kanal.frage("p", 8), json_text::ParseError);
  for (const char* meldung : {"Antwort ist kein Objekt", "Antwort ohne Textfeld", "Antwort ohne Textfeld"}) {
    try {
      kanal.frage("p", 8);
      ADD_FAILURE() << meldung;
    } catch (const AntwortFehler& e) {
      EXPECT_STREQ(e.what(), meldung);
    }
  }
  // An empty completion is no failure here: the probe refuses it.
  EXPECT_EQ(kanal.frage("p", 8).text, "");
}

TEST_F(ModellKanal, DeadServerAndSilentServer) {
  const Kanal tot("http://127.0.0.1:" + std::to_string(testing::freier_port()));
  EXPECT_THROW(tot.frage("p", 8), http::Verbindungsfehler);

  const auto url = starte({{"ablauf", {"hang"}}, {"hang_ms", 60000}});
  // The call's limit shortens the channel's; the channel's own bounds it.
  const Kanal kanal(url, 30.0);
  EXPECT_THROW(kanal.frage("p", 8, 0.5), http::Zeitueberschreitung);
  const Kanal kurz(url, 0.5);
  EXPECT_THROW(kurz.frage("p", 8, 30.0), http::Zeitueberschreitung);
}

}  // namespace
}  // namespace quorvel::nachbearbeitung_modell
