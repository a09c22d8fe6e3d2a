#include <QSignalSpy>

#include "core/paths.h"

#include "window_fixture.h"

namespace quorvel::ui_qml::testfakes {
namespace {

using AufbauTest = WindowTest;

TEST_F(AufbauTest, ADeferredWindowBuildsNothingAndTheTokenIsReadFresh) {
  QmlWindow& w = baue();
  EXPECT_EQ(w.hauptfenster_wenn_geladen(), nullptr);
  EXPECT_FALSE(w.hauptfenster_ms().has_value());
  EXPECT_EQ(backend->token_provider(), "");
  w.set_lb_token("abc");
  EXPECT_EQ(backend->token_provider(), "abc");
  EXPECT_EQ(backend->parent(), &w);
  for (const char* name : {"ki_app", "ziziru_app", "vorlagen_app", "vorlagen_welt", "dolmetscher_app",
                           "discord_bot_app", "legal_gate"}) {
    EXPECT_EQ(backend->property(name).value<QObject*>(), werkzeuge_[name]) << name;
  }
  EXPECT_TRUE(hat("ziziru_app.setze_vorlagen"));
  EXPECT_TRUE(hat("ziziru_app.plane_vorbau"));
  EXPECT_TRUE(hat("vorlagen_app.plane_vorbau"));
}

TEST_F(AufbauTest, AFailingOptionalToolLeavesOnlyItsFieldEmpty) {
  struct Fall {
    const char* wirft;
    std::vector<const char*> leer;
    bool vorlagen_im_chat;
  };
  for (const Fall& f : {Fall{"ziziru_app", {"ziziru_app"}, false},
                        Fall{"vorlagen_app", {"vorlagen_app", "vorlagen_welt"}, false},
                        Fall{"dolmetscher_app", {"dolmetscher_app"}, true}}) {
    protokoll.eintraege.clear();
    wirft_beim_bauen = f.wirft;
    QmlWindow& w = baue();
    for (const char* name : f.leer) {
      EXPECT_EQ(backend->property(name).value<QObject*>(), nullptr) << f.wirft << " " << name;
    }
    EXPECT_EQ(hat("ziziru_app.setze_vorlagen"), f.vorlagen_im_chat) << f.wirft;
    EXPECT_EQ(w.legal_gate(), werkzeuge_["legal_gate"]);
  }
  EXPECT_TRUE(hat("vorlagen_app.plane_vorbau"));  // after a failing chat window
}

TEST_F(AufbauTest, WithoutTheBotSourceThereIsNoBot) {
  discord_da = false;
  QmlWindow& w = baue();
  EXPECT_EQ(w.discord_bot_app(), nullptr);
  EXPECT_EQ(werkzeuge_.count("discord_bot_app"), 0u);
}

TEST_F(AufbauTest, RequiredPartsFailTheConstruction) {
  wirft_beim_bauen = "legal_gate";
  EXPECT_THROW(baue(), std::runtime_error);
}

TEST_F(AufbauTest, RelaysCarryCopiesAndNeverAMissingMap) {
  QmlWindow& w = baue();
  QSignalSpy gespeichert(&w, &QmlWindow::settings_saved);
  QSignalSpy buch(&w, &QmlWindow::dictionary_saved);
  QVariantMap quelle{{"theme", "dark"}};
  QObject::connect(&w, &QmlWindow::settings_saved, [](const QVariantMap& m) {
    const_cast<QVariantMap&>(m).insert("veraendert", true);
  });
  Q_EMIT backend->settingsSaved(quelle);
  Q_EMIT backend->settingsSaved({});
  Q_EMIT werkzeuge_["ki_app"]->settingsSaved(QVariantMap{{"ki", 1}});
  Q_EMIT backend->dictionarySaved({});
  EXPECT_EQ(quelle.size(), 1);
  ASSERT_EQ(gespeichert.count(), 3);
  EXPECT_EQ(gespeichert[0][0].toMap(), (QVariantMap{{"theme", "dark"}}));
  EXPECT_TRUE(gespeichert[1][0].toMap().isEmpty());
  EXPECT_EQ(gespeichert[2][0].toMap().value("ki"), 1);
  EXPECT_EQ(buch.count(), 1);
}

TEST_F(AufbauTest, TheAccountSignalsReachTheGateAndTheAiCorrection) {
  QmlWindow& w = baue();
  QSignalSpy erfasst(&w, &QmlWindow::capture_active);
  QSignalSpy skin(&w, &QmlWindow::skin_changed);
  QSignalSpy geleert(&w, &QmlWindow::history_cleared);
  Q_EMIT backend->accountTransitionChanged(true);
  Q_EMIT backend->accountTransitionChanged(false);
  Q_EMIT backend->accountChanged();
  Q_EMIT backend->loginCompleted();
  Q_EMIT backend->logoutStarted();
  Q_EMIT werkzeuge_["legal_gate"]->syncEnabled();
  Q_EMIT werkzeuge_["legal_gate"]->changed();
  Q_EMIT backend->captureActiveChanged(true);
  Q_EMIT backend->skinChanged("uA", "glass");
  Q_EMIT backend->historyCleared();
  for (const char* e : {"ki_app.set_blocked account_transition 1", "ki_app.set_blocked account_transition 0",
                        "legal_gate.refresh", "ki_app.refresh_account", "legal_gate.nachAnmeldung",
                        "ki_app.confirm_login", "ki_app.begin_logout", "syncSettings", "rechtsstandGeaendert"}) {
    EXPECT_TRUE(hat(e)) << e;
  }
  EXPECT_EQ(erfasst.count(), 1);
  EXPECT_EQ(skin[0][1].toString(), "glass");
  EXPECT_EQ(geleert.count(), 1);
}

}  // namespace
}  // namespace quorvel::ui_qml::testfakes

namespace quorvel::ui_qml::testfakes {
namespace {

// The process-wide state object outlives the window object it was bound to.
TEST_F(AufbauTest, TheWindowStateFindsADepartedWindowGone) {
  QmlWindow& w = baue();
  ASSERT_NE(w.win(), nullptr);
  fenster.reset();
  fenster_zustand().pruefen();
  fenster_zustand().bild_pruefen();
  EXPECT_EQ(fenster_zustand()._hwnd(), 0u);
  EXPECT_FALSE(fenster_zustand().aktiv());
  EXPECT_FALSE(fenster_zustand()._stile_setzen_duerfen());
}

}  // namespace
}  // namespace quorvel::ui_qml::testfakes

namespace quorvel::ui_qml {
namespace {

// The development override counts only in a live development run and only
// for a folder that exists.
TEST(QmlDirTest, TheOverrideOnlyInALiveDevelopmentRunAndOnlyWhenItExists) {
  const std::filesystem::path normal = _qml_dir();
  const auto da = std::filesystem::temp_directory_path() / "qml_override";
  std::filesystem::create_directories(da);
  struct Fall {
    const char* live;
    bool gepackt;
    std::filesystem::path override_dir;
    bool genommen;
  };
  for (const Fall& f : {Fall{"1", false, da, true}, Fall{"1", false, da / "fehlt", false}, Fall{"1", true, da, false},
                        Fall{"0", false, da, false}}) {
    ::setenv("QUORVEL_LIVE", f.live, 1);
    ::setenv("QUORVEL_QML_DIR", ("  " + f.override_dir.string() + " ").c_str(), 1);
    paths::set_frozen_for_tests(f.gepackt);
    EXPECT_EQ(_qml_dir(), f.genommen ? f.override_dir : normal) << f.live << f.gepackt << f.override_dir;
  }
  paths::set_frozen_for_tests(std::nullopt);
  ::unsetenv("QUORVEL_LIVE");
  ::unsetenv("QUORVEL_QML_DIR");
}

}  // namespace
}  // namespace quorvel::ui_qml
