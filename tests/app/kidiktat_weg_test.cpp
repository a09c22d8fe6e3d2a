// An AI dictation that goes out: the corrected text, or the recognised one
// when the user asks for it or the correction gives nothing accepted; typed
// once, recorded with its correction's outcome.
#include <gtest/gtest.h>

#include "kidiktat_fixture.h"

namespace quorvel::start {
namespace {

using Json = nlohmann::ordered_json;
using testing_ctl::KiDiktatFixture;

constexpr const char* GESAGT = "Ich glaube das stimmt.";
constexpr const char* MIT_KOMMA =
    R"({"complete": true, "edits": [{"segment_id": "s0", "source": "glaube das", "replacement": "glaube, das"}]})";

class KiDiktatWeg : public KiDiktatFixture {
 public:
  void SetUp() override {
    KiDiktatFixture::SetUp();
    starten();
    erkenner->antwort = [] { return std::string(GESAGT); };
  }
};

// An accepted correction is typed once and recorded with the recognised text
// beside it; an unchanged one is recorded as not changed.
TEST_F(KiDiktatWeg, AnAcceptedCorrectionIsTypedOnce) {
  struct Fall {
    const char* antwort;
    const char* erwartet;
    bool changed;
    const char* log;
  };
  const Fall faelle[] = {
      {MIT_KOMMA, "Ich glaube, das stimmt.", true, "status=corrected vorschlag=False"},
      {R"({"complete": true, "edits": []})", GESAGT, false, "status=unchanged vorschlag=False"},
  };
  long long gebucht = 0;
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.erwartet);
    neuer_anbieter();
    anbieter->antwort = f.antwort;
    desk->set_text(feld, "");
    antwortet_nach(10.0);
    const auto lauf = diktiere_ki(plan());
    EXPECT_EQ(desk->text_of(feld), f.erwartet);
    EXPECT_EQ(lauf->zugestellt.load(), static_cast<long long>(std::string(f.erwartet).size()));
    EXPECT_TRUE(lauf->ausgabeversuch.load());
    EXPECT_FALSE(lauf->diktat_code.get());
    EXPECT_EQ(anbieter->aufrufe(), 1);
    EXPECT_EQ(woerter() - gebucht, 4) << "the words of the text that went out";
    gebucht = woerter();
    EXPECT_EQ(ergebniszeile(), std::string("ki_diktat_ergebnis: ") + f.log);
    const auto eintrag = eintraege().front();
    EXPECT_EQ(eintrag["text"], f.erwartet);
    // The history keeps the recognised text only where it differs.
    EXPECT_EQ(eintrag.contains("original_text"), f.changed);
    EXPECT_EQ(eintrag.value("original_text", std::string(GESAGT)), GESAGT);
    EXPECT_EQ(eintrag["correction"],
              (Json{{"provider", "openai"}, {"model", "gpt-x"}, {"status", "inserted"}, {"changed", f.changed}}));
  }
  EXPECT_EQ(angebote, (std::vector<bool>{true, false, true, false}));
  EXPECT_FALSE(c->lage().ki_original_request.load());
}

// The pilot's plan is corrected through the pilot's own resolver.
TEST_F(KiDiktatWeg, ThePilotCorrectsThroughItsOwnResolver) {
  anbieter->antwort = MIT_KOMMA;
  anbieter->modell = "pilot-m";
  ki.pilot.emplace();
  ki.pilot->resolver = ki.resolver;
  ki.resolver = nullptr;
  antwortet_nach(1.0);
  diktiere_ki(plan("groq", "pilot-m"));
  EXPECT_EQ(desk->text_of(feld), "Ich glaube, das stimmt.");
  EXPECT_EQ(eintraege().front()["correction"]["provider"], "groq");
}

// Whatever keeps the correction from being accepted, the recognised text
// goes out in its place, once, and the entry says why.
TEST_F(KiDiktatWeg, WithoutAnAcceptedCorrectionTheRecognisedTextGoesOut) {
  struct Fall {
    const char* was;
    std::function<void(KiDiktatWeg&)> einrichten;
    const char* log;
    const char* status;
    double wartezeit_s;
  };
  const Fall faelle[] = {
      {"no answer within the limit", [](KiDiktatWeg&) {}, "status=timeout vorschlag=False", "original_fallback", 60.0},
      {"the user asks after 3 s, before any answer",
       [](KiDiktatWeg& t) {
         t.anbieter->haelt_durch = true;
         t.anbieter->antwort = MIT_KOMMA;
         t.nach(3.0, [&t] {
           // Asked while the provider works on it, so nothing can have answered.
           ASSERT_TRUE(::quorvel::testing::warte_bis([&t] { return t.anbieter->aufrufe() > 0; }));
           t.c->_on_ki_original_request();
         });
       },
       "status=error vorschlag=False", "original_requested", 3.0},
      {"a reply of another model",
       [](KiDiktatWeg& t) {
         t.anbieter->modell = "gpt-y";
         t.antwortet_nach(2.0);
       },
       "status=review vorschlag=False", "original_fallback", 2.0},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.was);
    neuer_anbieter();
    beim_warten = nullptr;
    desk->set_text(feld, "");
    f.einrichten(*this);
    const auto lauf = diktiere_ki(plan());
    if (!anbieter->haelt_durch) {
      // The correction was told to stop and did.
      EXPECT_TRUE(c->ki_faeden().abwarten(60.0));
    }
    // A late answer is never read.
    anbieter->freigeben();
    ASSERT_TRUE(c->ki_faeden().abwarten(60.0));
    EXPECT_NEAR(warte_bis_s - warte_ab_s, f.wartezeit_s, 0.06);
    EXPECT_EQ(desk->text_of(feld), GESAGT);
    EXPECT_EQ(ergebniszeile(), std::string("ki_diktat_ergebnis: ") + f.log);
    EXPECT_FALSE(lauf->diktat_code.get());
    const auto eintrag = eintraege().front();
    EXPECT_EQ(eintrag["text"], GESAGT);
    EXPECT_EQ(eintrag["correction"]["status"], f.status);
    EXPECT_EQ(eintrag["correction"]["changed"], false);
    EXPECT_FALSE(eintrag.contains("correction_suggestion"));
  }
}

// A review's proposal rides along with the recognised text for the user:
// the comma alone would do, but the reply also changes a word.
TEST_F(KiDiktatWeg, AReviewKeepsItsSuggestion) {
  anbieter->antwort = R"({"complete": true, "edits": [{"segment_id": "s0", "source": "glaube das", )"
                      R"("replacement": "glaube, das"}, {"segment_id": "s0", "source": "stimmt", "replacement": "passt"}]})";
  antwortet_nach(1.0);
  diktiere_ki(plan());
  EXPECT_EQ(desk->text_of(feld), GESAGT);
  EXPECT_EQ(ergebniszeile(), "ki_diktat_ergebnis: status=review vorschlag=True");
  const auto eintrag = eintraege().front();
  EXPECT_EQ(eintrag["correction"]["status"], "original_fallback");
  EXPECT_EQ(eintrag["correction_suggestion"], "Ich glaube, das stimmt.");
}

// Nothing recognised: no wait, no entry, no code of its own.
TEST_F(KiDiktatWeg, NothingRecognisedEndsWithoutACorrection) {
  erkenner->antwort = [] { return std::string("   "); };
  const auto lauf = diktiere_ki(plan());
  EXPECT_EQ(anbieter->aufrufe(), 0);
  EXPECT_TRUE(angebote.empty());
  EXPECT_TRUE(eintraege().empty());
  EXPECT_EQ(ergebniszeile(), "");
  EXPECT_EQ(lauf->weg.get(), "ki_volltext");
  EXPECT_NE(lauf->diktat_code.get().value_or(""), "D-603");
}

// A recognition that fails leaves the road: the run keeps the audio under
// the AI road's code, as not safe for a blind retry.
TEST_F(KiDiktatWeg, AFailedRecognitionIsRescuedByTheRun) {
  erkenner->antwort = []() -> std::string { throw testing_ctl::Fehlschlag(); };
  const auto lauf = diktiere_ki(plan());
  EXPECT_EQ(anbieter->aufrufe(), 0);
  EXPECT_EQ(desk->text_of(feld), "");
  EXPECT_EQ(lauf->diktat_code.get(), std::optional<std::string>("D-606"));
  EXPECT_TRUE(lauf->diktat_rettung.get());
  EXPECT_TRUE(eintraege().empty());
}

}  // namespace
}  // namespace quorvel::start
