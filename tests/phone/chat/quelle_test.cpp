#include "phone/chat/quelle.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>

#include "data_folders.h"
#include "log_fang.h"
#include "phone/ablage/ablage.h"
#include "phone/abschrift/abschrift.h"
#include "phone/chat/zugang.h"

namespace quorvel::handy::chat {
namespace {
using nlohmann::ordered_json;
using namespace std::chrono_literals;

TEST(EndungFuer, MimeTypeWinsAndTheNameIsTheFallback) {
  const struct {
    const char* mime;
    const char* name;
    const char* endung;
  } faelle[] = {
      {"audio/ogg; codecs=opus", "x.wav", "ogg"}, {"AUDIO/MPEG", "", "mp3"},
      {"video/quicktime", "a.mp3", "mov"},         {" audio/x-m4a ", "", "m4a"},
      {"application/octet-stream", "Notiz.M4A", "m4a"}, {"", "gruss.oga", "ogg"},
      {"", "gruss.opus", ""},                      {"", "gruss.mpeg", ""},
      {"", "", ""},                                {"audio/x-foo", "a.wav", "wav"},
      {"audio/x-foo", "a.w", ""},                  {"", "a.wav.txt", ""},
      {"", "a.w-v", ""},                           {"", "flac", ""},
  };
  for (const auto& f : faelle) EXPECT_EQ(endung_fuer(f.mime, f.name), f.endung) << f.mime << " " << f.name;
}

TEST(Wartezeit, BacksOffDoublingUpToTheCap) {
  const struct {
    double pause;
    int fehler;
    double warte;
  } faelle[] = {{5, 0, 5},  {5, 1, 10},  {5, 2, 20}, {5, 3, 40}, {5, 4, 80}, {5, 5, 120},
                {5, 9, 120}, {1, 0, 1}, {1, 1, 2},  {1, 5, 32}, {1, 6, 32}};
  for (const auto& f : faelle) EXPECT_DOUBLE_EQ(wartezeit(f.pause, f.fehler), f.warte) << f.pause << "/" << f.fehler;
}

TEST(Kuerze, CutsByCharactersAndEndsInAnEllipsis) {
  const std::string genau(MAX_ANTWORT, 'a');
  EXPECT_EQ(kuerze(genau), genau);
  // 1901 characters of two bytes each: counted as characters, not bytes.
  std::string lang;
  for (std::size_t i = 0; i < MAX_ANTWORT + 1; ++i) lang += "ä";
  const std::string k = kuerze(lang);
  EXPECT_EQ(k.size(), (MAX_ANTWORT - 1) * 2 + 3);
  EXPECT_TRUE(k.ends_with("ä\xE2\x80\xA6"));
  // White space at the cut goes; at the front it stays.
  const std::string mit_luecke = " " + std::string(MAX_ANTWORT - 4, 'b') + "   " + std::string(10, 'c');
  EXPECT_EQ(kuerze(mit_luecke), " " + std::string(MAX_ANTWORT - 4, 'b') + "\xE2\x80\xA6");
}

// A path whose hooks the test scripts; it records every call.
class SkriptQuelle final : public ChatQuelle {
 public:
  using ChatQuelle::ChatQuelle;
  ~SkriptQuelle() override { beenden(); }

  std::function<bool()> bei_koppeln = [] { return false; };
  std::function<std::vector<Nachricht>()> bei_hole = [] { return std::vector<Nachricht>{}; };
  std::function<std::string(const Nachricht&)> bei_lade = [](const Nachricht&) { return std::string("OggS"); };
  std::function<void(const ordered_json&, const std::string&)> bei_antwort = [](const ordered_json&,
                                                                                const std::string&) {};
  std::vector<std::string> gelesene, geladene;
  std::vector<std::pair<ordered_json, std::string>> antworten;
  int koppel_rufe = 0, hol_rufe = 0;

  using ChatQuelle::still;

 protected:
  bool koppeln(const std::string&) override {
    ++koppel_rufe;
    return bei_koppeln();
  }
  std::vector<Nachricht> hole(const std::string&) override {
    ++hol_rufe;
    return bei_hole();
  }
  void gelesen(const Nachricht& n) override { gelesene.push_back(n.kennung); }
  std::string lade_ton(const std::string&, const Nachricht& n) override {
    geladene.push_back(n.kennung);
    return bei_lade(n);
  }
  void antworte(const std::string&, const ordered_json& an, const std::string& text) override {
    bei_antwort(an, text);
    antworten.emplace_back(an, text);
  }
};

Nachricht ton(const std::string& kennung, std::optional<std::int64_t> groesse = 1000, std::string mime = "audio/ogg") {
  Nachricht n;
  n.kennung = kennung;
  n.erstellt_ms = 1700000000000;
  n.antwort_an = {{"m", kennung}};
  n.ton_ref = "ref-" + kennung;
  n.mime = std::move(mime);
  n.groesse = groesse;
  n.dauer_ms = 3000;
  return n;
}

Nachricht text_nachricht(const std::string& kennung, const std::string& text) {
  Nachricht n;
  n.kennung = kennung;
  n.antwort_an = {{"m", kennung}};
  n.text = text;
  return n;
}

class ChatLoop : public testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    logging::get("quorvel.handy").add_handler(fang);
    zugang = std::make_shared<ChatZugang>(work(), "telegram");
    zugang->speichere("123:abc", {{"gekoppelt", true}});
    ablage = std::make_shared<ablage::Ablage>(work());
    q = std::make_unique<SkriptQuelle>(Art{"telegram", "Telegram", 1000.0}, zugang, ablage,
                                       Rueckrufe{[this](const ordered_json& e) { neue.push_back(e); },
                                                 [this] { ++meldungen; }, [this] { return uhr.load(); }});
  }
  void TearDown() override {
    q.reset();
    logging::get("quorvel.handy").remove_handler(fang);
    DataFolderTest::TearDown();
  }
  void fertig(const std::string& id, const ordered_json& felder) { ASSERT_TRUE(ablage->aktualisiere(id, felder)); }
  ordered_json offen() const { return zugang->get("antworten", ordered_json::object()); }

  std::shared_ptr<testing::LogFang> fang = std::make_shared<testing::LogFang>();
  std::shared_ptr<ChatZugang> zugang;
  std::shared_ptr<ablage::Ablage> ablage;
  std::unique_ptr<SkriptQuelle> q;
  std::vector<ordered_json> neue;
  std::atomic<int> meldungen{0};
  std::atomic<double> uhr{1'000'000.0};
};

TEST_F(ChatLoop, AMessageDeliveredTwiceBecomesOneNoteAndIsAnsweredOnceDone) {
  q->bei_hole = [] { return std::vector<Nachricht>{ton("42-7")}; };
  EXPECT_EQ(q->einmal(), 1);
  EXPECT_EQ(q->einmal(), 0);
  ASSERT_EQ(neue.size(), 1u);
  EXPECT_EQ(neue[0]["notiz_id"], "telegram-42-7");
  EXPECT_EQ(q->gelesene, (std::vector<std::string>{"42-7", "42-7"}));
  EXPECT_EQ(q->geladene.size(), 1u);
  const auto e = ablage->finde("telegram-42-7");
  ASSERT_TRUE(e);
  EXPECT_EQ((*e)["status"], ablage::WARTET);
  EXPECT_EQ((*e)["quelle"], "telegram");
  EXPECT_EQ((*e)["geraet_name"], "Telegram");
  // Still waiting for its transcript: the reply stays owed.
  EXPECT_TRUE(q->antworten.empty());
  EXPECT_EQ(offen(), (ordered_json{{"telegram-42-7", {{"m", "42-7"}}}}));

  q->bei_hole = [] { return std::vector<Nachricht>{}; };
  fertig("telegram-42-7", {{"status", "fertig"}, {"text", "  Milch kaufen \n"}});
  q->einmal();
  ASSERT_EQ(q->antworten.size(), 1u);
  EXPECT_EQ(q->antworten[0].first, (ordered_json{{"m", "42-7"}}));
  EXPECT_EQ(q->antworten[0].second, "Milch kaufen");
  EXPECT_TRUE(offen().empty());
  q->einmal();
  EXPECT_EQ(q->antworten.size(), 1u);
}

TEST_F(ChatLoop, RefusedSoundsAndEmptyTextsStoreNothingAndAreMarkedRead) {
  const struct {
    Nachricht n;
    const char* antwort;  // null: no reply at all
    bool geladen;
  } faelle[] = {
      {ton("1", 1000, "image/png"), "Dieses Format kann Quorvel nicht abschreiben.", false},
      {ton("2", MAX_TON + 1), "Die Datei ist zu gross (höchstens 20 MB).", false},
      {text_nachricht("3", " \t\n "), nullptr, false},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.n.kennung);
    q->antworten.clear();
    q->geladene.clear();
    q->bei_hole = [&] { return std::vector<Nachricht>{f.n}; };
    EXPECT_EQ(q->einmal(), 0);
    EXPECT_FALSE(ablage->finde("telegram-" + f.n.kennung));
    EXPECT_EQ(q->gelesene.back(), f.n.kennung);
    EXPECT_EQ(q->geladene.empty(), !f.geladen);
    if (f.antwort) {
      ASSERT_EQ(q->antworten.size(), 1u);
      EXPECT_EQ(q->antworten[0].second, f.antwort);
    } else {
      EXPECT_TRUE(q->antworten.empty());
    }
  }
  EXPECT_TRUE(offen().empty());
  EXPECT_TRUE(neue.empty());
}

TEST_F(ChatLoop, SizeAtTheLimitOrUnknownIsDownloadedAndATextIsAFinishedNote) {
  q->bei_hole = [] {
    return std::vector<Nachricht>{ton("1", MAX_TON), ton("2", std::nullopt), text_nachricht("3", "  Hallo ")};
  };
  EXPECT_EQ(q->einmal(), 3);
  EXPECT_EQ(q->geladene, (std::vector<std::string>{"1", "2"}));
  const auto t = ablage->finde("telegram-3");
  ASSERT_TRUE(t);
  EXPECT_EQ((*t)["status"], ablage::FERTIG);
  EXPECT_EQ((*t)["text"], "Hallo");
  // Only the sounds owe a reply.
  EXPECT_EQ(offen().size(), 2u);
  EXPECT_FALSE(offen().contains("telegram-3"));
}

TEST_F(ChatLoop, ReplyTextsFollowTheNotesOutcome) {
  const struct {
    ordered_json felder;
    const char* antwort;
  } faelle[] = {
      {{{"status", "fertig"}, {"text", ""}}, "(Nichts verstanden.)"},
      {{{"status", "fertig"}, {"text", nullptr}}, "(Nichts verstanden.)"},
      {{{"status", "fehler"}, {"fehler_grund", abschrift::KEINE_SPRACHE}}, "(Nichts verstanden.)"},
      {{{"status", "fehler"}, {"fehler_grund", ""}}, "Quorvel konnte das nicht abschreiben: unbekannt"},
      {{{"status", "fehler"}, {"fehler_grund", "Zeitgrenze erreicht"}},
       "Quorvel konnte das nicht abschreiben: Zeitgrenze erreicht"},
  };
  int i = 0;
  for (const auto& f : faelle) {
    const std::string k = std::to_string(++i);
    SCOPED_TRACE(k);
    q->antworten.clear();
    q->bei_hole = [&] { return std::vector<Nachricht>{ton(k)}; };
    q->einmal();
    q->bei_hole = [] { return std::vector<Nachricht>{}; };
    fertig("telegram-" + k, f.felder);
    q->einmal();
    ASSERT_EQ(q->antworten.size(), 1u);
    EXPECT_EQ(q->antworten[0].second, f.antwort);
  }
}

TEST_F(ChatLoop, AnOwedReplyOfADeletedNoteIsDroppedSilently) {
  q->bei_hole = [] { return std::vector<Nachricht>{ton("1")}; };
  q->einmal();
  ASSERT_TRUE(ablage->loesche("telegram-1"));
  q->bei_hole = [] { return std::vector<Nachricht>{}; };
  q->einmal();
  EXPECT_TRUE(q->antworten.empty());
  EXPECT_TRUE(offen().empty());
}

TEST_F(ChatLoop, ANetworkFailureWhileReplyingKeepsEveryReplyOwedInOrder) {
  q->bei_hole = [] { return std::vector<Nachricht>{ton("1"), ton("2")}; };
  q->einmal();
  q->bei_hole = [] { return std::vector<Nachricht>{}; };
  fertig("telegram-1", {{"status", "fertig"}, {"text", "eins"}});
  fertig("telegram-2", {{"status", "fertig"}, {"text", "zwei"}});
  zugang->setze({{"fehler", "netz"}});
  q->bei_antwort = [](const ordered_json&, const std::string&) { throw briefkasten::NetzFehler("Netz: verbindung"); };
  EXPECT_EQ(q->einmal(), 0);
  EXPECT_TRUE(q->antworten.empty());
  std::vector<std::string> ids;
  const ordered_json owed = offen();
  for (const auto& [id, an] : owed.items()) ids.push_back(id);
  EXPECT_EQ(ids, (std::vector<std::string>{"telegram-1", "telegram-2"}));
  // The pass itself counts as good.
  EXPECT_TRUE(zugang->get("fehler").is_null());

  q->bei_antwort = [](const ordered_json&, const std::string&) {};
  q->einmal();
  ASSERT_EQ(q->antworten.size(), 2u);
  EXPECT_EQ(q->antworten[0].second, "eins");
  EXPECT_EQ(q->antworten[1].second, "zwei");
}

TEST_F(ChatLoop, AReplyTheServiceRefusesForGoodIsSetAsideAndTheOthersGoOn) {
  q->bei_hole = [] { return std::vector<Nachricht>{ton("1"), ton("2")}; };
  q->einmal();
  q->bei_hole = [] { return std::vector<Nachricht>{}; };
  fertig("telegram-1", {{"status", "fertig"}, {"text", "eins"}});
  fertig("telegram-2", {{"status", "fertig"}, {"text", "zwei"}});
  q->bei_antwort = [](const ordered_json& an, const std::string&) {
    if (an["m"] == "1") throw ChatFehler("Telegram sendMessage: 400 400", 400);
  };
  q->einmal();
  ASSERT_EQ(q->antworten.size(), 1u);
  EXPECT_EQ(q->antworten[0].second, "zwei");
  EXPECT_TRUE(offen().empty());
  EXPECT_EQ(zugang->get("unzustellbar"),
            (ordered_json{{"telegram-1", {{"an", {{"m", "1"}}}, {"status", 400}}}}));
  // A rate limit is no refusal for good: that reply waits for the next pass.
  q->bei_hole = [] { return std::vector<Nachricht>{ton("3")}; };
  q->einmal();
  fertig("telegram-3", {{"status", "fertig"}, {"text", "drei"}});
  q->bei_antwort = [](const ordered_json&, const std::string&) { throw ChatFehler("Telegram: 429", 429); };
  q->bei_hole = [] { return std::vector<Nachricht>{}; };
  q->einmal();
  EXPECT_TRUE(offen().contains("telegram-3"));
}

TEST_F(ChatLoop, ThreeNetworkFailuresInARowShowAndTheNextGoodPassClears) {
  q->bei_hole = []() -> std::vector<Nachricht> { throw briefkasten::NetzFehler("Netz: zeitlimit"); };
  for (int i = 0; i < 2; ++i) EXPECT_THROW(q->einmal(), briefkasten::NetzFehler);
  EXPECT_TRUE(zugang->get("fehler").is_null());
  EXPECT_EQ(meldungen, 0);
  for (int i = 0; i < 2; ++i) EXPECT_THROW(q->einmal(), briefkasten::NetzFehler);
  EXPECT_EQ(zugang->get("fehler"), "netz");
  EXPECT_EQ(meldungen, 1);
  q->bei_hole = [] { return std::vector<Nachricht>{}; };
  q->einmal();
  EXPECT_TRUE(zugang->get("fehler").is_null());
  EXPECT_EQ(meldungen, 2);
  const auto zeilen = fang->zeilen();
  EXPECT_NE(std::find(zeilen.begin(), zeilen.end(), "Chat telegram: Netz: zeitlimit"), zeilen.end());
}

TEST_F(ChatLoop, ARejectedKeyRestsThePathUntilSetUpAgain) {
  q->bei_hole = []() -> std::vector<Nachricht> { throw SchluesselUngueltig("Telegram getUpdates: 401"); };
  EXPECT_EQ(q->einmal(), 0);
  EXPECT_EQ(zugang->get("abgelaufen"), true);
  EXPECT_EQ(meldungen, 1);
  q->einmal();
  EXPECT_EQ(q->hol_rufe, 1);
  EXPECT_EQ(q->koppel_rufe, 0);
}

TEST_F(ChatLoop, APassThatBeganUnderAnOldKeyWritesNothingIntoTheNewState) {
  q->bei_hole = [&]() -> std::vector<Nachricht> {
    // The user sets up a new key while the old pass waits on the service,
    // whose answer then rejects the old key.
    zugang->speichere("456:neu", {{"warte_ab", 5.0}});
    throw SchluesselUngueltig("Telegram getUpdates: 401");
  };
  q->einmal();
  EXPECT_TRUE(zugang->get("abgelaufen").is_null());
  EXPECT_EQ(zugang->get("warte_ab"), 5.0);
}

TEST_F(ChatLoop, TakingOverStopsWhenTheStateChangesMidway) {
  q->bei_hole = [] { return std::vector<Nachricht>{ton("1"), ton("2")}; };
  q->bei_lade = [&](const Nachricht&) {
    zugang->trenne();
    return std::string("OggS");
  };
  q->einmal();
  EXPECT_TRUE(ablage->finde("telegram-1"));
  EXPECT_FALSE(ablage->finde("telegram-2"));
  // Nothing of the old pass lands in the emptied state.
  EXPECT_TRUE(zugang->get("antworten").is_null());
}

TEST_F(ChatLoop, PairingIsTriedForTheWaitTimeAndNoLonger) {
  zugang->setze({{"gekoppelt", false}});
  q->einmal();
  EXPECT_EQ(zugang->get("warte_ab"), 1'000'000.0);
  EXPECT_EQ(q->koppel_rufe, 1);
  EXPECT_EQ(meldungen, 0);
  uhr = 1'000'000.0 + KOPPEL_ZEIT;
  q->einmal();
  EXPECT_EQ(q->koppel_rufe, 2);
  uhr = 1'000'000.0 + KOPPEL_ZEIT + 0.5;
  EXPECT_TRUE(q->wartezeit_um());
  q->einmal();
  EXPECT_EQ(q->koppel_rufe, 2);
  // A later start of the Discord intent wait counts.
  zugang->setze({{"intent_ab", uhr.load()}});
  EXPECT_FALSE(q->wartezeit_um());

  q->bei_koppeln = [&] {
    zugang->setze({{"gekoppelt", true}});
    return true;
  };
  q->bei_hole = [] { return std::vector<Nachricht>{text_nachricht("9", "gleich")}; };
  EXPECT_EQ(q->einmal(), 1);
  EXPECT_EQ(meldungen, 1);
}

TEST_F(ChatLoop, AnErrorOfTheChangeCallbackIsLoggedAndThePassGoesOn) {
  auto q2 = std::make_unique<SkriptQuelle>(Art{"telegram", "Telegram", 1000.0}, zugang, ablage,
                                           Rueckrufe{{}, [] { throw std::runtime_error("kaputt"); }, {}});
  zugang->setze({{"fehler", "netz"}});
  EXPECT_EQ(q2->einmal(), 0);
  EXPECT_TRUE(zugang->get("fehler").is_null());
  const auto zeilen = fang->zeilen();
  EXPECT_NE(std::find(zeilen.begin(), zeilen.end(), "Chat telegram: bei_aenderung"), zeilen.end());
}

// The thread: passes are counted through the fetch hook, which a test can
// hold on a latch.
class ChatLoopFaden : public ChatLoop {
 protected:
  void SetUp() override {
    ChatLoop::SetUp();
    q->bei_hole = [this] {
      std::unique_lock l(m);
      ++durchgaenge;
      cv.notify_all();
      cv.wait(l, [&] { return !halten; });
      return std::vector<Nachricht>{};
    };
  }
  void TearDown() override {
    {
      std::lock_guard l(m);
      halten = false;
    }
    cv.notify_all();
    ChatLoop::TearDown();
  }
  bool warte_auf(int n) {
    std::unique_lock l(m);
    return cv.wait_for(l, 30s, [&] { return durchgaenge >= n; });
  }
  void lass_los() {
    {
      std::lock_guard l(m);
      halten = false;
    }
    cv.notify_all();
  }
  std::mutex m;
  std::condition_variable cv;
  int durchgaenge = 0;
  bool halten = false;
};

TEST_F(ChatLoopFaden, StartTwiceRunsOneThreadAndAWakeGivesAPassAtOnce) {
  q->start();
  q->start();
  ASSERT_TRUE(warte_auf(1));
  EXPECT_TRUE(q->laeuft());
  // The pause is long: only the wake brings the next pass.
  q->anstossen();
  ASSERT_TRUE(warte_auf(2));
  {
    std::lock_guard l(m);
    EXPECT_EQ(durchgaenge, 2);
  }
  q->stop(5.0);
  EXPECT_FALSE(q->laeuft());
}

TEST_F(ChatLoopFaden, AFreshThreadWaitsForTheLastPassOfTheOldOne) {
  {
    std::lock_guard l(m);
    halten = true;
  }
  q->start();
  ASSERT_TRUE(warte_auf(1));
  // The old thread hangs inside its pass; stop(0) does not wait for it.
  q->stop(0);
  EXPECT_FALSE(q->laeuft());
  q->start();
  EXPECT_TRUE(q->laeuft());
  {
    // The new thread's pass cannot begin while the old one holds the pass.
    std::unique_lock l(m);
    EXPECT_FALSE(cv.wait_for(l, 200ms, [&] { return durchgaenge >= 2; }));
  }
  lass_los();
  ASSERT_TRUE(warte_auf(2));
}

}  // namespace
}  // namespace quorvel::handy::chat
