#include "sessions/sitzung_erkennung/diktatweg.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>

#include "aufnahme_helfer.h"

namespace quorvel::sitzung_erkennung {
namespace {

// A held lock that runs `beim_geben` when its last owner lets go.
std::shared_ptr<void> halter(std::function<void()> beim_geben) {
  struct H {
    explicit H(std::function<void()> g) : f(std::move(g)) {}
    H(const H&) = delete;
    H& operator=(const H&) = delete;
    ~H() { f(); }
    std::function<void()> f;
  };
  return std::make_shared<H>(std::move(beim_geben));
}

// A lock that refuses a given number of tries, records what happens to it
// and knows whether anybody holds it.
struct FalscheSperre final : Nebensperre {
  std::mutex m;
  int verweigere = 0;  // tries still refused; -1: for ever
  int versuche_n = 0;
  bool gehalten = false;
  std::vector<std::string>* protokoll = nullptr;

  std::shared_ptr<void> versuche() override {
    std::lock_guard g(m);
    ++versuche_n;
    if (verweigere != 0 || gehalten) {
      if (verweigere > 0) --verweigere;
      return nullptr;
    }
    gehalten = true;
    if (protokoll) protokoll->push_back("nimm");
    return halter([this] {
      std::lock_guard g2(m);
      gehalten = false;
      if (protokoll) protokoll->push_back("gib");
    });
  }
  bool besetzt() override {
    std::lock_guard g(m);
    return gehalten || verweigere != 0;
  }
  bool frei() {
    std::lock_guard g(m);
    return !gehalten;
  }
};

// A virtual clock that only moves when the path sleeps or the fake engine
// computes.
struct Uhr {
  std::atomic<double> jetzt{100.0};
  std::function<void(double)> schlafe() {
    return [this](double s) { jetzt = jetzt + s; };
  }
  std::function<double()> lies() {
    return [this] { return jetzt.load(); };
  }
};

TEST(DiktatWeg, TheResultIsThePiecesWhenThereAreAnyElseTheText) {
  const Json stueck = Json::array({{{"start", 0.0}, {"end", 1.0}, {"text", "a"}}});
  const struct {
    Json segmente;
    std::string text;
    Json erwartet;
  } faelle[] = {
      {stueck, "a", stueck},
      {Json::array(), "nur Text", "nur Text"},
      {nullptr, "nur Text", "nur Text"},
      {Json::array(), "", ""},
      {nullptr, "", ""},
  };
  for (const auto& f : faelle) {
    DiktatWegTeile t;
    t.erkenne = [&](const std::vector<float>&, const Anfrage&) { return Antwort{f.text, f.segmente}; };
    DiktatWeg weg(std::move(t));
    EXPECT_EQ(weg({0.f, 0.f}), f.erwartet) << f.segmente.dump() << " " << f.text;
  }
}

TEST(DiktatWeg, OneRequestHoldsTheLockFromActivityToActivityAndGivesItBackOnErrors) {
  std::vector<std::string> p;
  auto sperre = std::make_shared<FalscheSperre>();
  sperre->protokoll = &p;
  bool scheitern = false;
  DiktatWegTeile t;
  t.sperre = sperre;
  t.auf_arbeit = [&] { p.push_back("arbeit"); };
  t.lade = [&] { p.push_back("lade"); };
  t.erkenne = [&](const std::vector<float>& ton, const Anfrage&) {
    p.push_back("erkenne " + std::to_string(ton.size()));
    if (scheitern) throw std::runtime_error("Motor kaputt");
    return Antwort{"ok", nullptr};
  };
  DiktatWeg weg(std::move(t));
  EXPECT_EQ(weg(std::vector<float>(3)), "ok");
  const std::vector<std::string> ablauf{"nimm", "arbeit", "lade", "erkenne 3", "arbeit", "gib"};
  EXPECT_EQ(p, ablauf);
  p.clear();
  scheitern = true;
  EXPECT_THROW(weg(std::vector<float>(3)), std::runtime_error);
  EXPECT_EQ(p, ablauf);
  EXPECT_TRUE(sperre->frei());
  p.clear();
  weg.lade();
  EXPECT_EQ(p, (std::vector<std::string>{"nimm", "arbeit", "lade", "gib"}));
}

TEST(DiktatWeg, AThrowingActivityMarkIsLoggedAndTheRequestGoesOn) {
  DiktatWegTeile t;
  t.auf_arbeit = [] { throw std::runtime_error("Uhr kaputt"); };
  t.erkenne = [](const std::vector<float>&, const Anfrage&) { return Antwort{"weiter", nullptr}; };
  DiktatWeg weg(std::move(t));
  EXPECT_EQ(weg({0.f}), "weiter");
}

TEST(DiktatWeg, LanguageAndPromptAreAskedForEveryRequestAndAnEmptyPromptIsNone) {
  std::string sprache = "de";
  std::optional<std::string> prompt = "";
  std::vector<Anfrage> gesehen;
  DiktatWegTeile t;
  t.sprache = [&] { return sprache; };
  std::vector<std::string> prompt_sprachen;
  t.prompt = [&](const std::string& fuer) {
    prompt_sprachen.push_back(fuer);
    return prompt;
  };
  t.erkenne = [&](const std::vector<float>&, const Anfrage& a) {
    gesehen.push_back(a);
    return Antwort{"x", nullptr};
  };
  DiktatWeg weg(std::move(t));
  weg({0.f});
  sprache = "en";
  prompt = "Quorvel, Kanban";
  weg({0.f});
  ASSERT_EQ(gesehen.size(), 2u);
  EXPECT_EQ(gesehen[0].sprache, "de");
  EXPECT_EQ(gesehen[0].initial_prompt, std::nullopt);
  EXPECT_TRUE(gesehen[0].vad);
  EXPECT_EQ(gesehen[1].sprache, "en");
  EXPECT_EQ(gesehen[1].initial_prompt, "Quorvel, Kanban");
  EXPECT_EQ(prompt_sprachen, (std::vector<std::string>{"de", "en"})) << "the prompt fits the language of its request";

  DiktatWegTeile ohne;
  ohne.erkenne = [&](const std::vector<float>&, const Anfrage& a) {
    gesehen.push_back(a);
    return Antwort{"x", nullptr};
  };
  DiktatWeg nackt(std::move(ohne));
  nackt({0.f});
  EXPECT_EQ(gesehen.back().sprache, "auto");
}

TEST(DiktatWeg, MayGoOnOnlyWhileNoDictationRunsHoldsOrWaits) {
  auto sperre = std::make_shared<FalscheSperre>();
  bool beschaeftigt = false;
  DiktatWegTeile t;
  t.erkenne = [](const std::vector<float>&, const Anfrage&) { return Antwort{}; };
  t.beschaeftigt = [&] { return beschaeftigt; };
  t.sperre = sperre;
  DiktatWeg weg(std::move(t));
  EXPECT_TRUE(weg.darf_weiter());
  beschaeftigt = true;
  EXPECT_FALSE(weg.darf_weiter());
  beschaeftigt = false;
  auto fremd = sperre->versuche();  // a dictation holds the engine
  EXPECT_FALSE(weg.darf_weiter());
  fremd.reset();
  sperre->verweigere = -1;  // a dictation waits with priority
  EXPECT_FALSE(weg.darf_weiter());

  // Without a lock only the busy question counts, and a request never waits.
  int geschlafen = 0;
  DiktatWegTeile frei;
  frei.erkenne = [](const std::vector<float>&, const Anfrage&) { return Antwort{"da", nullptr}; };
  frei.beschaeftigt = [&] { return beschaeftigt; };
  frei.schlafe = [&](double) { ++geschlafen; };
  DiktatWeg ohne(std::move(frei));
  EXPECT_TRUE(ohne.darf_weiter());
  EXPECT_EQ(ohne({0.f}), "da");
  EXPECT_EQ(geschlafen, 0);
  beschaeftigt = true;
  EXPECT_FALSE(ohne.darf_weiter());
}

TEST(DiktatWeg, ARefusedLockIsTriedAgainEveryPollAndTheWaitIsReported) {
  Uhr uhr;
  auto sperre = std::make_shared<FalscheSperre>();
  sperre->verweigere = 4;
  DiktatWegTeile t;
  t.sperre = sperre;
  t.schlafe = uhr.schlafe();
  t.uhr = uhr.lies();
  t.erkenne = [&](const std::vector<float>&, const Anfrage&) {
    uhr.jetzt = uhr.jetzt + 2.0;  // computing is no waiting
    return Antwort{"spaet", nullptr};
  };
  DiktatWeg weg(std::move(t));
  EXPECT_EQ(weg({0.f}), "spaet");
  EXPECT_EQ(sperre->versuche_n, 5);
  EXPECT_NEAR(weg.gewartet_s(), 0.2, 1e-9);
  EXPECT_TRUE(sperre->frei());
}

TEST(DiktatWeg, TheStopTestEndsTheWaitWithinOnePollHoldingNothing) {
  auto sperre = std::make_shared<FalscheSperre>();
  sperre->verweigere = -1;
  int polls = 0;
  bool halt = false;
  bool erkannt = false;
  DiktatWegTeile t;
  t.sperre = sperre;
  t.schlafe = [&](double) {
    if (++polls == 3) halt = true;
  };
  t.erkenne = [&](const std::vector<float>&, const Anfrage&) {
    erkannt = true;
    return Antwort{};
  };
  DiktatWeg weg(std::move(t));
  weg.setze_halt([&] { return halt; });
  EXPECT_THROW(weg({0.f}), Unterbrochen);
  EXPECT_EQ(polls, 3);
  EXPECT_EQ(sperre->versuche_n, 4);
  EXPECT_FALSE(erkannt);
  EXPECT_THROW(weg.lade(), Unterbrochen);
  sperre->verweigere = 0;
  EXPECT_TRUE(sperre->frei());
  // A free lock is taken even when the run stops: the test is for waiting.
  EXPECT_NO_THROW(weg({0.f}));
}

TEST(DiktatWeg, TheControllersDoorAnswersBusyWithATryItGivesBackAtOnce) {
  std::atomic<int> lebend{0};
  bool refuse = false;
  sitzung_steuerung::Nebentuer tuer = [&](double frist) -> std::shared_ptr<void> {
    EXPECT_EQ(frist, 0.0);  // the path polls itself and never waits inside the door
    if (refuse || lebend > 0) return nullptr;
    ++lebend;
    return halter([&] { --lebend; });
  };
  std::vector<std::string> sprachen;
  int aktiv = 0;
  Diktatlage lage;
  lage.sprache = [] { return std::string("fr"); };
  lage.auf_arbeit = [&] { ++aktiv; };
  auto weg = weg_fuer_steuerung(
      [&](const std::vector<float>& ton, const std::string& sprache) {
        EXPECT_EQ(lebend, 1);  // the recognition runs behind the door
        sprachen.push_back(sprache);
        return "erkannt " + std::to_string(ton.size());
      },
      tuer, lage);
  EXPECT_TRUE(weg->darf_weiter());
  EXPECT_EQ(lebend, 0);
  EXPECT_EQ((*weg)(std::vector<float>(7)), "erkannt 7");
  EXPECT_EQ(sprachen, std::vector<std::string>{"fr"});
  EXPECT_EQ(aktiv, 2);
  EXPECT_EQ(lebend, 0);
  refuse = true;
  EXPECT_FALSE(weg->darf_weiter());
}

// Where the controller lends its prompt-taking recognition, the dictionary's
// prompt for the language in force reaches it, behind the door as ever; an
// empty prompt goes as none, and the plain recognition is left unused.
TEST(DiktatWeg, TheControllersPromptReachesItsRecognitionInTheLanguageOfTheMoment) {
  int lebend = 0;
  sitzung_steuerung::Nebentuer tuer = [&](double) -> std::shared_ptr<void> {
    if (lebend > 0) return nullptr;
    ++lebend;
    return halter([&] { --lebend; });
  };
  std::string sprache = "fr";
  std::map<std::string, std::optional<std::string>> prompts{{"fr", "Quorvel, Kanban"}, {"de", ""}, {"en", std::nullopt}};
  struct Ruf {
    std::string sprache;
    std::optional<std::string> prompt;
    int lebend;
  };
  std::vector<Ruf> rufe;
  Diktatlage lage;
  lage.sprache = [&] { return sprache; };
  lage.prompt = [&](const std::string& fuer) { return prompts.at(fuer); };
  lage.erkenne = [&](const std::vector<float>&, const std::string& s, const std::optional<std::string>& p) {
    rufe.push_back({s, p, lebend});
    return std::string("mit Hinweis");
  };
  int schlicht = 0;
  auto weg = weg_fuer_steuerung(
      [&](const std::vector<float>&, const std::string&) {
        ++schlicht;
        return std::string("ohne");
      },
      tuer, lage);
  for (const char* s : {"fr", "de", "en"}) {
    sprache = s;
    EXPECT_EQ((*weg)(std::vector<float>(3)), "mit Hinweis");
  }
  ASSERT_EQ(rufe.size(), 3u);
  EXPECT_EQ(rufe[0].sprache, "fr");
  EXPECT_EQ(rufe[0].prompt, "Quorvel, Kanban");
  EXPECT_EQ(rufe[1].prompt, std::nullopt);
  EXPECT_EQ(rufe[2].prompt, std::nullopt);
  for (const Ruf& r : rufe) EXPECT_EQ(r.lebend, 1) << "behind the door";
  EXPECT_EQ(schlicht, 0);
  EXPECT_EQ(lebend, 0);
}

// The path bound to a recognition run: the run's stop ends a wait for the
// engine, and the wait is not booked as computing time.
struct Sitzung {
  testing::Ordner basis;
  std::filesystem::path ordner = basis.pfad / "sitzung";
  std::filesystem::path datei = ordner / "ton16k.wav";
  Sitzung() {
    std::filesystem::create_directories(ordner);
    testing::wav(datei, 400 * RAHMEN, 1, [](std::int64_t i, int) -> std::int16_t {
      const auto w = i / RAHMEN;
      return (w >= 100 && w < 140) ? 3000 : 0;
    });
  }
};

TEST(DiktatWegImLauf, TheWaitForADictationIsNotComputingTime) {
  Sitzung s;
  Uhr uhr;
  auto sperre = std::make_shared<FalscheSperre>();
  sperre->verweigere = 40;  // a dictation holds the engine for 2 s
  DiktatWegTeile t;
  t.sperre = sperre;
  t.schlafe = uhr.schlafe();
  t.uhr = uhr.lies();
  t.erkenne = [&](const std::vector<float>&, const Anfrage&) {
    uhr.jetzt = uhr.jetzt + 0.5;
    return Antwort{"Satz.", nullptr};
  };
  ErkennungOptionen o;
  binde(o, std::make_shared<DiktatWeg>(std::move(t)));
  o.darf_weiter = {};  // straight to the door: the wait happens inside the request
  o.vor_start = {};
  o.uhr = uhr.lies();
  o.tempo_datei = s.basis.pfad / "tempo.json";
  o.warte_takt_s = 0.001;
  Erkennung e(s.datei, s.ordner, o);
  e.start();
  ASSERT_TRUE(e.warte(60.0));
  ASSERT_EQ(e.zustand(), "fertig");
  const auto abschnitt = _lies_json(e.ordner() / "abschnitt-000000.json");
  ASSERT_TRUE(abschnitt);
  EXPECT_DOUBLE_EQ((*abschnitt)["rechen_s"].get<double>(), 0.5);
}

TEST(DiktatWegImLauf, APauseWhileWaitingForTheEngineStoresNothingAndWeiterComputesIt) {
  Sitzung s;
  auto sperre = std::make_shared<FalscheSperre>();
  sperre->verweigere = -1;
  std::mutex m;
  std::condition_variable cv;
  int polls = 0;
  DiktatWegTeile t;
  t.sperre = sperre;
  t.schlafe = [&](double) {
    std::unique_lock g(m);
    ++polls;
    cv.notify_all();
    cv.wait_for(g, std::chrono::milliseconds(1));
  };
  t.erkenne = [](const std::vector<float>&, const Anfrage&) { return Antwort{"Satz.", nullptr}; };
  ErkennungOptionen o;
  binde(o, std::make_shared<DiktatWeg>(std::move(t)));
  o.darf_weiter = {};
  o.tempo_datei = s.basis.pfad / "tempo.json";
  o.warte_takt_s = 0.001;
  Erkennung e(s.datei, s.ordner, o);
  e.start();
  {
    std::unique_lock g(m);
    ASSERT_TRUE(cv.wait_for(g, std::chrono::seconds(60), [&] { return polls > 0; }));
  }
  e.pause();
  ASSERT_TRUE(e.warte(60.0));
  EXPECT_EQ(e.zustand(), "pause");
  EXPECT_FALSE(std::filesystem::exists(e.ordner() / "abschnitt-000000.json"));
  {
    std::lock_guard g(sperre->m);
    sperre->verweigere = 0;
  }
  e.weiter();
  ASSERT_TRUE(e.warte(60.0));
  EXPECT_EQ(e.zustand(), "fertig");
  EXPECT_EQ(e.ergebnis().size(), 1u);
}

}  // namespace
}  // namespace quorvel::sitzung_erkennung
