#include "watch/dictation_feedback.h"

#include <gtest/gtest.h>

#include <memory>

#include "../account/konto_fixture.h"
#include "account/konto_stand.h"
#include "core/crypto_store.h"
#include "core/crypto_store_intern.h"
#include "core/json_text.h"
#include "watch/umschlag.h"

namespace quorvel::dictation_feedback {
namespace {

std::string kategorie(const std::function<void()>& f) {
  try {
    f();
  } catch (const ReportError& e) {
    return e.what();
  }
  return "";
}

TEST(DictationFeedback, TheReportTextHoldsTheSeenTextsAndRefusesSecrets) {
  const std::string t = report_text("hallo welt", "", "bad", "", {.status = std::string(100, 's'),
                                                                 .model = std::string(200, 'm'),
                                                                 .provider = "Groq"});
  EXPECT_EQ(t, "[Quorvel-Diktatbewertung v1]\nBewertung: Nicht gut\nStatus: " + std::string(64, 's') +
                   "\nAnbieter: Groq\nModell: " + std::string(128, 'm') +
                   "\n\nVORHER (erkannter Text):\nhallo welt\n\nNACHHER (Ergebnis, ggf. nur teilweise eingefügt):\n"
                   "[Kein Ergebnis verfügbar]\n\nKOMMENTAR:\n");
  struct Fall {
    const char* was;
    std::string original, rating, comment, status;
    std::string kategorie;
  };
  const Fall faelle[] = {
      {"another case", "x", "Good", "", "", "invalid"},
      {"neutral", "x", "neutral", "", "", "invalid"},
      {"only blanks", " \n ", "good", "", "", "invalid"},
      {"a bearer token", "x", "good", "siehe bearer abcdefghijkl", "", "secret"},
      {"eleven after bearer", "x", "good", "Bearer abcdefghijk", "", ""},
      {"a web token", "x", "good", "eyJhbGciOi.eyJzdWIiOiIx.c2lnbmF0dXJl", "", "secret"},
      {"a key in the status", "x", "good", "", "gsk_0123456789abcdef", "secret"},
      {"a provider key", "sk-ant-0123456789ab", "good", "", "", "secret"},
      {"inside a word", "x", "good", "task-0123456789abcdef", "", ""},
  };
  for (const auto& f : faelle) {
    EXPECT_EQ(kategorie([&] { report_text(f.original, "r", f.rating, f.comment, {.status = f.status, .model = "", .provider = ""}); }), f.kategorie)
        << f.was;
  }
  // The size bound in UTF-8 bytes.
  const std::size_t rahmen = report_text("x", "r", "good", "").size() - 1;
  EXPECT_NO_THROW(report_text(std::string(MAX_REPORT_BYTES - rahmen, 'x'), "r", "good", ""));
  EXPECT_EQ(kategorie([&] { report_text(std::string(MAX_REPORT_BYTES - rahmen + 1, 'x'), "r", "good", ""); }),
            "too_long");
  // An umlaut counts two bytes.
  std::string umlaute(MAX_REPORT_BYTES - rahmen - 2, 'x');
  EXPECT_NO_THROW(report_text(umlaute + "\xc3\xa4", "r", "good", ""));
  EXPECT_EQ(kategorie([&] { report_text(umlaute + "x\xc3\xa4", "r", "good", ""); }), "too_long");
}

class BewertungSenden : public quorvel::testing::KontoTest {
 protected:
  void SetUp() override {
    KontoTest::SetUp();
    account::save_state(angemeldet("bewerter"));
    owner = account::account_key("bewerter@example.org");
  }
  Versand versand(std::vector<long> status = {200}) {
    return Versand{.mailbox_key = [this] { return paar.oeffentlich; },
                   .still_valid = [this] { return gueltig; },
                   .version = "1.0.68",
                   .language = "de",
                   .request_id = "0123456789abcdef0123456789abcdef",
                   .opener = [this, status, n = std::make_shared<std::size_t>(0)](const http::Anfrage& a) {
                     anfragen.push_back(a);
                     return http::Antwort{status.at((*n)++), std::string(10000, 'x'), {}};
                   }};
  }
  hpke::Schluesselpaar paar = umschlag::erzeuge_schluesselpaar();
  std::string owner;
  bool gueltig = true;
  std::vector<http::Anfrage> anfragen;
};

TEST_F(BewertungSenden, OneSealedPartGoesToTheMailboxBoundToTheAccount) {
  send_report("Bericht", owner, versand());
  ASSERT_EQ(anfragen.size(), 1u);
  const auto& a = anfragen[0];
  EXPECT_EQ(a.methode, "POST");
  EXPECT_TRUE(a.url.ends_with("/feedback"));
  EXPECT_NE(std::find(a.kopf.begin(), a.kopf.end(), std::pair<std::string, std::string>{"User-Agent", "Quorvel-Desktop"}),
            a.kopf.end());
  const auto body = json_text::parse(*a.body);
  EXPECT_EQ(body["u"], "u-bewerter");
  EXPECT_EQ(body["m"], "0123456789abcdef0123456789abcdef");
  ASSERT_EQ(body["teile"].size(), 1u);
  const auto roh = crypto_store::intern::base64_aus(body["teile"][0].get<std::string>());
  ASSERT_TRUE(roh);
  const std::string zu(roh->begin(), roh->end());
  const auto offen = hpke::oeffne(paar.privat, zu.substr(24), umschlag::_info("u-bewerter", body["m"]), "");
  ASSERT_TRUE(offen);
  const std::size_t l = (static_cast<unsigned char>((*offen)[2]) << 8) | static_cast<unsigned char>((*offen)[3]);
  const auto inhalt = json_text::parse(offen->substr(4, l));
  EXPECT_EQ(inhalt["text"], "Bericht");
  EXPECT_EQ(inhalt["email"], "") << "the address stays home";
  EXPECT_EQ(inhalt["sprache"], "de");
}

TEST_F(BewertungSenden, WhatStopsAReport) {
  EXPECT_EQ(kategorie([&] { send_report("B", "fremd", versand()); }), "account");
  gueltig = false;
  EXPECT_EQ(kategorie([&] { send_report("B", owner, versand()); }), "account");
  gueltig = true;
  auto ohne = versand();
  ohne.mailbox_key = [] { return std::string(); };
  EXPECT_EQ(kategorie([&] { send_report("B", owner, ohne); }), "unavailable");
  auto punkt = versand();
  punkt.request_id = "a.b";
  EXPECT_THROW(send_report("B", owner, punkt), umschlag::UmschlagFehler);
  EXPECT_TRUE(anfragen.empty()) << "nothing went out";
  EXPECT_EQ(kategorie([&] { send_report("B", owner, versand({204})); }), "network");
  EXPECT_THROW(send_report("B", owner, versand({302})), http::HttpFehler);
  auto st = angemeldet("bewerter");
  st.access_token = "kaputt.token";
  account::save_state(st);
  EXPECT_EQ(kategorie([&] { send_report("B", owner, versand()); }), "account");
}

}  // namespace
}  // namespace quorvel::dictation_feedback
