#include "watch/fehlerhinweis.h"

#include "core/logging.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace quorvel::fehlerhinweis {
namespace {

class Sammler : public logging::Handler {
 public:
  std::vector<std::string> zeilen;

 protected:
  void emit(const logging::Record& r) override { zeilen.push_back(r.message); }
};

// A fresh run on a virtual clock, the log collected, an observer counting.
class Fehlerhinweis : public ::testing::Test {
 protected:
  void SetUp() override {
    anmelden();
    zuruecksetzen();
    set_uhr([this] { return jetzt; });
    logging::get("fehlerhinweis").add_handler(log);
    logging::get("fehlerhinweis").set_level(logging::Level::Info);
  }
  void TearDown() override {
    logging::get("fehlerhinweis").remove_handler(log);
    anmelden();
    zuruecksetzen();
    set_uhr({});
  }
  void mit_sender(Sender s) {
    anmelden([this] { ++gemeldet; }, std::move(s));
  }

  double jetzt = 0;
  int gemeldet = 0;
  std::shared_ptr<Sammler> log = std::make_shared<Sammler>();
};

TEST_F(Fehlerhinweis, TheBrakesHoldNoticesApartAndFew) {
  jetzt = -5000;  // the first notice is taken whatever the clock reads
  EXPECT_TRUE(zeigen("", "", true, "k:eins"));
  jetzt += 10;
  EXPECT_FALSE(zeigen("", "", true, "k:zwei"));
  jetzt += 10;  // exactly 20 s
  EXPECT_TRUE(zeigen("", "", true, "k:zwei"));
  EXPECT_TRUE(schliessen("k:eins"));
  jetzt += 30;
  EXPECT_FALSE(zeigen("", "", true, "k:eins")) << "once a run, also after closing";
  EXPECT_TRUE(zeigen("", "", true, "k:drei"));
  jetzt += 30;
  EXPECT_TRUE(zeigen("", "", true, "k:vier"));
  jetzt += 30;
  EXPECT_FALSE(zeigen("", "", true, "k:fuenf")) << "three wait already";
  schliessen("k:zwei");
  EXPECT_TRUE(zeigen("", "", true, "k:fuenf"));
  schliessen("k:drei");
  schliessen("k:vier");
  jetzt += 30;
  EXPECT_FALSE(zeigen("", "", true, "k:sechs")) << "five a run, though none waits";
}

TEST_F(Fehlerhinweis, IdentifierTextAndCodeAreCleanedAndBounded) {
  struct Fall {
    std::string code;
    std::optional<std::string> kennung;
    std::string erwartet;  // empty: refused
  };
  const Fall faelle[] = {
      {"A-201", std::nullopt, "hinweis:A-201"},
      {"", std::nullopt, "hinweis:"},
      {"", "  haenger:gui ", "haenger:gui"},
      {"", "mit leerzeichen", ""},
      {"", std::string(101, 'a'), ""},
      {"", std::nullopt, ""},  // "hinweis:" again: a repeat
  };
  for (const auto& f : faelle) {
    zuruecksetzen();
    if (f.erwartet.empty() && !f.kennung) zeigen("", "", true);
    gemeldet = 0;
    anmelden([this] { ++gemeldet; });
    const std::size_t zeilen = log->zeilen.size();
    jetzt += 20;
    EXPECT_EQ(zeigen(f.code, "", true, f.kennung), !f.erwartet.empty()) << f.erwartet;
    if (f.erwartet.empty()) {
      EXPECT_EQ(gemeldet, 0);
      EXPECT_EQ(log->zeilen.size(), zeilen);
      continue;
    }
    ASSERT_TRUE(aktuell());
    EXPECT_EQ(aktuell()->kennung, f.erwartet);
  }
  zuruecksetzen();
  ASSERT_TRUE(zeigen(std::string(20, 'C'), "a\tb\n\nc", true, "k:a", std::string(90, 's')));
  auto h = *aktuell();
  EXPECT_EQ(h.text, "a b c");
  EXPECT_EQ(h.code, std::string(16, 'C'));
  EXPECT_EQ(h.schluessel, std::string(80, 's'));
  EXPECT_EQ(berichtstext(h), "Fehlerhinweis: k:a (" + std::string(16, 'C') + ")");
  EXPECT_FALSE(h.senden) << "no sender registered";
  h.text = "geaendert";
  EXPECT_EQ(aktuell()->text, "a b c");
  zuruecksetzen();
  zeigen("", " \x01 " + std::string(300, 'x') + "\x7f", true, "k:b");
  EXPECT_EQ(aktuell()->text, std::string(240, 'x'));
  zuruecksetzen();
  zeigen("", "", true, "haenger:gui");
  EXPECT_EQ(berichtstext(*aktuell()), "Fehlerhinweis: haenger:gui");
  EXPECT_EQ(log->zeilen.back(), "fehlerhinweis: haenger:gui vorgemerkt");
}

TEST_F(Fehlerhinweis, AReportGoesOnceAndEndsSentOrLater) {
  std::vector<std::string> berichte;
  Fertig offen;
  mit_sender([&](const std::string& b, Fertig f) {
    berichte.push_back(b);
    offen = f;
    return true;
  });
  ASSERT_TRUE(zeigen("A-201", "geheimer Text", true, "kind:whisper:neustart"));
  EXPECT_TRUE(aktuell()->senden);
  EXPECT_TRUE(melden("kind:whisper:neustart"));
  EXPECT_EQ(aktuell()->status, "laeuft");
  EXPECT_FALSE(melden("kind:whisper:neustart"));
  offen(false);
  EXPECT_EQ(aktuell()->status, "spaeter");
  EXPECT_TRUE(melden("kind:whisper:neustart"));
  offen(true);
  offen(true);  // a second completion changes nothing
  EXPECT_EQ(aktuell()->status, "gesendet");
  EXPECT_FALSE(melden("kind:whisper:neustart"));
  EXPECT_EQ(berichte, (std::vector<std::string>(2, "Fehlerhinweis: kind:whisper:neustart (A-201)")));
  EXPECT_TRUE(schliessen("kind:whisper:neustart"));
  EXPECT_FALSE(schliessen("kind:whisper:neustart"));
  EXPECT_FALSE(aktuell());
  EXPECT_EQ(log->zeilen.back(), "fehlerhinweis: kind:whisper:neustart geschlossen");
}

TEST_F(Fehlerhinweis, ARefusingOrFailingSenderLeavesTheNoticeForLater) {
  struct Fall {
    const char* was;
    Sender sender;
    int nicht_gesendet;
  };
  const Fall faelle[] = {
      {"fails", [](const std::string&, Fertig) -> bool { throw std::runtime_error("x"); }, 1},
      {"refuses", [](const std::string&, Fertig) { return false; }, 1},
      {"refuses after completing", [](const std::string&, Fertig f) {
         f(false);
         return false;
       }, 2},
  };
  for (const auto& f : faelle) {
    zuruecksetzen();
    log->zeilen.clear();
    mit_sender(f.sender);
    zeigen("", "", true, "k:x");
    gemeldet = 0;
    EXPECT_FALSE(melden("k:x")) << f.was;
    EXPECT_EQ(aktuell()->status, "spaeter") << f.was;
    EXPECT_EQ(std::count(log->zeilen.begin(), log->zeilen.end(), "fehlerhinweis: k:x nicht gesendet"),
              f.nicht_gesendet)
        << f.was;
    EXPECT_EQ(gemeldet, 1 + f.nicht_gesendet) << f.was;
  }
}

TEST_F(Fehlerhinweis, ClosingWhileUnderWayAndTheShortAnswer) {
  Fertig offen;
  mit_sender([&](const std::string&, Fertig f) {
    offen = f;
    return true;
  });
  zeigen("", "", true, "k:a");
  ASSERT_TRUE(antwort("k:a", true));
  EXPECT_TRUE(schliessen("k:a"));
  EXPECT_EQ(log->zeilen.back(), "fehlerhinweis: k:a verworfen");
  offen(true);
  EXPECT_FALSE(aktuell());
  jetzt += 20;
  zeigen("", "", true, "k:b");
  jetzt += 20;
  zeigen("", "", false, "k:c");
  EXPECT_EQ(aktuell()->kennung, "k:b") << "the oldest first";
  EXPECT_FALSE(antwort("k:b", false));
  EXPECT_FALSE(aktuell()->senden) << "not offered when the caller did not ask";
  EXPECT_FALSE(melden("k:c"));
}

}  // namespace
}  // namespace quorvel::fehlerhinweis
