// The main bridge's settings and account access: fallbacks without
// settings, the last good account snapshot, the account key, the standard
// leaderboard name and the owner checks of a support action.
#include <gtest/gtest.h>

#include <QRectF>

#include <filesystem>
#include <thread>

#include "../account/konto_fixture.h"
#include "account/konstanten.h"
#include "account/konto_stand.h"
#include "app/fenster/hauptbruecke.h"
#include "core/atomic_file.h"
#include "core/config.h"
#include "core/file_ops.h"

namespace quorvel::start {
namespace {

using Json = nlohmann::ordered_json;
using fenster::bruecke_konto::_SupportSessionChanged;

class BrueckeKonto : public testing::KontoTest {
 protected:
  void kaputt() { ASSERT_FALSE(atomic_file::replace(datei(), std::string("\x01\x02 not a blob"))); }
  fenster::Hauptbruecke b;
};

TEST_F(BrueckeKonto, WithoutSettingsEveryAccessFallsBack) {
  EXPECT_EQ(b._cfg("beep", 5), 5);
  b._cfg_set("beep", false);
  b._cfg_save();
  EXPECT_EQ(b._config_payload(), Json::object());
  EXPECT_EQ(b._cfg_all(), Json::object());
  EXPECT_FALSE(b._cfg_txn().has_value());
}

TEST_F(BrueckeKonto, AStoredNullIsNullAndTheWholeMapIsACopy) {
  config::Config cfg;
  b.set_config(&cfg);
  cfg.set("lb_standard_name", nullptr);
  EXPECT_TRUE(b._cfg("lb_standard_name", "vorgabe").is_null());
  EXPECT_EQ(b._cfg("gibt_es_nicht", 7), 7);
  Json kopie = b._config_payload();
  kopie["beep"] = "geaendert";
  EXPECT_NE(cfg.get("beep"), "geaendert");
}

TEST_F(BrueckeKonto, ABatchIsWrittenWithOneSave) {
  config::Config cfg;
  b.set_config(&cfg);
  int saves = 0;
  config::set_save_hook([&] { ++saves; });
  {
    auto txn = b._cfg_txn();
    ASSERT_TRUE(txn.has_value());
    b._cfg_set("theme", "light");
    b._cfg_set("beep", false);
    b._cfg_set("sound_volume", 40);
    b._cfg_save();
  }
  config::set_save_hook({});
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(cfg.get("theme"), "light");
  EXPECT_EQ(cfg.get("sound_volume"), 40);
}

// The snapshot follows the disk, except that an unreadable file never signs
// the interface out; the key never uses the snapshot.
TEST_F(BrueckeKonto, AnUnreadableFileKeepsTheLastGoodSnapshotButNotTheKey) {
  kaputt();
  EXPECT_EQ(b._account_state(), nullptr) << "no good read yet";
  EXPECT_EQ(b._acct_key(), "");

  account::save_state(angemeldet("anna"));
  auto st = b._account_state();
  ASSERT_TRUE(st);
  EXPECT_TRUE(st->is_logged_in());
  EXPECT_EQ(b._acct_key(), account::account_key("anna@example.org"));

  kaputt();
  st = b._account_state();
  ASSERT_TRUE(st);
  EXPECT_EQ(st->email, "anna@example.org");
  EXPECT_EQ(b._acct_key(), "");

  // Signed out: the file says so.
  account::save_state(account::AccountState{});
  st = b._account_state();
  ASSERT_TRUE(st);
  EXPECT_FALSE(st->is_logged_in());
  kaputt();
  st = b._account_state();
  ASSERT_TRUE(st);
  EXPECT_FALSE(st->is_logged_in()) << "the signed-out state became the last good one";
}

TEST_F(BrueckeKonto, AnUnchangedFileIsNotReadAgain) {
  for (const bool lesbar : {true, false}) {
    SCOPED_TRACE(lesbar);
    if (lesbar) {
      account::save_state(angemeldet("berta"));
    } else {
      kaputt();
    }
    (void)b._account_state();
    lesungen = 0;
    (void)b._account_state();
    (void)b._account_state();
    EXPECT_EQ(lesungen, 0);
  }
}

// What another program writes into the account folder, and a new session
// or a sign-out of the account client, are read again.
TEST_F(BrueckeKonto, AFileWrittenFromOutsideOrANewGenerationIsReadAgain) {
  account::save_state(angemeldet("anna"));
  std::string anna;
  ASSERT_FALSE(file_ops::read(datei(), anna));
  account::save_state(angemeldet("berta"));
  ASSERT_EQ(b._account_state()->email, "berta@example.org");
  ASSERT_FALSE(atomic_file::replace(datei(), anna));
  ASSERT_TRUE(b._account_state());
  EXPECT_EQ(b._account_state()->email, "anna@example.org");

  const auto vorher = fenster::bruecke_konto::datei_kennung();
  EXPECT_EQ(fenster::bruecke_konto::datei_kennung(), vorher) << "an unchanged file keeps its identity";
  ++account::_state_generation;
  EXPECT_NE(fenster::bruecke_konto::datei_kennung(), vorher);
  lesungen = 0;
  (void)b._account_state();
  (void)b._account_state();
  EXPECT_LE(lesungen, 1) << "read again once for the new generation, then kept";
}

TEST_F(BrueckeKonto, TheKeyIgnoresCaseAndBlanksAndAGuestHasItsOwn) {
  auto st = angemeldet("x");
  for (const char* adresse : {"Anna@Example.org", "  anna@example.org\t"}) {
    st.email = adresse;
    account::save_state(st);
    EXPECT_EQ(b._acct_key(), account::account_key("anna@example.org")) << adresse;
    EXPECT_FALSE(b._login_ist_gast());
  }
  st.email = std::string("g1") + account::GAST_MAIL_ENDUNG;
  account::save_state(st);
  EXPECT_TRUE(b._login_ist_gast());
  EXPECT_FALSE(b._acct_key().empty());
  EXPECT_FALSE(fenster::Hauptbruecke::_ist_gast(nullptr));
}

TEST_F(BrueckeKonto, TheLeaderboardNameIsTheChosenOneOrOneStandardNamePerAccount) {
  config::Config cfg;
  b.set_config(&cfg);
  EXPECT_EQ(b._effective_handle(), "dictator") << "nobody signed in";

  cfg.set("lb_handle", "  Rakete \n");
  EXPECT_EQ(b._effective_handle(), "Rakete");
  cfg.set("lb_handle", "   ");

  account::save_state(angemeldet("anna"));
  std::string ohne;
  std::thread([&] { ohne = b._effective_handle(); }).join();
  EXPECT_EQ(ohne, "dictator") << "a worker never makes the name";
  EXPECT_TRUE(cfg.get("lb_standard_name").is_null());
  EXPECT_EQ(b._effective_handle(nullptr, false), "dictator");

  const std::string anna = b._effective_handle();
  ASSERT_EQ(anna.size(), 15u);
  EXPECT_EQ(anna.rfind("dictator-", 0), 0u);
  EXPECT_EQ(anna.find_first_not_of("0123456789abcdef", 9), std::string::npos);
  EXPECT_EQ(b._effective_handle(), anna);
  EXPECT_EQ(cfg.get("lb_standard_name"),
            (Json{{"konto", account::account_key("anna@example.org")}, {"name", anna}}));
  std::thread([&] { ohne = b._effective_handle(); }).join();
  EXPECT_EQ(ohne, anna) << "a made name is read on any thread";

  // The memory keeps the name when the settings lose it.
  cfg.set("lb_standard_name", nullptr);
  EXPECT_EQ(b._effective_handle(), anna);

  account::save_state(angemeldet("berta"));
  const std::string berta = b._effective_handle();
  EXPECT_NE(berta, anna);
  account::save_state(angemeldet("anna"));
  EXPECT_NE(b._effective_handle(), anna) << "one stored name only";
}

TEST_F(BrueckeKonto, TheVersionIsTheDisplayVersion) { EXPECT_FALSE(b._get_app_version().isEmpty()); }

// -- owner checks of a support action

TEST_F(BrueckeKonto, WithoutASessionTheSnapshotsCopyIsUsedAsItIs) {
  auto besitz = fenster::bruecke_konto::_support_owner_snapshot();
  EXPECT_TRUE(besitz.identitaet.first.empty());
  ASSERT_TRUE(besitz.stand);
  const auto frisch = fenster::bruecke_konto::_support_owner_fresh(besitz);
  ASSERT_TRUE(frisch);
  EXPECT_EQ(*frisch, *besitz.stand);
}

TEST_F(BrueckeKonto, AnotherSessionSinceTheSnapshotStopsTheAction) {
  account::save_state(angemeldet("anna"));
  auto besitz = fenster::bruecke_konto::_support_owner_snapshot();
  EXPECT_EQ(besitz.identitaet, (std::pair<std::string, std::string>{"u-anna", "s-anna"}));
  EXPECT_NO_THROW(fenster::bruecke_konto::_support_send_gate(besitz));
  const auto frisch = fenster::bruecke_konto::_support_owner_fresh(besitz);
  ASSERT_TRUE(frisch) << "a token valid for an hour is used as it is";
  EXPECT_EQ(frisch->email, "anna@example.org");

  account::save_state(angemeldet("berta"));
  EXPECT_FALSE(fenster::bruecke_konto::_support_owner_current(besitz));
  EXPECT_THROW(fenster::bruecke_konto::_support_send_gate(besitz), _SupportSessionChanged);
  EXPECT_THROW(fenster::bruecke_konto::_support_owner_fresh(besitz), _SupportSessionChanged);
  kaputt();
  EXPECT_THROW(fenster::bruecke_konto::_support_send_gate(besitz), _SupportSessionChanged) << "an unreadable file proves nothing";
}

// -- the title bar's rectangles

// The title bar's rectangles arrive whole or not at all: numbers or numeric
// texts, and one bad element leaves no rectangle at all.
TEST(BrueckeTitelleiste, TheRectanglesAreStoredWholeOrNotAtAll) {
  fenster::Hauptbruecke b;
  const QVariantMap knopf{{"x", 900}, {"y", 0}, {"w", 46}, {"h", 32}};
  const QVariantMap chip{{"x", "120.5"}, {"y", " 4 "}, {"w", 200}, {"h", "24"}};
  b.setDragExclusions({knopf, chip});
  ASSERT_EQ(b.drag_exclusions().size(), 2);
  EXPECT_EQ(b.drag_exclusions()[0].toRectF(), QRectF(900, 0, 46, 32));
  EXPECT_EQ(b.drag_exclusions()[1].toRectF(), QRectF(120.5, 4, 200, 24)) << "numeric texts count as numbers";

  struct Fall {
    const char* name;
    QVariantList liste;
  };
  for (const Fall& f : {Fall{"one without h", {knopf, chip, QVariantMap{{"x", 1}, {"y", 2}, {"w", 3}}}},
                        Fall{"a text that is no number", {knopf, QVariantMap{{"x", "links"}, {"y", 0}, {"w", 1}, {"h", 1}}}},
                        Fall{"an empty text", {QVariantMap{{"x", ""}, {"y", 0}, {"w", 1}, {"h", 1}}}},
                        Fall{"no map", {knopf, QVariant(5)}},
                        Fall{"empty", {}}}) {
    SCOPED_TRACE(f.name);
    b.setDragExclusions({knopf});
    ASSERT_EQ(b.drag_exclusions().size(), 1);
    b.setDragExclusions(f.liste);
    EXPECT_TRUE(b.drag_exclusions().isEmpty());
  }
}

}  // namespace
}  // namespace quorvel::start
