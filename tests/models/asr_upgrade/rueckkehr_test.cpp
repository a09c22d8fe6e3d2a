#include "upgrade_fixture.h"

namespace quorvel::asr_upgrade::testhilfe {
namespace {

// A large-v3 user of this release, due for the one-time return.
class Rueckkehr : public UpgradeTest {
 protected:
  void SetUp() override {
    UpgradeTest::SetUp();
    beim_schalten = [this](const Patch& patch) {
      for (const auto& [key, wert] : patch.items()) cfg->set(key, wert);
    };
  }
  static Json voll(Json mehr = Json::object()) {
    Json s = legacy({{"asr_profile", "full_v3"}});
    s.update(mehr);
    return s;
  }
};

TEST_F(Rueckkehr, TheReturnRunsOnceAndMarksItselfDone) {
  bauen(voll());
  ASSERT_TRUE(svc->rueckkehr());
  EXPECT_EQ(states().front(), "download") << "published before rueckkehr returned";
  fertig();
  EXPECT_EQ(states().back(), "ready");
  EXPECT_EQ(zeilen(RUECKKEHR_TEXT), 1u);
  EXPECT_EQ(ziele.at(0)["asr_profile"], "legacy");
  EXPECT_EQ(cfg->get("asr_rueckkehr", ""), asr_policy::RUECKKEHR_ID);
  EXPECT_EQ(gespeichert.back(), (Json{{"asr_rueckkehr", asr_policy::RUECKKEHR_ID}}));
  EXPECT_FALSE(svc->rueckkehr()) << "done for good";
  EXPECT_EQ(zeilen(RUECKKEHR_TEXT), 1u);
}

TEST_F(Rueckkehr, AReturnThatIsNotDueOrCannotStartLeavesNoTrace) {
  bauen(voll({{"asr_rueckkehr", asr_policy::RUECKKEHR_ID}}));
  EXPECT_FALSE(svc->rueckkehr());
  EXPECT_TRUE(states().empty());

  laden_halten = true;
  bauen(voll());
  ASSERT_TRUE(svc->rueckkehr());
  ASSERT_TRUE(geladen(1));
  const std::size_t vorher = states().size();
  EXPECT_FALSE(svc->rueckkehr()) << "a worker runs";
  EXPECT_EQ(states().size(), vorher);
  EXPECT_EQ(zeilen(RUECKKEHR_TEXT), 1u);
  svc->cancel();
  loslassen();
  fertig();
}

TEST_F(Rueckkehr, ACancelledReturnKeepsItsMarkEmpty) {
  beim_laden = [this](const downloader::Progress& report) {
    svc->cancel();
    report.report(1, 2);
  };
  bauen(voll());
  ASSERT_TRUE(svc->rueckkehr());
  fertig();
  EXPECT_EQ(states().back(), "idle");
  EXPECT_EQ(cfg->get("asr_rueckkehr", ""), "");

  // Cancelled after its download: nothing more is published.
  beim_laden = [this](const downloader::Progress&) { svc->cancel(); };
  bauen(voll());
  ASSERT_TRUE(svc->rueckkehr());
  fertig();
  EXPECT_EQ(std::count(zustaende.begin(), zustaende.end(), "waiting"), 0);
  EXPECT_EQ(states().back(), "idle");
  EXPECT_TRUE(aktiviert.empty());
  EXPECT_TRUE(svc->rueckkehr()) << "still due";
  fertig();
}

TEST_F(Rueckkehr, AFailedDownloadEndsInErrorAndTheReturnStaysDue) {
  beim_laden = [](const downloader::Progress&) { throw std::runtime_error("netz"); };
  bauen(voll());
  ASSERT_TRUE(svc->rueckkehr());
  fertig();
  EXPECT_EQ(states().back(), "error");
  EXPECT_TRUE(letzte.error.ends_with("(E-201)"));
  EXPECT_TRUE(asr_policy::rueckkehr_patch(*cfg).has_value());
}

class Rollback : public Rueckkehr {
 protected:
  void SetUp() override {
    Rueckkehr::SetUp();
    asr_policy::_set_neues_pelko_for_tests(true);
  }
};

TEST_F(Rollback, TheUserGoesBackToTheStoredSnapshot) {
  const Json vorher = {{"model_size", "turbo"}, {"beam_size", 3}, {"asr_profile", "legacy"}, {"fremd", 1}};
  bauen(voll({{"asr_previous", vorher}}));
  ASSERT_TRUE(svc->info().can_rollback);
  ASSERT_TRUE(svc->rollback());
  fertig();
  ASSERT_EQ(aktiviert.size(), 1u);
  // Only snapshot keys it holds, in the order of SNAPSHOT_KEYS.
  EXPECT_EQ(aktiviert[0].dump(), (Json{{"asr_profile", "legacy"}, {"model_size", "turbo"}, {"beam_size", 3}}).dump());
  EXPECT_EQ(states().back(), "ready");
  EXPECT_EQ(cfg->get("asr_rueckkehr", ""), "") << "a rollback is no return";
  EXPECT_EQ(zeilen(RUECKKEHR_TEXT), 0u);
}

TEST_F(Rollback, RefusalsChangeNothing) {
  struct Fall {
    const char* name;
    Json daten;
    const char* state;
  };
  const Fall faelle[] = {
      {"legacy profile", legacy({{"asr_previous", {{"asr_profile", "full_v3"}}}}), nullptr},
      {"no snapshot", voll(), nullptr},
      {"snapshot without profile", voll({{"asr_previous", {{"model", ""}}}}), nullptr},
      {"snapshot of another profile", voll({{"asr_previous", {{"asr_profile", "v2"}}}}), nullptr},
      {"busy", voll({{"asr_previous", {{"asr_profile", "legacy"}}}}), "verifying"},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    bauen(f.daten);
    if (f.state) svc->_publish(f.state);
    const std::size_t vorher = states().size();
    EXPECT_FALSE(svc->rollback());
    EXPECT_EQ(states().size(), vorher);
    EXPECT_TRUE(svc->warten(0));
  }
}

}  // namespace
}  // namespace quorvel::asr_upgrade::testhilfe
