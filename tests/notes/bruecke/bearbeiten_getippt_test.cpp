// Typed notes and the takeover of phone notes.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <algorithm>

#include "bearbeiten_hilfe.h"
#include "data_folders.h"
#include "notes/dashboard/seitenstand.h"

namespace quorvel::sprachnotizen_bruecke {
namespace {

using testhilfe::BuchFixture;

struct Getippt : BuchFixture {};

TEST_F(Getippt, ABlankTextIsRefusedWithoutPendingNoteOrJob) {
  auto b = bruecke();
  QSignalSpy wartend(b.get(), &SprachnotizenBruecke::wartendChanged);
  QSignalSpy fertig(b.get(), &SprachnotizenBruecke::_sig_fertig);
  for (const char* leer : {"", "   ", "\n\t \r\n"}) {
    EXPECT_FALSE(b->schreiben(leer)) << leer;
    EXPECT_FALSE(b->neu_getippt(leer)) << leer;
    EXPECT_FALSE(b->uebernehmen(leer, "h1")) << leer;
  }
  EXPECT_EQ(wartend.count(), 0);
  EXPECT_TRUE(jobs(fertig).empty());
  EXPECT_TRUE(b->wartend().isEmpty());
  // A refused takeover holds nothing back: the id can be taken over later.
  EXPECT_FALSE(b->istUebernommen("h1"));
}

TEST_F(Getippt, TypedNotesArePendingInOrderAndEvaluatedTrimmedAsTyped) {
  auto b = bruecke();
  std::vector<QVariantList> gesehen;
  QObject::connect(b.get(), &SprachnotizenBruecke::wartendChanged, [&] { gesehen.push_back(b->wartend()); });
  QSignalSpy fertig(b.get(), &SprachnotizenBruecke::_sig_fertig);
  EXPECT_TRUE(b->schreiben("  Milch kaufen \n"));
  EXPECT_TRUE(b->neu_getippt("Brot"));
  ASSERT_FALSE(gesehen.empty());
  EXPECT_EQ(gesehen[0].value(0).toMap(), (QVariantMap{{"wid", "w1"}, {"text", "Milch kaufen"}, {"handy", ""}}));
  std::vector<QString> wids;
  for (const auto& l : gesehen) {
    for (const auto& w : l) {
      const QString wid = w.toMap().value("wid").toString();
      if (std::find(wids.begin(), wids.end(), wid) == wids.end()) wids.push_back(wid);
    }
  }
  EXPECT_EQ(wids, (std::vector<QString>{"w1", "w2"}));
  EXPECT_TRUE(b->wartend().isEmpty()) << "each pending note ends with its result";
  EXPECT_EQ(spur->alle(), (std::vector<std::string>{"aufnehmen Milch kaufen getippt", "aufnehmen Brot getippt"}));
  EXPECT_EQ(jobs(fertig),
            (std::vector<std::pair<std::string, QVariant>>{{"aufnehmen", QVariant("w1")}, {"aufnehmen", QVariant("w2")}}));
  EXPECT_EQ(ergebnisse(fertig, "aufnehmen")[0].value("ok"), "neu.md");
}

TEST_F(Getippt, APhoneNoteIsTakenOverOnceWithThePhoneSource) {
  auto b = bruecke();
  QSignalSpy fertig(b.get(), &SprachnotizenBruecke::_sig_fertig);
  EXPECT_TRUE(b->uebernehmen("Anruf Oma", "h7"));
  EXPECT_TRUE(b->istUebernommen("h7"));
  EXPECT_FALSE(b->uebernehmen("Anruf Oma", "h7"));
  EXPECT_EQ(spur->alle(), std::vector<std::string>{"aufnehmen Anruf Oma handy"});
  EXPECT_EQ(jobs(fertig).size(), 1u);
}

TEST_F(Getippt, APhoneTextWithoutIdIsNeverMarkedAndCanComeAgain) {
  auto b = bruecke();
  EXPECT_TRUE(b->uebernehmen("Zettel"));
  EXPECT_TRUE(b->uebernehmen("Zettel", ""));
  EXPECT_FALSE(b->istUebernommen(""));
  EXPECT_EQ(spur->alle(), (std::vector<std::string>{"aufnehmen Zettel handy", "aufnehmen Zettel handy"}));
}

TEST_F(Getippt, WithoutAnyServiceATakeoverFailsAndReleasesItsId) {
  auto o = optionen(buch);
  o.fabrik = [](const auto&, Rueckrufe) -> std::shared_ptr<NotizDienst> { throw std::runtime_error("weg"); };
  o.notdienst = [](const auto&, Rueckrufe) -> std::shared_ptr<NotizDienst> { throw std::runtime_error("auch weg"); };
  SprachnotizenBruecke b(nullptr, o);
  EXPECT_FALSE(b.uebernehmen("Anruf", "h2"));
  EXPECT_FALSE(b.istUebernommen("h2"));
  EXPECT_FALSE(b.schreiben("Milch"));
  EXPECT_TRUE(b.wartend().isEmpty());
}

TEST_F(Getippt, TheFirstTextBuildsTheServiceWhenNoPageDidYet) {
  SprachnotizenBruecke b(nullptr, optionen(buch));
  EXPECT_TRUE(b.schreiben("Milch"));
  EXPECT_EQ(gebaut, 1);
  EXPECT_EQ(spur->alle().back(), "aufnehmen Milch getippt");
}

TEST_F(Getippt, NothingIsTakenAfterClosing) {
  auto b = bruecke();
  b->schliessen();
  spur->aufrufe.clear();
  EXPECT_FALSE(b->schreiben("Milch"));
  EXPECT_FALSE(b->uebernehmen("Milch", "h3"));
  EXPECT_FALSE(b->istUebernommen("h3"));
  EXPECT_TRUE(spur->alle().empty());
}

}  // namespace
}  // namespace quorvel::sprachnotizen_bruecke

namespace quorvel::sprachnotizen_bruecke {
namespace {

using testhilfe::BuchFixture;

struct Uebernahme : BuchFixture {
  std::filesystem::path daten = testing::fresh_directory("uebernahme");
  std::unique_ptr<SprachnotizenBruecke> mit_daten() {
    auto o = optionen(buch);
    o.daten = daten;
    auto b = std::make_unique<SprachnotizenBruecke>(nullptr, o);
    b->aktivieren();
    return b;
  }
};

TEST_F(Uebernahme, AFailedStoreReleasesThePhoneNoteAndShowsWhy) {
  buch->fehler["aufnehmen"] = "Speichern fehlgeschlagen, Text liegt im Rettungsordner";
  auto b = bruecke();
  QSignalSpy uebernommen(b.get(), &SprachnotizenBruecke::uebernommenChanged);
  QSignalSpy meldung(b.get(), &SprachnotizenBruecke::meldung);
  EXPECT_TRUE(b->uebernehmen("Anruf Oma", "h9"));
  EXPECT_FALSE(b->istUebernommen("h9"));
  EXPECT_EQ(uebernommen.count(), 1);
  EXPECT_TRUE(b->wartend().isEmpty());
  EXPECT_EQ(b->meldungText(), "Speichern fehlgeschlagen, Text liegt im Rettungsordner");
  ASSERT_EQ(meldung.count(), 1);
  EXPECT_EQ(meldung[0][0].toString(), "fehler");
  // Released: the next try is taken.
  buch->fehler.clear();
  EXPECT_TRUE(b->uebernehmen("Anruf Oma", "h9"));
  EXPECT_TRUE(b->istUebernommen("h9"));
}

TEST_F(Uebernahme, ANoteTheServiceDidNotUnderstandCountsAsTakenOver) {
  buch->neue_id.reset();
  auto b = bruecke();
  EXPECT_TRUE(b->uebernehmen("ähm", "h4"));
  EXPECT_TRUE(b->istUebernommen("h4"));
  EXPECT_TRUE(b->wartend().isEmpty());
  EXPECT_FALSE(b->uebernehmen("ähm", "h4"));
}

TEST_F(Uebernahme, ATakeoverSurvivesARestart) {
  mit_daten()->uebernehmen("Anruf Oma", "h1");
  EXPECT_TRUE(mit_daten()->istUebernommen("h1"));
  EXPECT_FALSE(mit_daten()->uebernehmen("Anruf Oma", "h1"));
  const auto aufrufe = spur->alle();
  EXPECT_EQ(std::count(aufrufe.begin(), aufrufe.end(), "aufnehmen Anruf Oma handy"), 1);
}

TEST_F(Uebernahme, OnlyTheNewestFiveThousandIdsAreKept) {
  notiz_dashboard::UebernommeneIds alt;
  for (int i = 0; i < 5000; ++i) alt.hinten("alt" + std::to_string(i));
  ASSERT_FALSE(notiz_dashboard::stand_sichern(daten, false, alt));
  EXPECT_TRUE(mit_daten()->uebernehmen("neu", "h-neu"));
  auto b = mit_daten();
  EXPECT_TRUE(b->istUebernommen("h-neu"));
  EXPECT_FALSE(b->istUebernommen("alt0"));
  EXPECT_TRUE(b->istUebernommen("alt1"));
  EXPECT_TRUE(b->istUebernommen("alt4999"));
}

}  // namespace
}  // namespace quorvel::sprachnotizen_bruecke
