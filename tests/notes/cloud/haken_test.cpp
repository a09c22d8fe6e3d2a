#include "notes/cloud/haken.h"

#include "data_folders.h"
#include "phone/abschrift/abschrift.h"
#include "phone/dekoder/dekoder.h"
#include "phone/dienst/dienst.h"
#include "phone/handy/relay.h"
#include "phone/handy/schluessel.h"
#include "phone/mailbox/zugang.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <deque>

namespace quorvel::sprachnotizen::notizen_cloud {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

TEST(StandardToken, AnswersTheTokenOnlyWhileItHoldsLongEnough) {
  const double jetzt = 1.9e9;
  const struct {
    const char* fall;
    std::string gespeichert;
    ordered_json payload;
    bool erwartet;
  } faelle[] = {
      {"31 s left", "tok", ordered_json{{"exp", jetzt + 31}}, true},
      {"exactly 30 s left", "tok", ordered_json{{"exp", jetzt + 30}}, true},
      {"29 s left", "tok", ordered_json{{"exp", jetzt + 29}}, false},
      {"no exp", "tok", ordered_json{{"sub", "a"}}, false},
      {"exp null", "tok", ordered_json{{"exp", nullptr}}, false},
      {"exp as text", "tok", ordered_json{{"exp", "2000000000"}}, false},
      {"does not verify", "tok", nullptr, false},
      {"payload no object", "tok", ordered_json::array({1}), false},
      {"nobody signed in", "", ordered_json{{"exp", jetzt + 3600}}, false},
  };
  for (const auto& f : faelle) {
    int geprueft = 0;
    TokenQuellen q{.gespeichert = [&] { return f.gespeichert; },
                   .pruefen =
                       [&](std::string_view t) {
                         ++geprueft;
                         EXPECT_EQ(t, f.gespeichert);
                         return f.payload;
                       },
                   .jetzt = [&] { return jetzt; }};
    EXPECT_EQ(standard_token(q), f.erwartet ? f.gespeichert : "") << f.fall;
    // An empty token is never handed to the signature check.
    if (f.gespeichert.empty()) {
      EXPECT_EQ(geprueft, 0) << f.fall;
    }
  }
}

TEST(StandardToken, AnyFailureIsNoToken) {
  EXPECT_EQ(standard_token({.gespeichert = []() -> std::string { throw std::runtime_error("kaputt"); }}), "");
  EXPECT_EQ(standard_token({.gespeichert = [] { return std::string("tok"); },
                            .pruefen = [](std::string_view) -> ordered_json { throw std::bad_alloc(); }}),
            "");
}

class StandardTokenKonto : public testing::DataFolderTest {};

TEST_F(StandardTokenKonto, NobodySignedInAndAForgedTokenGiveNothing) {
  EXPECT_EQ(standard_token(), "");
  // A token that carries a far expiry but no valid signature.
  EXPECT_EQ(standard_token({.gespeichert = [] { return std::string("eyJleHAiOjk5OTk5OTk5OTl9.AAAA"); }}), "");
}

class ZugangAusHandy : public testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    handy::dienst::DienstOptionen o;
    o.pc_name = "Büro";
    o.relay_url = "https://relay.test";
    dienst_ = std::make_shared<handy::dienst::HandyDienst>(work() / "handy", o);
  }
  std::shared_ptr<handy::dienst::HandyDienst> dienst_;
};

TEST_F(ZugangAusHandy, FollowsThePairingWithoutANewFunction) {
  const ZugangFn lies = zugang_aus_handy(dienst_);
  EXPECT_EQ(lies(), std::nullopt);
  // Asking while unpaired makes no PC key.
  EXPECT_FALSE(fs::exists(handy::schluessel::handy_ordner(work() / "handy") / handy::schluessel::PC_DATEI));

  const std::string lese(43, 'k');
  dienst_->relay_zugang().speichere(handy::relay::ANBIETER, ordered_json{{"lese", lese}});
  const auto paar = lies();
  ASSERT_TRUE(paar.has_value());
  EXPECT_EQ(paar->first, dienst_->pc_holen().pc_id);
  EXPECT_FALSE(paar->first.empty());
  EXPECT_EQ(paar->second, lese);

  dienst_->relay_zugang().trenne();
  EXPECT_EQ(lies(), std::nullopt);
}

TEST_F(ZugangAusHandy, ASecretWithoutAKeyIsNoPairing) {
  const ordered_json geheim[] = {ordered_json{{"lese", ""}}, ordered_json{{"schreibe", "x"}},
                                 ordered_json{{"lese", 42}}};
  for (const auto& g : geheim) {
    dienst_->relay_zugang().speichere(handy::relay::ANBIETER, g);
    EXPECT_EQ(zugang_aus_handy(dienst_)(), std::nullopt) << g.dump();
  }
  EXPECT_EQ(zugang_aus_handy(nullptr)(), std::nullopt);
}

// The pieces of 70 s of silence: three, the last one short.
std::vector<float> siebzig_sekunden(const fs::path&) { return std::vector<float>(70 * 16000, 0.0f); }

TEST(AbschreibenMit, JoinsTheTrimmedPiecesInOrder) {
  std::deque<std::optional<std::string>> antworten{std::string("  eins \n"), std::nullopt, std::string("zwei")};
  std::vector<std::size_t> laengen;
  const auto lauf = abschreiben_mit(
      [&](std::span<const float> s) {
        laengen.push_back(s.size());
        auto t = antworten.front();
        antworten.pop_front();
        return t;
      },
      {.dekodiere = siebzig_sekunden});
  EXPECT_EQ(lauf("egal.wav", {}), "eins zwei");
  ASSERT_EQ(laengen.size(), 3u);
  for (const auto n : laengen) EXPECT_LE(n, 30u * 16000);

  const auto stumm = abschreiben_mit([](std::span<const float>) { return std::optional<std::string>(" \t"); },
                                     {.dekodiere = siebzig_sekunden});
  EXPECT_EQ(stumm("egal.wav", {}), "");
}

TEST(AbschreibenMit, HoldsTheLockOnlyDuringEachCall) {
  auto sperre = std::make_shared<std::mutex>();
  int gehalten = 0;
  const auto lauf = abschreiben_mit(
      [&](std::span<const float>) {
        if (sperre->try_lock()) {
          sperre->unlock();
        } else {
          ++gehalten;
        }
        return std::optional<std::string>("wort");
      },
      {.sperre = sperre, .dekodiere = siebzig_sekunden});
  EXPECT_EQ(lauf("egal.wav", {}), "wort wort wort");
  EXPECT_EQ(gehalten, 3);
  // Released after each call, also after a failing one.
  ASSERT_TRUE(sperre->try_lock());
  sperre->unlock();
  const auto faellt = abschreiben_mit([](std::span<const float>) -> std::optional<std::string> {
    throw std::runtime_error("Erkennung");
  }, {.sperre = sperre, .dekodiere = siebzig_sekunden});
  EXPECT_THROW(faellt("egal.wav", {}), std::runtime_error);
  ASSERT_TRUE(sperre->try_lock());
  sperre->unlock();
}

// A stop never lets the text so far pass as the whole recording: it raises,
// and no piece after the stop is begun.
TEST(AbschreibenMit, AStopEndsItBetweenPieces) {
  const struct {
    const char* fall;
    int halt_vor_stueck;  // 0: before decoding
    int dekodiert, erkannt;
  } faelle[] = {
      {"before decoding", 0, 0, 0},
      {"during the first piece", 1, 1, 1},
      {"during the second of three", 2, 1, 2},
  };
  for (const auto& f : faelle) {
    std::stop_source halt;
    if (f.halt_vor_stueck == 0) halt.request_stop();
    int dekodiert = 0, erkannt = 0;
    const auto lauf = abschreiben_mit(
        [&](std::span<const float>) {
          if (++erkannt == f.halt_vor_stueck) halt.request_stop();
          return std::optional<std::string>("wort");
        },
        {.dekodiere = [&](const fs::path& p) {
           ++dekodiert;
           return siebzig_sekunden(p);
         }});
    EXPECT_THROW(lauf("egal.wav", halt.get_token()), handy::abschrift::Angehalten) << f.fall;
    EXPECT_EQ(dekodiert, f.dekodiert) << f.fall;
    EXPECT_EQ(erkannt, f.erkannt) << f.fall;
  }
}

TEST(AbschreibenMit, ADecodingFailurePassesOut) {
  const auto lauf = abschreiben_mit([](std::span<const float>) { return std::optional<std::string>("x"); });
  EXPECT_THROW(lauf(fs::path(::testing::TempDir()) / "gibt-es-nicht-h100c.m4a", {}), handy::dekoder::DekoderFehler);
}

}  // namespace
}  // namespace quorvel::sprachnotizen::notizen_cloud
