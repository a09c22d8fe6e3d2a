// The small wake model: the download on request with its progress steps,
// its outcome, the cancel at quit, the check and the wake-model move.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <future>

#include "notes/sprachnotizen/einstellungen.h"
#include "rand_hilfe.h"

namespace quorvel::sprachnotizen_bruecke {
namespace {

using json = nlohmann::ordered_json;
using testhilfe::app;
using testhilfe::Rand;
using testhilfe::Spur;
using Fortschritt = std::function<void(std::int64_t, std::int64_t)>;

struct Klein : ::testing::Test {
  void SetUp() override { app(); }
  std::shared_ptr<Spur> spur = std::make_shared<Spur>();
  std::shared_ptr<Rand> dienst = std::make_shared<Rand>(spur, "/notizen");

  // Reports each (done, total) pair, then answers `pfad` or raises `fehler`.
  SprachnotizenBruecke::Optionen laden(std::vector<std::pair<std::int64_t, std::int64_t>> meldungen,
                                       std::string pfad, std::optional<std::string> fehler = std::nullopt) {
    auto o = testhilfe::mit_dienst(dienst);
    o.modell_laden = [=, this](const Fortschritt& f) {
      ++ladungen;
      for (const auto& [fertig, gesamt] : meldungen) f(fertig, gesamt);
      if (fehler) throw std::runtime_error(*fehler);
      return std::filesystem::path(pfad);
    };
    return o;
  }
  int ladungen = 0;
};

void anteile_mitschreiben(SprachnotizenBruecke& b, std::vector<double>& a) {
  QObject::connect(&b, &SprachnotizenBruecke::kleinChanged, [&] {
    if (b.kleinLaedt()) a.push_back(b.kleinAnteil());
  });
}

TEST_F(Klein, ProgressMovesInHundredthsAndTheLastStepAlwaysShows) {
  struct Fall {
    std::vector<std::pair<std::int64_t, std::int64_t>> meldungen;
    std::vector<double> gezeigt;
  };
  const std::vector<Fall> faelle = {
      {{{0, 0}, {5, -1}}, {-1.0}},
      {{{50, 10}}, {-1.0, 1.0}},
      {{{-5, 10}}, {-1.0, 0.0}},
      {{{400, 1000}, {405, 1000}, {409, 1000}, {420, 1000}}, {-1.0, 0.40, 0.42}},
      {{{995, 1000}, {1000, 1000}}, {-1.0, 0.995, 1.0}},
  };
  for (const auto& f : faelle) {
    SprachnotizenBruecke b(nullptr, laden(f.meldungen, "/modelle/ggml-base.bin"));
    std::vector<double> a;
    anteile_mitschreiben(b, a);
    b.kleines_modell_laden();
    ASSERT_EQ(a.size(), f.gezeigt.size());
    for (std::size_t i = 0; i < a.size(); ++i) EXPECT_DOUBLE_EQ(a[i], f.gezeigt[i]) << i;
  }
}

TEST_F(Klein, ASuccessPointsTheSettingAtTheFileAndLateReportsChangeNothing) {
  SprachnotizenBruecke b(nullptr, laden({{10, 100}}, "/modelle/ggml-base.bin"));
  b.aktivieren();
  b.kleines_modell_laden();
  EXPECT_FALSE(b.kleinLaedt());
  EXPECT_DOUBLE_EQ(b.kleinAnteil(), 1.0);
  EXPECT_EQ(b.kleinFehler(), "");
  EXPECT_EQ(RandZugang::einst(b, "modell_weckwort"), "/modelle/ggml-base.bin");
  EXPECT_EQ(b.toast().value("schluessel").toString(), "nd.klein.fertig");
  EXPECT_EQ(b.toast().value("symbol").toInt(), 0);
  b._klein_fortschritt(0.5);
  EXPECT_DOUBLE_EQ(b.kleinAnteil(), 1.0);
}

TEST_F(Klein, AFailureKeepsTheLastShareAndNamesTheReason) {
  for (const auto& [pfad, fehler, grund] :
       std::vector<std::tuple<std::string, std::optional<std::string>, std::string>>{
           {"", std::string("SHA-256 stimmt nicht"), "SHA-256 stimmt nicht"}, {"", std::nullopt, ""}}) {
    SprachnotizenBruecke b(nullptr, laden({{30, 100}}, pfad, fehler));
    b.kleines_modell_laden();
    EXPECT_FALSE(b.kleinLaedt());
    EXPECT_DOUBLE_EQ(b.kleinAnteil(), 0.3);
    EXPECT_EQ(b.kleinFehler().toStdString(), grund);
    EXPECT_EQ(b.toast().value("schluessel").toString(), "nd.klein.fehler");
    EXPECT_EQ(b.toast().value("werte").toMap().value("grund").toString().toStdString(), grund);
    EXPECT_TRUE(RandZugang::einst(b, "modell_weckwort").is_null() ||
                RandZugang::einst(b, "modell_weckwort") == "");
  }
}

TEST_F(Klein, WithoutALoaderAClickOnlyShowsTheHint) {
  SprachnotizenBruecke b(nullptr, testhilfe::mit_dienst(dienst));
  QSignalSpy klein(&b, &SprachnotizenBruecke::kleinChanged);
  b.kleines_modell_laden();
  EXPECT_EQ(klein.count(), 0);
  EXPECT_EQ(b.toast().value("schluessel").toString(), "nd.toast.noch_nicht");
  EXPECT_DOUBLE_EQ(b.kleinAnteil(), -1.0);
}

TEST_F(Klein, ASecondClickWhileLoadingStartsNothingAndClosingCancelsTheDownload) {
  std::promise<void> begonnen;
  std::promise<void> weiter;
  auto weiter_f = weiter.get_future().share();
  std::atomic<bool> abgebrochen{false};
  std::atomic<int> ladungen_{0};
  auto o = testhilfe::mit_dienst(dienst, false);
  o.modell_laden = [&, weiter_f](const Fortschritt& f) {
    ++ladungen_;
    begonnen.set_value();
    weiter_f.wait();
    try {
      f(1, 100);
    } catch (const std::exception&) {
      abgebrochen = true;
      throw;
    }
    return std::filesystem::path("/modelle/ggml-base.bin");
  };
  {
    SprachnotizenBruecke b(nullptr, o);
    b.kleines_modell_laden();
    begonnen.get_future().wait();
    EXPECT_TRUE(b.kleinLaedt());
    b.kleines_modell_laden();
    b.schliessen();
    weiter.set_value();
  }
  EXPECT_EQ(ladungen_.load(), 1);
  EXPECT_TRUE(abgebrochen.load());
}

TEST_F(Klein, TheCheckAsksOnlyAServiceThatCanListen) {
  dienst->klein_fehlt = true;
  SprachnotizenBruecke b(nullptr, testhilfe::mit_dienst(dienst));
  QSignalSpy klein(&b, &SprachnotizenBruecke::kleinChanged);
  RandZugang::klein_pruefen(b);
  EXPECT_FALSE(b.kleinesModellFehlt());  // no service yet
  b.aktivieren();
  EXPECT_TRUE(b.kleinesModellFehlt());
  EXPECT_EQ(klein.count(), 1);
  RandZugang::klein_pruefen(b);
  EXPECT_EQ(klein.count(), 1);
  dienst->klein_wirft = true;
  RandZugang::klein_pruefen(b);
  EXPECT_FALSE(b.kleinesModellFehlt());
  dienst->klein_wirft = false;
  dienst->verfuegbar = false;
  auto zweite = std::make_shared<Rand>(spur);
  zweite->klein_fehlt = true;
  zweite->verfuegbar = false;
  SprachnotizenBruecke c(nullptr, testhilfe::mit_dienst(zweite));
  c.aktivieren();
  EXPECT_FALSE(c.kleinesModellFehlt());
}

TEST_F(Klein, TheMoveResultRewritesTheSettingsOnlyWhenItDidNotFail) {
  namespace e = sprachnotizen::einstellungen;
  const char* merker = e::UMZUG.data();
  struct Fall {
    QVariantMap erg;
    json weck;
    bool merker_bleibt;
  };
  const std::vector<Fall> faelle = {
      {testhilfe::ok("/modelle/hey.bin"), "/modelle/hey.bin", false},
      {testhilfe::ok(""), nullptr, false},
      {testhilfe::fehler("Kein Platz"), "/alt/hey.bin", true},
  };
  for (const auto& f : faelle) {
    SprachnotizenBruecke b(nullptr, testhilfe::mit_dienst(dienst));
    RandZugang::einst_setzen(b, "modell_weckwort", "/alt/hey.bin");
    RandZugang::einst_setzen(b, merker, "/alt/hey.bin");
    ASSERT_EQ(RandZugang::einst(b, merker), "/alt/hey.bin");
    RandZugang::umzug_fertig(b, f.erg);
    const json weck = RandZugang::einst(b, "modell_weckwort");
    if (f.weck.is_null()) {
      EXPECT_TRUE(weck.is_null() || weck == "") << weck.dump();
    } else {
      EXPECT_EQ(weck, f.weck);
    }
    EXPECT_EQ(!RandZugang::einst(b, merker).is_null(), f.merker_bleibt);
  }
}

}  // namespace
}  // namespace quorvel::sprachnotizen_bruecke
