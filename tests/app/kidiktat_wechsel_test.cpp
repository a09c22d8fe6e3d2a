// An AI dictation whose account, choice, model release or target changed,
// or whose text did not fully arrive: nothing is typed twice, the
// recognised text is kept for review and the dictation ends with its code.
#include <gtest/gtest.h>

#include "kidiktat_fixture.h"
#include "records/rettung/rettung.h"
#include "ui/widgets/i18n.h"

namespace quorvel::start {
namespace {

using Json = nlohmann::ordered_json;
using testing_ctl::KiDiktatFixture;
using testing_ctl::vorkommen;

constexpr const char* GESAGT = "Ich glaube das stimmt.";
constexpr const char* KORRIGIERT = "Ich glaube, das stimmt.";
// Typing the text takes 88 ms on the virtual clock after the answer at 1 s,
// and the field confirms what it took after 16 characters.
constexpr int MITTEN_MS = 1075;

class KiDiktatWechsel : public KiDiktatFixture {
 public:
  void SetUp() override {
    KiDiktatFixture::SetUp();
    starten();
    erkenner->antwort = [] { return std::string(GESAGT); };
    anbieter->antwort =
        R"({"complete": true, "edits": [{"segment_id": "s0", "source": "glaube das", "replacement": "glaube, das"}]})";
  }
  // `aenderung` 5 s into the wait, then the provider answers.
  void waehrend_der_korrektur(std::function<void()> aenderung) {
    nach(5.0, [this, aenderung = std::move(aenderung)] {
      ASSERT_TRUE(::quorvel::testing::warte_bis([this] { return anbieter->aufrufe() > 0; }));
      aenderung();
      anbieter->freigeben();
      ASSERT_TRUE(c->ki_faeden().abwarten(60.0));
    });
  }
  static Json vorschau() {
    return Json{{"provider", "openai"}, {"model", "gpt-x"}, {"status", "preview"}, {"changed", false}};
  }
  platform::Hwnd anderes_fenster() {
    const auto f = desk->add_window({.pid = 0, .parent = 0, .class_name = "Anders", .style = 0, .password_char = 0,
                                     .visible = true, .iconic = false, .takes_text = false,
                                     .pump = platform::sim::Pump::answers, .slow_by = {}, .text = {}});
    anderes_feld = desk->add_window({.pid = 0, .parent = f, .class_name = "Edit", .style = platform::ES_MULTILINE,
                                     .password_char = 0, .visible = true, .iconic = false, .takes_text = true,
                                     .pump = platform::sim::Pump::answers, .slow_by = {}, .text = {}});
    desk->set_focus_child(f, anderes_feld);
    return f;
  }
  platform::Hwnd anderes_feld = 0;
};

// Another account, before or during the correction: nothing typed, no
// entry and no word note for an owner that no longer matches.
TEST_F(KiDiktatWechsel, AnotherAccountGetsNothing) {
  struct Fall {
    const char* was;
    std::function<void(KiDiktatWechsel&)> einrichten;
    int gefragt;  // the correction asked the provider
  };
  const Fall faelle[] = {
      {"access gone after recognition", [](KiDiktatWechsel& t) { t.ki.set_konto(""); }, 0},
      {"account switch during the correction",
       [](KiDiktatWechsel& t) {
         t.waehrend_der_korrektur([&t] {
           t.c->window()->backend()->begin_account_transition();
           std::scoped_lock lock(t.owner_lock);
           t.owner = "account:b2";
         });
       },
       1},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.was);
    ki.set_konto("a1");
    neuer_anbieter();
    f.einrichten(*this);
    const auto lauf = diktiere_ki(plan());
    EXPECT_EQ(anbieter->aufrufe(), f.gefragt);
    EXPECT_EQ(desk->text_of(feld), "");
    EXPECT_EQ(lauf->zugestellt.load(), 0);
    EXPECT_FALSE(lauf->ausgabeversuch.load());
    EXPECT_EQ(lauf->flugschreiber->code(), std::optional<std::string>("D-603"));
    EXPECT_TRUE(eintraege().empty());
    EXPECT_EQ(woerter(), 0);
    EXPECT_EQ(woerter("ki_fehler"), 0);
  }
}

// A model no longer released during the correction stands like a changed
// account: nothing typed, the recognised text kept as a preview.
TEST_F(KiDiktatWechsel, AWithdrawnModelLeavesOnlyAPreview) {
  waehrend_der_korrektur([this] { ki.set_offene({"gpt-anders"}); });
  const auto lauf = diktiere_ki(plan());
  EXPECT_EQ(ergebniszeile(), "ki_diktat_ergebnis: status=context_changed vorschlag=False");
  EXPECT_EQ(desk->text_of(feld), "");
  EXPECT_EQ(lauf->flugschreiber->code(), std::optional<std::string>("D-603"));
  ASSERT_EQ(eintraege().size(), 1u);
  EXPECT_EQ(eintraege().front()["text"], GESAGT);
  EXPECT_EQ(eintraege().front()["correction"], vorschau());
}

// The user switched windows while waiting: the correction goes on, but the
// text goes into no other window.
TEST_F(KiDiktatWechsel, AnotherWindowInFrontGetsNoText) {
  const auto anderes = anderes_fenster();
  waehrend_der_korrektur([this, anderes] { desk->user_activates(anderes); });
  const auto lauf = diktiere_ki(plan());
  EXPECT_EQ(ergebniszeile(), "ki_diktat_ergebnis: status=corrected vorschlag=False");
  EXPECT_EQ(desk->text_of(feld), "");
  EXPECT_EQ(desk->text_of(anderes_feld), "");
  EXPECT_EQ(c->text_injector()->grund, "ziel_gewechselt");
  EXPECT_EQ(lauf->flugschreiber->code(), std::optional<std::string>("D-603"));
  EXPECT_TRUE(lauf->ausgabeversuch.load());
  ASSERT_EQ(eintraege().size(), 1u);
  EXPECT_EQ(eintraege().front()["text"], GESAGT);
  EXPECT_EQ(eintraege().front()["correction"], vorschau());
}

// Only the first part arrived before the target was lost: it is counted
// and recorded as such, and the rest is not sent again.
TEST_F(KiDiktatWechsel, APartialDeliveryIsRecordedAndNotRepeated) {
  const auto anderes = anderes_fenster();
  beim_warten = [this, anderes] {
    desk->clock().schedule_after(std::chrono::seconds(1), [this] {
      anbieter->freigeben();
      ASSERT_TRUE(c->ki_faeden().abwarten(60.0));
    });
    desk->clock().schedule_after(std::chrono::milliseconds(MITTEN_MS), [this, anderes] { desk->user_activates(anderes); });
  };
  const auto lauf = diktiere_ki(plan());
  const std::string angekommen = desk->text_of(feld);
  // The field also shows what it took after its last confirmation; only
  // the confirmed part counts as delivered.
  const std::string bestaetigt = std::string(KORRIGIERT).substr(0, 16);
  EXPECT_EQ(angekommen.rfind(bestaetigt, 0), 0u) << angekommen;
  EXPECT_LT(angekommen.size(), std::string(KORRIGIERT).size());
  EXPECT_EQ(desk->text_of(anderes_feld), "");
  EXPECT_EQ(lauf->zugestellt.load(), 16);
  EXPECT_EQ(lauf->flugschreiber->code(), std::optional<std::string>("D-603"));
  ASSERT_EQ(eintraege().size(), 1u);
  EXPECT_EQ(eintraege().front()["text"], bestaetigt);
  EXPECT_EQ(eintraege().front()["original_text"], GESAGT);
  EXPECT_EQ(eintraege().front()["correction"]["status"], "partial");
  EXPECT_EQ(eintraege().front()["correction"]["changed"], true);
}

// No field could take the text: nothing arrives, the recognised text is a
// preview and the end is quiet.
TEST_F(KiDiktatWechsel, NoFieldEndsQuietlyWithAPreview) {
  const auto eigenes = desk->add_own_window({.pid = 0, .parent = 0, .class_name = "Quorvel", .style = 0,
                                             .password_char = 0, .visible = true, .iconic = false, .takes_text = false,
                                             .pump = platform::sim::Pump::answers, .slow_by = {}, .text = {}});
  desk->user_activates(eigenes);
  antwortet_nach(1.0);
  auto ohne_ziel = plan();
  ohne_ziel.ziel_hwnd.reset();
  const auto lauf = diktiere_ki(ohne_ziel);
  EXPECT_TRUE(c->text_injector()->kein_ziel());
  EXPECT_EQ(desk->text_of(feld), "");
  EXPECT_EQ(lauf->zugestellt.load(), 0);
  EXPECT_EQ(lauf->flugschreiber->code(), std::optional<std::string>("D-604"));
  EXPECT_TRUE(fehler.empty());
  EXPECT_EQ(vorkommen(log(), "D-604 still, nicht angezeigt"), 1u);
  ASSERT_EQ(eintraege().size(), 1u);
  EXPECT_EQ(eintraege().front()["text"], GESAGT);
  EXPECT_EQ(eintraege().front()["correction"], vorschau());
}

// The text arrived but the history took nothing: the dictation ends with
// D-604 and its audio is kept as not safe for a blind retry.
TEST_F(KiDiktatWechsel, AHistoryThatRefusesEndsWithTheAudioRescued) {
  c->history().set_account("b9");
  antwortet_nach(1.0);
  const auto lauf = diktiere_ki(plan());
  EXPECT_EQ(desk->text_of(feld), KORRIGIERT);
  EXPECT_FALSE(lauf->verlauf_gesichert.load());
  EXPECT_EQ(lauf->flugschreiber->code(), std::optional<std::string>("D-604"));
  ASSERT_EQ(fehler.size(), 1u);
  EXPECT_EQ(fehler[0], ui::i18n::t("main.ki_diktat.rettung") + " [D-604]");
  const auto pfad = lauf->diktat_rettung.get();
  ASSERT_TRUE(pfad);
  const auto eintrag = rettung::_eintrag(*pfad);
  ASSERT_TRUE(eintrag);
  EXPECT_TRUE(eintrag->retry_unsafe);
}

}  // namespace
}  // namespace quorvel::start
