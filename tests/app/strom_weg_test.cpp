// The piecewise road from the recording beat to the field: live pieces
// while the key is held, the rest after the release, each portion typed
// once, and a close-out that books what the field really holds.
#include <gtest/gtest.h>

#include <stop_token>
#include <thread>

#include "ai/ki_types.h"
#include "app/controller/controller.h"
#include "app/diktat/mitlauf.h"
#include "app/verdrahtung/nachbarn.h"
#include "core/meldungen.h"
#include "app/diktat/strom_ausgabe.h"
#include "app/fenster/wartebalken.h"
#include "core/text/utf8_text.h"
#include "dictation/audio/ton_archiv.h"
#include "strom_fixture.h"

namespace quorvel::start::testing_strom {
namespace {

std::string verbunden(const std::vector<std::string>& teile) {
  std::string text;
  for (const auto& t : teile) text += t;
  return text;
}

std::vector<int> gehoerte_saetze(const std::vector<SatzErkenner::Aufruf>& aufrufe, std::size_t ab = 0) {
  std::vector<int> saetze;
  for (std::size_t i = ab; i < aufrufe.size(); ++i) {
    saetze.insert(saetze.end(), aufrufe[i].saetze.begin(), aufrufe[i].saetze.end());
  }
  return saetze;
}

std::vector<int> bis(int n) {
  std::vector<int> v;
  for (int i = 0; i < n; ++i) v.push_back(i);
  return v;
}

class StromWegTest : public StromFixture {};

TEST_F(StromWegTest, ALongDictationWithLivePiecesArrivesCutAtPausesInOrderAndOnce) {
  // A fast machine: live pieces from the first second.
  auto c = mit("fliessend", {{"t_fenster_s", 1.0}, {"live_preview", false}});
  auto lauf = c->_diktatlauf_beginnen();
  // The key is released in the middle of the last sentence's pause.
  auto ton = saetze(12);
  ton.resize(ton.size() - SR / 2);
  auto rec = aufnehmen(*c, ton);
  const auto live = erkenner->aufrufe().size();
  auto [aufnahme, mitlauf] = loslassen(*c, *rec);
  ASSERT_NE(mitlauf, nullptr);
  ASSERT_GE(live, 5u) << "most of the minute was recognised while the key was held";
  EXPECT_EQ(mitlauf->stuecke().size(), live);

  c->_transcribe_streaming(aufnahme, 60.0, mitlauf, true);

  const auto aufrufe = erkenner->aufrufe();
  EXPECT_GT(aufrufe.size(), live) << "the rest after the release";
  // A cut inside a sentence would let the engine hear it twice.
  EXPECT_EQ(gehoerte_saetze(aufrufe), bis(12)) << "every sentence reached the engine once, in order";
  const auto feldtext = desk->text_of(feld);
  EXPECT_EQ(woerter(feldtext), erste_woerter(12));
  EXPECT_EQ(verbunden(lauf->teil_erkannt.get()), feldtext);
  EXPECT_EQ(lauf->zugestellt.load(), static_cast<long long>(text::utf8_length(feldtext)));
  EXPECT_EQ(c->text_injector()->zustellstatus, "bestaetigt");
  EXPECT_FALSE(lauf->ausgabe_unbestaetigt.load());
  EXPECT_TRUE(lauf->erkennung_vollstaendig.load());
  EXPECT_TRUE(lauf->ausgabeversuch.load());
  EXPECT_EQ(lauf->stumm_grund.get(), "");
}

TEST_F(StromWegTest, AFailingLivePieceIsRecognisedOnceAfterTheRelease) {
  auto c = mit("fliessend", {{"t_fenster_s", 1.0}, {"live_preview", false}});
  auto lauf = c->_diktatlauf_beginnen();
  erkenner->scheitern_bei = 2;
  auto rec = aufnehmen(*c, saetze(8));
  auto [aufnahme, mitlauf] = loslassen(*c, *rec);
  ASSERT_NE(mitlauf, nullptr);
  EXPECT_EQ(mitlauf->werte().grund, "fehler");
  EXPECT_EQ(mitlauf->stuecke().size(), 1u) << "the piece before the failure stays";
  EXPECT_EQ(testing::vorkommen(log(), "mitlauf: aus nach Fehler: std::runtime_error"), 1u);
  const auto gescheitert = erkenner->aufrufe().at(1).saetze;
  ASSERT_FALSE(gescheitert.empty());

  c->_transcribe_streaming(aufnahme, 40.0, mitlauf, true);

  const auto nachher = gehoerte_saetze(erkenner->aufrufe(), 2);
  for (const int satz : gescheitert) EXPECT_EQ(std::count(nachher.begin(), nachher.end(), satz), 1) << satz;
  EXPECT_EQ(woerter(desk->text_of(feld)), erste_woerter(8));
}

// Stops in the middle of a stream: what arrived counts, the first reason of
// the dictation stays, and the partial store keeps every sentence.
TEST_F(StromWegTest, AStopInTheMiddleKeepsTheFirstReasonAndEverySentence) {
  struct Fall {
    const char* name;
    const char* weg;
    std::string vorher;  // a reason this dictation already had
    bool fremdes_fenster;
    std::string grund;
    std::size_t stopp_bei = 3;  // the engine call that finds a password field; 0: before the stream
  };
  for (const auto& f : {Fall{"password field", "fliessend", "", false, "passwortfeld"},
                        Fall{"password field before the stream", "fliessend", "", false, "passwortfeld", 0},
                        Fall{"earlier reason", "fliessend", "rechte", false, "rechte"},
                        Fall{"focus change first", "fliessend", "", true, "passwortfeld"},
                        Fall{"collector", "einfuegen", "", false, "passwortfeld"}}) {
    SCOPED_TRACE(f.name);
    auto& o = verdrahtung::nachbarn::alle().oberflaeche;
    o.hat = [](const std::string& key) { return key.rfind("main.leer.", 0) == 0; };
    o.t = [](const std::string& key, const verdrahtung::nachbarn::Texte& werte) {
      return key.rfind("main.leer.", 0) == 0 ? key + ": " + werte.at("ist") + " Zeichen kamen an" : key;
    };
    desk->set_text(feld, "");
    desk->user_activates(fenster);
    desk->set_focus_child(fenster, feld);
    const auto anderes = desk->add_window({.class_name = "Anderes", .takes_text = true});
    const auto passwort = desk->add_window({.parent = fenster, .style = platform::ES_PASSWORD});
    auto c = mit(f.weg);
    auto lauf = c->_diktatlauf_beginnen();
    lauf->stumm_grund.set(f.vorher);
    const auto kennwort_vorn = [&] {
      desk->user_activates(fenster);
      desk->set_focus_child(fenster, passwort);
    };
    if (f.stopp_bei == 0) kennwort_vorn();
    erkenner->bei_aufruf = [&](std::size_t nr) {
      if (nr == 2 && f.fremdes_fenster) desk->user_activates(anderes);
      if (nr == f.stopp_bei) kennwort_vorn();
    };
    c->_transcribe_streaming(ton_von(saetze(10)), 50.0, nullptr, std::string(f.weg) == "fliessend");

    EXPECT_EQ(woerter(verbunden(lauf->teil_erkannt.get())), erste_woerter(10));
    EXPECT_EQ(lauf->stumm_grund.get(), f.grund);
    EXPECT_EQ(desk->text_of(passwort), "");
    const auto feldtext = desk->text_of(feld);
    const auto im_feld = woerter(feldtext);
    EXPECT_LT(im_feld.size(), 10u);
    EXPECT_EQ(im_feld, erste_woerter(static_cast<int>(im_feld.size()))) << "what arrived came in order";
    if (!f.fremdes_fenster) {
      EXPECT_EQ(lauf->zugestellt.load(), static_cast<long long>(text::utf8_length(feldtext)));
    }
    EXPECT_FALSE(lauf->ausgabe_unbestaetigt.load()) << "a stop has its own reason";
    QCoreApplication::processEvents();
    EXPECT_EQ(c->banner_quelle(), lauf->zugestellt.load() > 0 ? "diktat" : "") << "a partial delivery is told in the red line";
    if (lauf->zugestellt.load() > 0) {
      EXPECT_EQ(meldungen::eintraege(1).at(0).text,
                "main.leer." + f.grund + ": " + std::to_string(lauf->zugestellt.load()) + " Zeichen kamen an");
    }
    EXPECT_TRUE(lauf->ausgabeversuch.load());
    c.reset();
  }
}

// A bar whose display fails: the collector never lets it take the
// dictation down.
struct KaputterBalken final : fenster::Balken {
  double anker(double, double, double, std::source_location) override { return 0.0; }
  double massstab() const override { return 0.0; }
  double sperr_massstab() const override { return 0.0; }
  bool vollenden(bool) override { return false; }
  void anker_abschnitt(int, int) override { throw std::runtime_error("Anzeige weg"); }
};

TEST_F(StromWegTest, TheCollectorDeliversOnceAtTheEndAndReportsWhatArrived) {
  struct Fall {
    const char* name;
    std::vector<std::string> teile;
    bool passwortfeld;
    std::string im_feld;
    std::optional<std::string> zugestellt;
    std::string grund;
  };
  for (const auto& f : {Fall{"nothing collected", {"", ""}, false, "", "", ""},
                        Fall{"delivered", {"Anker. ", "", "Birke."}, false, "Anker. Birke.", "Anker. Birke.", ""},
                        Fall{"password field", {"Anker."}, true, "", "", "passwortfeld"}}) {
    SCOPED_TRACE(f.name);
    desk->set_text(feld, "");
    const auto passwort = desk->add_window({.parent = fenster, .style = platform::ES_PASSWORD});
    desk->set_focus_child(fenster, f.passwortfeld ? passwort : feld);
    injector::TextInjector inj({.method = "type", .legal_guard = [] { return true; }});
    std::vector<std::string> phasen;
    diktat::SammelAusgabe sammler(inj, std::nullopt, std::make_shared<KaputterBalken>(),
                          [&](const std::string& phase) { phasen.push_back(phase); });
    sammler.melde(1, 3);
    for (const auto& teil : f.teile) EXPECT_TRUE(sammler.append(teil));
    sammler.end();
    EXPECT_EQ(desk->text_of(feld), f.im_feld);
    EXPECT_EQ(sammler.zugestellt_text, f.zugestellt);
    EXPECT_EQ(sammler.aborted, !f.grund.empty());
    EXPECT_EQ(sammler.grund, f.grund);
    EXPECT_EQ(phasen.size(), f.teile.size() > 2 || f.passwortfeld ? 1u : 0u) << "the pill shows the insertion";
  }
}

// A capture gives the text back and types nothing; its caller's cancel
// ends it at the next check, also while it waits for the recogniser.
TEST_F(StromWegTest, ACaptureReturnsTheTextAndEndsAtItsCallersCancel) {
  enum class Abbruch { keiner, vorher, beim_zweiten, beim_warten };
  for (const auto abbruch : {Abbruch::keiner, Abbruch::vorher, Abbruch::beim_zweiten, Abbruch::beim_warten}) {
    SCOPED_TRACE(static_cast<int>(abbruch));
    desk->set_text(feld, "");
    auto c = mit("fliessend");
    auto lauf = c->_diktatlauf_beginnen();
    std::stop_source stopp;
    if (abbruch == Abbruch::vorher) stopp.request_stop();
    erkenner->bei_aufruf = [&](std::size_t nr) {
      if (nr == 2 && abbruch == Abbruch::beim_zweiten) stopp.request_stop();
    };
    std::optional<diktat::VorrangSperre::Halter> besetzt;
    std::jthread abbrecher;
    if (abbruch == Abbruch::beim_warten) {
      besetzt = c->infer_lock().vorrang();
      abbrecher = std::jthread([&] {
        EXPECT_TRUE(::quorvel::testing::warte_bis([&] { return c->infer_lock().vorrang_wartet(); }));
        stopp.request_stop();
      });
    }
    std::optional<ki_voice::RecognizedText> ergebnis;
    std::string fehler;
    try {
      ergebnis = c->_transcribe_streaming(ton_von(saetze(6)), 30.0, nullptr, controller::Controller::Erfassen{stopp.get_token()});
    } catch (const ki_types::ProviderError& e) {
      fehler = e.code();
    }
    EXPECT_EQ(desk->text_of(feld), "") << "a capture never types";
    EXPECT_EQ(lauf->zugestellt.load(), 0);
    EXPECT_EQ(fehler, abbruch == Abbruch::keiner ? "" : "cancelled");
    EXPECT_EQ(ergebnis.has_value(), abbruch == Abbruch::keiner);
    EXPECT_EQ(lauf->erkennung_vollstaendig.load(), abbruch == Abbruch::keiner);
    const auto roh = woerter(verbunden(lauf->teil_erkannt.get()));
    if (ergebnis) {
      EXPECT_EQ(woerter(ergebnis->text), erste_woerter(6));
      EXPECT_EQ(ergebnis->language, "de");
      EXPECT_EQ(ergebnis->duration, 30.0);
      EXPECT_EQ(roh, erste_woerter(6)) << "the raw piece texts for a rescue";
    } else {
      EXPECT_EQ(roh, erste_woerter(static_cast<int>(roh.size())));
      EXPECT_LT(roh.size(), 6u);
    }
  }
}

// A long take kept in its archive is read piece by piece: the archive
// refuses any read of more than a minute.
TEST_F(StromWegTest, AnArchivedTakeIsReadPieceByPieceAndDeliveredOnceAtTheEnd) {
  const auto ordner = work() / "take.qva" / "erkennung";
  const auto ton = saetze(14);  // 70 s
  {
    aufnahme_speicher::TonArchiv schreiber(ordner, "local", SR);
    for (std::size_t ab = 0; ab < ton.size(); ab += 10 * SR) {
      schreiber.append(std::span<const float>(ton).subspan(ab, std::min<std::size_t>(10 * SR, ton.size() - ab)));
    }
    schreiber.close();
  }
  auto archiv = std::make_shared<aufnahme_speicher::TonArchiv>(ordner, "local", SR, false);
  auto c = mit("einfuegen");
  auto lauf = c->_diktatlauf_beginnen();
  c->_transcribe_streaming(std::make_shared<const audio::TakeTon>(audio::TakeTon{{}, archiv}), 70.0, nullptr, false);
  EXPECT_EQ(gehoerte_saetze(erkenner->aufrufe()), bis(14));
  const auto feldtext = desk->text_of(feld);
  EXPECT_EQ(woerter(feldtext), erste_woerter(14));
  EXPECT_EQ(lauf->zugestellt.load(), static_cast<long long>(text::utf8_length(feldtext)));
  EXPECT_TRUE(lauf->ausgabeversuch.load());
  EXPECT_EQ(testing::vorkommen(log(), "weg: Abschnitte werden gesammelt und am Ende in einem Zug ausgegeben"), 1u);
}

// A short streamed dictation without live pieces costs one engine run: every
// piece would cost a full window.
TEST_F(StromWegTest, AShortStreamedDictationIsRecognisedInOnePieceWhenAsked) {
  auto c = mit("fliessend");
  auto lauf = c->_diktatlauf_beginnen();
  lauf->fliess_ein_stueck = true;
  c->_transcribe_streaming(ton_von(saetze(4)), 20.0, nullptr, true);
  ASSERT_EQ(erkenner->aufrufe().size(), 1u);
  EXPECT_EQ(erkenner->aufrufe()[0].saetze, bis(4));
  EXPECT_FALSE(lauf->fliess_ein_stueck.load()) << "a one-shot request";
  EXPECT_EQ(woerter(desk->text_of(feld)), erste_woerter(4));
  EXPECT_EQ(testing::vorkommen(log(), "weg: fliessend: das Diktat wird in einem Stueck erkannt (kein Mitlauf, unter "
                                      "60 s) und fliesst danach ins Fenster"),
            1u);
}

}  // namespace
}  // namespace quorvel::start::testing_strom
