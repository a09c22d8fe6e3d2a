// Note records for the pages, their times, and the views on the list.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <ctime>

#include "bruecke_fixture.h"
#include "notes/bruecke/notiz_satz.h"
#include "scoped_env.h"

namespace quorvel::sprachnotizen_bruecke {
namespace {

namespace typen = sprachnotizen::typen;
using testhilfe::app;

struct Zeitzone {
  explicit Zeitzone(const char* tz) : env_("TZ", std::string(tz)) { ::tzset(); }
  ~Zeitzone() { ::tzset(); }
  testing::ScopedEnv env_;
};

std::time_t utc(int j, int mo, int t, int h, int mi) {
  std::tm tm{};
  tm.tm_year = j - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = t;
  tm.tm_hour = h;
  tm.tm_min = mi;
  return ::timegm(&tm);
}

TEST(Zeit, OffsetsGoToLocalTimeAndPlainTimesStayLocal) {
  const std::time_t heute = utc(2026, 11, 14, 12, 0);
  const long long ts = utc(2026, 11, 12, 20, 30);
  struct Fall {
    const char* tz;
    const char* iso;
    Zeitpunkt erwartet;
  };
  const Fall faelle[] = {
      {"Europe/Berlin", "2026-11-12T21:30:00+01:00", {ts, 2, "21:30"}},
      {"UTC", "2026-11-12T21:30:00+01:00", {ts, 2, "20:30"}},
      {"Europe/Berlin", "2026-11-12T20:30:00Z", {ts, 2, "21:30"}},
      {"Europe/Berlin", "2026-11-12T21:30:00.250+01:00", {ts, 2, "21:30"}},
      {"Europe/Berlin", "2026-11-12T21:30+01:00", {ts, 2, "21:30"}},
      {"Europe/Berlin", "2026-11-12T21:30:00", {ts, 2, "21:30"}},
      {"UTC", "2026-11-12T21:30:00", {ts + 3600, 2, "21:30"}},
      {"Europe/Berlin", "2026-11-12", {utc(2026, 11, 11, 23, 0), 2, "00:00"}},
      {"Europe/Berlin", "2026-11-13T23:59:00+01:00", {utc(2026, 11, 13, 22, 59), 1, "23:59"}},
      {"Europe/Berlin", "2026-11-14T08:00:00+01:00", {utc(2026, 11, 14, 7, 0), 0, "08:00"}},
      {"Europe/Berlin", "2027-01-01T08:00:00+01:00", {utc(2027, 1, 1, 7, 0), 0, "08:00"}},
  };
  for (const auto& f : faelle) {
    Zeitzone zone(f.tz);
    EXPECT_EQ(zeit(f.iso, heute), f.erwartet) << f.tz << " " << f.iso;
  }
}

TEST(Zeit, WhatCannotBeReadGivesTheNeutralTriple) {
  Zeitzone zone("Europe/Berlin");
  for (const char* kaputt : {"", "gestern", "2026-13-01T10:00:00", "2026-11-12T25:00:00", "2026-11-12T21:30:00+0",
                             "2026-11-12T21:30:00+01:00 und mehr", "12.11.2026"}) {
    EXPECT_EQ(zeit(kaputt), (Zeitpunkt{0, 9999, ""})) << kaputt;
  }
}

typen::Notiz notiz(std::string id, typen::Prioritaet p, typen::Status s, std::string erstellt) {
  return {std::move(id), "Titel", p, s, typen::Quelle::HANDY, std::move(erstellt), "Text", true};
}

TEST(NotizAlsDict, HoldsExactlyThePlainKeysInOrder) {
  Zeitzone zone("Europe/Berlin");
  auto n = notiz("a.md", typen::Prioritaet::EINS, typen::Status::ERLEDIGT, "2026-11-12T21:30:00+01:00");
  n.lesbar = false;
  const auto r = notiz_als_dict(n, utc(2026, 11, 14, 12, 0));
  EXPECT_EQ(r.dump(), nlohmann::ordered_json::parse(R"({"id":"a.md","titel":"Titel","text":"Text","prio":1,
      "erledigt":true,"quelle":"handy","erstellt":"2026-11-12T21:30:00+01:00","ts":)" +
                                                    std::to_string(utc(2026, 11, 12, 20, 30)) +
                                                    R"(,"tage":2,"uhr":"21:30","lesbar":false})")
                          .dump());
  n.erstellt.clear();
  const auto leer = notiz_als_dict(n);
  EXPECT_EQ(leer["ts"], 0);
  EXPECT_EQ(leer["tage"], 9999);
  EXPECT_EQ(leer["uhr"], "");
  EXPECT_EQ(leer["erstellt"], "");
}

TEST(NotizAlsDict, ALevelOutsideOneToThreeFailsTheRecord) {
  auto n = notiz("a.md", static_cast<typen::Prioritaet>(7), typen::Status::OFFEN, "");
  EXPECT_THROW(notiz_als_dict(n), std::invalid_argument);
}

// The reading job fails as a whole on such a note: the list shown stays.
TEST(NotizAlsDict, AFailingRecordFailsTheReadingJob) {
  app();
  auto spur = std::make_shared<testhilfe::Spur>();
  testhilfe::Kern d(spur);
  d.liste = {notiz("a.md", typen::Prioritaet::ZWEI, typen::Status::OFFEN, ""),
             notiz("b.md", static_cast<typen::Prioritaet>(0), typen::Status::OFFEN, "")};
  EXPECT_THROW(SprachnotizenBruecke::_liste_lesen(d), std::invalid_argument);
  d.liste.pop_back();
  EXPECT_EQ(SprachnotizenBruecke::_liste_lesen(d).toList().size(), 1);
}

struct Ansichten : ::testing::Test {
  void SetUp() override {
    app();
    std::vector<nlohmann::ordered_json> liste;
    for (const auto& n : {notiz("offen1.md", typen::Prioritaet::EINS, typen::Status::OFFEN, "2026-11-12T10:00:00+01:00"),
                          notiz("erledigt1.md", typen::Prioritaet::EINS, typen::Status::ERLEDIGT,
                                "2026-11-12T11:00:00+01:00"),
                          notiz("offen3.md", typen::Prioritaet::DREI, typen::Status::OFFEN, "2026-11-12T12:00:00+01:00")}) {
      liste.push_back(notiz_als_dict(n));
    }
    b._liste_setzen(liste);
  }
  SprachnotizenBruecke b{nullptr, testhilfe::synchron()};
};

TEST_F(Ansichten, CountsKeepDoneNotesApart) {
  EXPECT_EQ(b.anzahl(), 2);
  EXPECT_EQ(b.wichtig(), 1);
  EXPECT_EQ(b.erledigtAnzahl(), 1);
  EXPECT_EQ(b.anzahlOffen(), 2);
  // Dashboard order: level, then newest first.
  const auto ids = b.notizen();
  EXPECT_EQ(ids[0].toMap()["id"], "erledigt1.md");
  EXPECT_EQ(ids[1].toMap()["id"], "offen1.md");
  EXPECT_EQ(ids[2].toMap()["id"], "offen3.md");
}

TEST_F(Ansichten, TheDetailShowsTheUsersNumberAndTheReadableTime) {
  const auto d = b.detail_fuer("offen1.md");
  EXPECT_EQ(d.value("prio").toInt(), 1);
  EXPECT_EQ(d.value("erstellt").toString(), "12.11.2026, 10:00");
  EXPECT_EQ(d.value("quelle").toString(), "nd.quelle.handy");
  EXPECT_EQ(d.keys().size(), 8);
  EXPECT_TRUE(b.detail_fuer("weg.md").isEmpty());
  EXPECT_TRUE(b.detail_fuer("").isEmpty());
}

TEST_F(Ansichten, ANewListIsAnnouncedOnceAndAnExpiredHighlightWithoutIdIsSilent) {
  QSignalSpy notizen(&b, &SprachnotizenBruecke::notizenChanged);
  QSignalSpy hervor(&b, &SprachnotizenBruecke::hervorChanged);
  b._liste_setzen({});
  EXPECT_EQ(notizen.count(), 1);
  EXPECT_EQ(b.anzahl(), 0);
  EXPECT_TRUE(b.kacheln_fuer("", true).isEmpty());
  b._hervorhebung_ablaufen();
  EXPECT_EQ(hervor.count(), 0);
}

TEST_F(Ansichten, TilesFollowEachPagesOwnSearchAndDoneChoice) {
  EXPECT_EQ(b.kacheln_fuer("", false).size(), 2);
  EXPECT_EQ(b.kacheln_fuer("", true).size(), 3);
  EXPECT_TRUE(b.kacheln_fuer("nirgends", true).isEmpty());
}

}  // namespace
}  // namespace quorvel::sprachnotizen_bruecke
