// Typed notes and the takeover of phone notes.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "bearbeiten_hilfe.h"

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
  EXPECT_EQ(fertig.count(), 0);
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
  ASSERT_GE(gesehen.size(), 2u);
  EXPECT_EQ(gesehen[0].value(0).toMap(), (QVariantMap{{"wid", "w1"}, {"text", "Milch kaufen"}, {"handy", ""}}));
  EXPECT_EQ(gesehen.back().last().toMap().value("wid"), "w2");
  EXPECT_EQ(spur->alle(), (std::vector<std::string>{"aufnehmen Milch kaufen getippt", "aufnehmen Brot getippt"}));
  const auto j = jobs(fertig);
  ASSERT_EQ(j.size(), 2u);
  EXPECT_EQ(j[0], (std::pair<std::string, QVariant>{"aufnehmen", QVariant("w1")}));
  EXPECT_EQ(j[1].second, QVariant("w2"));
  EXPECT_EQ(fertig[0][1].toMap().value("ok"), "neu.md");
}

TEST_F(Getippt, APhoneNoteIsTakenOverOnceWithThePhoneSource) {
  auto b = bruecke();
  QSignalSpy fertig(b.get(), &SprachnotizenBruecke::_sig_fertig);
  EXPECT_TRUE(b->uebernehmen("Anruf Oma", "h7"));
  EXPECT_TRUE(b->istUebernommen("h7"));
  EXPECT_FALSE(b->uebernehmen("Anruf Oma", "h7"));
  EXPECT_EQ(spur->alle(), std::vector<std::string>{"aufnehmen Anruf Oma handy"});
  EXPECT_EQ(fertig.count(), 1);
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
