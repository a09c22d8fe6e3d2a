#include "update/richtlinie_auswertung.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "config_folder.h"
#include "fake_aktualisierer.h"
#include "update/update_richtlinie.h"

namespace quorvel::richtlinie_auswertung {
namespace {

namespace ur = update_richtlinie;

using FakeUpdater = testing::AufzeichnenderUpdater;

constexpr double JETZT = 1'800'000'000.0;

// A rule set that answers from the payload itself: the payload's "lage"
// is the state, its "update" the block; the memory counts what was asked.
class Richtlinie : public testing::ConfigFolderTest {
 protected:
  void SetUp() override {
    ConfigFolderTest::SetUp();
    cfg = std::make_unique<config::Config>(Json::object());
    updater = std::make_shared<FakeUpdater>();
    ur::Regeln r;
    r.aus_payload = [](const Json& pay) -> std::optional<Json> {
      if (!pay.is_object() || !pay.contains("update")) return std::nullopt;
      return pay["update"];
    };
    r.lage = [this](const Json& pay, const ur::Eingaben& e) {
      std::lock_guard l(m);
      eingaben.push_back(e);
      if (pay.is_object() && pay.contains("wirft")) throw std::runtime_error("kaputte Richtlinie");
      Json lage = ur::ohne_richtlinie();
      if (pay.is_object() && pay.contains("lage")) lage.update(pay["lage"]);
      return lage;
    };
    r.merk_kenntnis = [](const Json& merk, const Json& block, std::optional<double>) {
      Json neu = merk;
      const std::string id = block.value("id", "");
      if (!neu.contains(id)) neu[id] = {{"kenntnis", 1}};
      return neu;
    };
    r.aufschieben = [this](const Json& merk, const Json& block, std::optional<double>) {
      Json neu = merk;
      Json& eintrag = neu[block.value("id", "")];
      if (!eintrag.is_object()) eintrag = Json::object();
      eintrag["aufschub"] = eintrag.value("aufschub", 0) + 1;
      return std::pair{neu, aufschub_erlaubt};
    };
    r.vorwarnung_gezeigt = [](const Json& merk, const Json& block, int tage) {
      Json neu = merk;
      neu[block.value("id", "")]["gesehen"] = tage;
      return neu;
    };
    ur::set_regeln(std::move(r));
  }
  void TearDown() override {
    auswertung.reset();
    ur::set_regeln({});
    ConfigFolderTest::TearDown();
  }

  Auswertung& neu(Umfeld extra = {}) {
    extra.config = cfg.get();
    if (!extra.updater) extra.updater = [this] { return updater; };
    extra.jetzt = [this] { return jetzt.load(); };
    extra.set_update_policy = [this](const Json& form) {
      std::lock_guard l(m);
      formen.push_back(form);
    };
    extra.bericht_senden = [this](const Bericht& b) {
      std::lock_guard l(m);
      berichte.push_back(b);
      return true;
    };
    extra.interner_fehler = [this](std::string_view bereich, std::exception_ptr) {
      std::lock_guard l(m);
      interne.emplace_back(bereich);
    };
    if (!extra.cached_payload) {
      extra.cached_payload = [this]() -> std::optional<Json> {
        std::lock_guard l(m);
        return notiz;
      };
    }
    extra.fehlversuche = [this](const std::string& v) { return v == fehlgeschlagen ? 2 : 0; };
    extra.installiert = "1.0.68";
    auswertung = std::make_unique<Auswertung>(std::move(extra));
    return *auswertung;
  }
  // Waits for the worker's evaluation count to reach `n`.
  void warte_auf_formen(std::size_t n) {
    for (int i = 0; i < 20000; ++i) {
      {
        std::lock_guard l(m);
        if (formen.size() >= n) return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    FAIL() << "no evaluation";
  }

  std::vector<Bericht> berichte_mit(const std::string& ergebnis) {
    std::lock_guard l(m);
    std::vector<Bericht> treffer;
    for (const auto& b : berichte) {
      if (b.ergebnis == ergebnis) treffer.push_back(b);
    }
    return treffer;
  }

  static Json aktiv(const std::string& id, Json lage) {
    lage["id"] = id;
    return Json{{"update", {{"id", id}, {"status", "aktiv"}, {"ziel", lage.value("ziel", "")}}}, {"lage", lage}};
  }

  std::unique_ptr<config::Config> cfg;
  std::shared_ptr<FakeUpdater> updater;
  std::unique_ptr<Auswertung> auswertung;
  std::mutex m;
  std::vector<ur::Eingaben> eingaben;
  std::vector<Json> formen;
  std::vector<Bericht> berichte;
  std::vector<std::string> interne;
  std::optional<Json> notiz;
  std::string fehlgeschlagen;
  bool aufschub_erlaubt = true;
  std::atomic<double> jetzt{JETZT};
};

TEST_F(Richtlinie, NoPayloadMeansNoPolicyAndLiftsTheStop) {
  auto& a = neu();
  Json lage = a.auswerten();
  EXPECT_EQ(lage["art"], "keine");
  EXPECT_EQ(a.lage(), lage);
  EXPECT_EQ(cfg->get(ur::MERK_SCHLUESSEL), nullptr) << "nothing written to the memory";
  EXPECT_EQ(updater->gestoppt, std::vector<std::string>{""});
  ASSERT_EQ(formen.size(), 1u);
  EXPECT_FALSE(formen[0].contains("ziel_sha256")) << "the interface never sees the checksum";
  EXPECT_TRUE(berichte.empty());
  EXPECT_EQ(updater->downloads, 0);
}

TEST_F(Richtlinie, AnActivePolicyIsRecordedAnnouncedSignedAndLoaded) {
  auto& a = neu();
  updater->angeboten = "1.1.0";
  Json pay = aktiv("r1", {{"art", "empfohlen"}, {"ziel", "1.1.0"}, {"ziel_sha256", "ab"}, {"laden", true}});
  a.auswerten(pay, JETZT);
  EXPECT_EQ(cfg->get(ur::MERK_SCHLUESSEL), (Json{{"r1", {{"kenntnis", 1}}}}));
  EXPECT_EQ(updater->hashes, (std::vector<std::pair<std::string, std::string>>{{"1.1.0", "ab"}}));
  ASSERT_EQ(berichte.size(), 1u);
  EXPECT_EQ(berichte[0].ergebnis, "angekuendigt");
  EXPECT_EQ(berichte[0].code, "empfohlen");
  EXPECT_EQ(berichte[0].richtlinie, "r1");
  EXPECT_EQ(berichte[0].von, "1.0.68");
  EXPECT_TRUE(berichte[0].einmalig);
  EXPECT_EQ(updater->downloads, 1);
  EXPECT_EQ(eingaben.back().jetzt, JETZT);
  EXPECT_EQ(eingaben.back().merk, cfg->get(ur::MERK_SCHLUESSEL));

  updater->angeboten = "1.2.0";
  a.auswerten(pay);
  EXPECT_EQ(updater->downloads, 1) << "the feed offers another version than the policy's target";
}

TEST_F(Richtlinie, APausedPolicyRecordsNothingAndStopsItsTarget) {
  auto& a = neu();
  Json pay = {{"update", {{"id", "r2"}, {"status", "pausiert"}, {"ziel", "1.1.0"}}},
              {"lage", {{"art", "pflicht"}, {"id", "r2"}, {"ziel", "1.1.0"}, {"unterdrueckt", true}}}};
  a.auswerten(pay);
  EXPECT_EQ(cfg->get(ur::MERK_SCHLUESSEL), nullptr);
  EXPECT_TRUE(berichte.empty());
  EXPECT_EQ(updater->gestoppt, std::vector<std::string>{"1.1.0"});
}

TEST_F(Richtlinie, AFailingComputationBecomesTheStateWithoutPolicy) {
  auto& a = neu();
  Json lage = a.auswerten(Json{{"wirft", true}, {"lage", {{"art", "pflicht"}, {"sperren", true}}}});
  EXPECT_EQ(lage["art"], "keine");
  EXPECT_EQ(interne, std::vector<std::string>{"update_richtlinie"});
  EXPECT_EQ(eingaben.back().installiert, "0.0.0");
  EXPECT_EQ(a.lage()["art"], "keine");
  EXPECT_EQ(updater->gestoppt, std::vector<std::string>{""});
  EXPECT_EQ(formen.size(), 1u);
}

TEST_F(Richtlinie, UpdateModeAndSkippedVersionRepair) {
  const std::pair<Json, const char*> modi[] = {
      {nullptr, "ask"}, {"auto", "auto"}, {"manual", "manual"}, {"Auto", "ask"}, {" auto", "ask"}, {"", "ask"}, {3, "ask"}};
  auto& a = neu();
  for (const auto& [wert, modus] : modi) {
    cfg->set("update_mode", wert);
    EXPECT_EQ(a.update_mode(), modus) << wert.dump();
  }
  std::vector<std::string> zeilen;
  Umfeld u;
  u.ausgabe = [&](const std::string& z) { zeilen.push_back(z); };
  auto& b = neu(u);
  const std::pair<const char*, const char*> faelle[] = {{" NEU ", ""}, {"1.2.3", "1.2.3"}, {"?", ""}, {"", ""}};
  for (const auto& [vorher, nachher] : faelle) {
    cfg->set("update_skipped", vorher);
    b.repariere_uebersprungene_version();
    EXPECT_EQ(cfg->get("update_skipped"), nachher) << vorher;
  }
  EXPECT_EQ(zeilen, (std::vector<std::string>{
                        "[update] uebersprungene Version 'neu' war keine echte Versionsnummer, wird verworfen",
                        "[update] uebersprungene Version '?' war keine echte Versionsnummer, wird verworfen"}));
}

TEST_F(Richtlinie, FeedFreshness) {
  auto& a = neu();
  cfg->set("update_last_lage", "verfuegbar");
  struct Fall {
    double alter;
    std::int64_t laden_fehler;  // relative to the check, 0: none
    bool erreichbar;
  };
  const Fall faelle[] = {{5399, 0, true}, {5400, 0, false}, {0, 0, true}, {-1, 0, false},
                         {10, 1, false},  {10, -1, true},   {10, 0, true}};
  const auto geprueft = static_cast<std::int64_t>(JETZT) - 6000;
  for (const auto& f : faelle) {
    cfg->set("update_last_check", geprueft);
    jetzt = static_cast<double>(geprueft) + f.alter + 0.5;
    updater->fehlerzeit = f.laden_fehler ? geprueft + f.laden_fehler - 1 : 0;
    EXPECT_EQ(a.feed_erreichbar(), f.erreichbar) << f.alter << " / " << f.laden_fehler;
  }
  cfg->set("update_last_lage", "aktuell");
  jetzt = static_cast<double>(geprueft) + 10;
  EXPECT_FALSE(a.feed_erreichbar());
}

TEST_F(Richtlinie, UpdatePossibleNeedsARealVersionAtTheMinimum) {
  auto& a = neu();
  cfg->set("update_last_lage", "verfuegbar");
  cfg->set("update_last_check", static_cast<std::int64_t>(JETZT) - 10);
  updater->paket = true;
  struct Fall {
    const char* angeboten;
    Json block;
    std::pair<bool, bool> ergebnis;
  };
  const Fall faelle[] = {
      {"1.2.0", {{"ziel", "1.2.0"}}, {true, true}},
      {"neu", {{"ziel", "1.2.0"}}, {false, false}},
      {"", {{"ziel", "1.2.0"}}, {false, false}},
      {"1.1.9", {{"ziel", "1.2.0"}, {"mindest", ""}}, {false, false}},
      {"1.1.9", {{"ziel", "1.2.0"}, {"mindest", "1.1.0"}}, {true, true}},
      {"1.0.9", {{"ziel", "1.2.0"}, {"mindest", "1.1.0"}}, {false, false}},
  };
  for (const auto& f : faelle) {
    updater->angeboten = f.angeboten;
    EXPECT_EQ(a.update_moeglich(f.block), f.ergebnis) << f.angeboten << f.block.dump();
  }
  EXPECT_EQ(a.update_moeglich(std::nullopt), (std::pair{false, false}));
  updater->angeboten = "1.2.0";
  updater->paket_wirft = true;
  EXPECT_EQ(a.update_moeglich(Json{{"ziel", "1.2.0"}}), (std::pair{false, true}));
}

TEST_F(Richtlinie, DeviceAndAccountGroup) {
  int abdrucke = 0;
  std::optional<Konto> konto;
  Umfeld u;
  u.fingerprint = [&]() -> std::string {
    if (++abdrucke > 2) throw std::runtime_error("kein Abdruck");
    return "abc";
  };
  u.konto = [&] { return konto; };
  auto& a = neu(u);
  EXPECT_EQ(a.geraet(Json{{"zielgruppe", {{"prozent", 100}}}}), "");
  EXPECT_EQ(a.geraet(Json::object()), "");
  EXPECT_EQ(a.geraet(std::nullopt), "");
  EXPECT_EQ(abdrucke, 0) << "no fingerprint for a full roll-out";
  EXPECT_EQ(a.geraet(Json{{"zielgruppe", {{"prozent", 40}}}}), "abc");
  EXPECT_EQ(a.geraet(Json{{"zielgruppe", {{"prozent", 40}}}}), "abc");
  EXPECT_EQ(a.geraet(Json{{"zielgruppe", {{"prozent", 40}}}}), "");
  EXPECT_EQ(a.plan(), "");
  konto = Konto{true, true};
  EXPECT_EQ(a.plan(), "gast");
  konto = Konto{true, false};
  EXPECT_EQ(a.plan(), "konto");
  konto = Konto{false, false};
  EXPECT_EQ(a.plan(), "");
}

TEST_F(Richtlinie, StateForAVersionAndTheEscape) {
  auto& a = neu();
  EXPECT_EQ(a.lage_fuer("1.1.0"), (Json{{"art", "keine"}}));
  a.auswerten(aktiv("r1", {{"art", "pflicht"}, {"ziel", "1.1.0"}, {"sperren", true}, {"still_einspielen", true}}));
  EXPECT_EQ(a.lage_fuer("")["ziel"], "1.1.0");
  EXPECT_EQ(a.lage_fuer("1.1.0")["ziel"], "1.1.0");
  EXPECT_EQ(a.lage_fuer("1.2.0"), (Json{{"art", "keine"}}));
  EXPECT_TRUE(a.lage()["sperren"]);

  updater->angeboten = "1.1.1";
  a.set_escaped("1.1.1");  // the version the display showed, not the target
  Json lage = a.auswerten(aktiv("r1", {{"art", "pflicht"}, {"ziel", "1.1.0"}, {"sperren", true}}));
  EXPECT_FALSE(lage["sperren"]);
  EXPECT_TRUE(lage["ausweg"]);

  a.set_escaped("");
  fehlgeschlagen = "1.1.1";
  lage = a.auswerten(aktiv("r1", {{"art", "pflicht"}, {"ziel", "1.1.0"}, {"sperren", true}, {"still_einspielen", true}}));
  EXPECT_FALSE(lage["sperren"]);
  EXPECT_FALSE(lage["still_einspielen"]);

  fehlgeschlagen.clear();
  EXPECT_TRUE(a.auswerten(aktiv("r1", {{"art", "pflicht"}, {"ziel", "1.1.0"}, {"sperren", true}}))["sperren"]);
  Json ohne = ur::ohne_richtlinie();
  EXPECT_FALSE(a.ausweg_gilt(ohne));
}

TEST_F(Richtlinie, ReportsCarryThePolicyId) {
  auto& a = neu();
  a.update_bericht("geladen", "1.1.0");
  a.auswerten(aktiv("r7", {{"art", "optional"}, {"ziel", "1.1.0"}}));
  a.update_bericht("geladen", "1.1.0", "", "eigen");
  a.update_bericht("fehlgeschlagen", "1.1.0", "X-1");
  ASSERT_EQ(berichte.size(), 4u);
  EXPECT_EQ(berichte[0].richtlinie, "");
  EXPECT_EQ(berichte[2].richtlinie, "eigen");
  EXPECT_EQ(berichte[3].richtlinie, "r7");
  EXPECT_EQ(berichte[3].code, "X-1");
}

TEST_F(Richtlinie, QuietInstall) {
  auto& a = neu();
  updater->angeboten = "1.1.0";
  cfg->set("update_mode", "auto");
  EXPECT_TRUE(a.update_still_erlaubt()) << "no policy: the mode decides";
  cfg->set("update_mode", "ask");
  EXPECT_FALSE(a.update_still_erlaubt());

  a.auswerten(aktiv("r1", {{"art", "automatisch"}, {"ziel", "1.1.0"}, {"still_einspielen", false}}));
  cfg->set("update_mode", "auto");
  EXPECT_FALSE(a.update_still_erlaubt()) << "the policy decides, also against the mode";
  a.auswerten(aktiv("r1", {{"art", "automatisch"}, {"ziel", "1.1.0"}, {"still_einspielen", true}}));
  cfg->set("update_mode", "manual");
  EXPECT_TRUE(a.update_still_erlaubt());
  a.auswerten(aktiv("r1", {{"art", "automatisch"}, {"ziel", "1.1.0"}, {"still_einspielen", true}, {"unterdrueckt", true}}));
  EXPECT_FALSE(a.update_still_erlaubt());

  a.auswerten(aktiv("r1", {{"art", "automatisch"}, {"ziel", "1.2.0"}, {"still_einspielen", false}}));
  cfg->set("update_mode", "auto");
  EXPECT_TRUE(a.update_still_erlaubt()) << "a state about another version leaves it to the mode";
  fehlgeschlagen = "1.1.0";
  EXPECT_FALSE(a.update_still_erlaubt()) << "two failed installs: never quietly again";
}

TEST_F(Richtlinie, PreWarningSeen) {
  auto& a = neu();
  notiz = aktiv("r3", {{"art", "pflicht"}, {"ziel", "1.1.0"}, {"vorwarnung", 3}});
  a.auswerten(*notiz);
  berichte.clear();
  for (const Json& falsch : {Json("x"), Json(0), Json(-3), Json(7), Json(nullptr)}) {
    a.vorwarnung_gesehen(falsch);
  }
  notiz = aktiv("anders", {{"art", "pflicht"}, {"ziel", "1.1.0"}, {"vorwarnung", 3}});
  a.vorwarnung_gesehen(3);
  EXPECT_TRUE(berichte.empty());
  EXPECT_FALSE(cfg->get(ur::MERK_SCHLUESSEL)["r3"].contains("gesehen"));

  notiz = aktiv("r3", {{"art", "pflicht"}, {"ziel", "1.1.0"}, {"vorwarnung", 3}});
  const std::size_t vorher = formen.size();
  a.vorwarnung_gesehen("3");
  EXPECT_EQ(cfg->get(ur::MERK_SCHLUESSEL)["r3"]["gesehen"], 3);
  ASSERT_EQ(berichte.size(), 1u);
  EXPECT_EQ(berichte[0].ergebnis, "vorwarnung");
  EXPECT_EQ(berichte[0].code, "3");
  EXPECT_FALSE(berichte[0].einmalig);
  warte_auf_formen(vorher + 1);
}

TEST_F(Richtlinie, PostponeStoresTheMemoryAndReportsOnlyWhenAllowed) {
  auto& a = neu();
  a.spaeter();  // no cached notice: nothing happens
  EXPECT_EQ(cfg->get(ur::MERK_SCHLUESSEL), nullptr);

  notiz = aktiv("r4", {{"art", "automatisch"}, {"ziel", "1.1.0"}});
  a.spaeter();
  EXPECT_EQ(cfg->get(ur::MERK_SCHLUESSEL)["r4"]["aufschub"], 1);
  auto aufgeschoben = berichte_mit("aufgeschoben");
  ASSERT_EQ(aufgeschoben.size(), 1u);
  EXPECT_EQ(aufgeschoben[0].nach, "1.1.0");
  EXPECT_EQ(aufgeschoben[0].richtlinie, "r4");
  warte_auf_formen(1);

  aufschub_erlaubt = false;
  a.spaeter();
  EXPECT_EQ(cfg->get(ur::MERK_SCHLUESSEL)["r4"]["aufschub"], 2) << "stored also when refused";
  EXPECT_EQ(berichte_mit("aufgeschoben").size(), 1u);
  warte_auf_formen(2);
  a.beenden();

  testing::platte_voll();
  aufschub_erlaubt = true;
  const std::size_t formen_vorher = formen.size();
  EXPECT_THROW(a.spaeter(), std::system_error);
  EXPECT_EQ(berichte_mit("aufgeschoben").size(), 1u) << "no report after a failed save";
  EXPECT_EQ(formen.size(), formen_vorher);
}

// The scenario the serialisation exists for: an evaluation that read the
// memory before a postponement must not write its older copy back after it.
TEST_F(Richtlinie, AnOverlappingEvaluationNeverUndoesAPostponement) {
  std::mutex tor_m;
  std::condition_variable tor;
  bool in_kenntnis = false, weiter = false;
  ur::Regeln r = ur::regeln();
  auto kenntnis = r.merk_kenntnis;
  r.merk_kenntnis = [&, kenntnis](const Json& merk, const Json& block, std::optional<double> t) {
    std::unique_lock l(tor_m);
    in_kenntnis = true;
    tor.notify_all();
    tor.wait(l, [&] { return weiter; });
    return kenntnis(merk, block, t);
  };
  ur::set_regeln(r);
  bool aufschub_liest = false;
  Umfeld u;
  u.cached_payload = [&]() -> std::optional<Json> {
    std::lock_guard l(tor_m);
    aufschub_liest = true;
    tor.notify_all();
    return notiz;
  };
  auto& a = neu(u);
  notiz = aktiv("r5", {{"art", "automatisch"}, {"ziel", "1.1.0"}});
  std::jthread pruefung([&] { a.auswerten(*notiz); });
  {
    std::unique_lock l(tor_m);
    tor.wait(l, [&] { return in_kenntnis; });
  }
  std::jthread aufschub([&] { a.spaeter(); });
  {
    std::unique_lock l(tor_m);
    tor.wait(l, [&] { return aufschub_liest; });
    weiter = true;
  }
  tor.notify_all();
  pruefung.join();
  aufschub.join();
  a.beenden();
  Json merk = cfg->get(ur::MERK_SCHLUESSEL);
  EXPECT_EQ(merk["r5"]["aufschub"], 1) << merk.dump();
  EXPECT_EQ(merk["r5"]["kenntnis"], 1) << merk.dump();
}

TEST(RichtlinienModul, VersionFormsEscapeAndInterfaceForm) {
  const std::pair<const char*, std::tuple<int, int, int>> fassungen[] = {
      {"1.2.3", {1, 2, 3}}, {"123.4567.8901", {123, 4567, 8901}}, {"1234.1.1", {0, 0, 0}},
      {"1.2", {0, 0, 0}},   {"1.2.3.4", {0, 0, 0}},                {"v1.2.3", {0, 0, 0}},
      {"", {0, 0, 0}},      {"1..3", {0, 0, 0}},                   {" 1.2.3 ", {1, 2, 3}},
  };
  for (const auto& [text, teile] : fassungen) EXPECT_EQ(ur::fassung(text), teile) << text;

  Json ohne = ur::ohne_richtlinie();
  EXPECT_EQ(ur::ausweg(ohne), ohne);
  Json pflicht = ohne;
  pflicht.update(Json{{"art", "pflicht"}, {"sperren", true}, {"still_einspielen", true}, {"ziel_sha256", "ab"}});
  Json aus = ur::ausweg(pflicht);
  EXPECT_FALSE(aus["sperren"]);
  EXPECT_TRUE(aus["zeigen"]);
  EXPECT_TRUE(aus["ausweg"]);
  Json form = ur::fuer_oberflaeche(pflicht);
  EXPECT_FALSE(form.contains("ziel_sha256"));
  EXPECT_FALSE(form.contains("laden"));
  EXPECT_EQ(form.size(), 19u);
}

}  // namespace
}  // namespace quorvel::richtlinie_auswertung
