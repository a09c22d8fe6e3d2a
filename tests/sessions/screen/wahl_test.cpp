#include <gtest/gtest.h>

#include "sessions/screen/bild_aufnahme/wahl.h"

namespace quorvel::bild_aufnahme {
namespace {

const std::string D1 = "\\\\.\\DISPLAY1";
const std::string D2 = "\\\\.\\DISPLAY2";
const std::string D5 = "\\\\.\\DISPLAY5";
const std::string D6 = "\\\\.\\DISPLAY6";

std::vector<Bildschirm> drei() {
  return {{1, D1, 0, 0, 1920, 1080, true},
          {2, D5, 1920, 0, 2560, 1440, false},
          {3, D6, -1920, 0, 1920, 1080, false}};
}

TEST(Waehle, Table) {
  const auto liste = drei();
  struct Fall {
    Wahl wahl;
    std::string name;
  };
  const Fall faelle[] = {
      {std::monostate{}, D1},
      {2, D5},
      {D6, D6},
      {Bildschirm{9, D5, 0, 0, 1, 1, false}, D5},  // a record by its name only
  };
  for (const auto& fall : faelle) EXPECT_EQ(waehle(liste, fall.wahl).name, fall.name) << literal(fall.wahl);

  auto ohne_haupt = liste;
  ohne_haupt[0].haupt = false;
  EXPECT_EQ(waehle(ohne_haupt).name, D1);
}

TEST(Waehle, FailsWithItsMessage) {
  const auto liste = drei();
  struct Fall {
    std::vector<Bildschirm> liste;
    Wahl wahl;
    std::string nachricht;
  };
  const Fall faelle[] = {
      {{}, std::monostate{}, "kein Bildschirm vorhanden"},
      {liste, 4, "Bildschirm 4 gibt es nicht"},
      // Digits in a text are a name, never a number.
      {liste, std::string("2"), "Bildschirm '2' gibt es nicht"},
      {liste, D2, "Bildschirm '\\\\\\\\.\\\\DISPLAY2' gibt es nicht"},
      {liste, Bildschirm{2, D2, 1920, 0, 2560, 1440, false},
       "Bildschirm Bildschirm(nummer=2, name='\\\\\\\\.\\\\DISPLAY2', x=1920, y=0, breite=2560, "
       "hoehe=1440, haupt=False) gibt es nicht"},
  };
  for (const auto& fall : faelle) {
    try {
      waehle(fall.liste, fall.wahl);
      ADD_FAILURE() << fall.nachricht;
    } catch (const WahlFehler& fehler) {
      EXPECT_EQ(fehler.what(), fall.nachricht);
    }
  }
}

TEST(Ersatz, FindsTheScreenByItsRectangleOrNone) {
  struct Fall {
    const char* was;
    Wahl wahl;
    std::optional<Lage> lage;
    std::optional<std::string> name;
    bool ersetzt;
  };
  const Fall faelle[] = {
      {"present", 2, std::nullopt, D5, false},
      {"nothing chosen", std::monostate{}, std::nullopt, D1, false},
      {"gone number, no rectangle", 4, std::nullopt, std::nullopt, true},
      {"full match", D2, Lage{1920, 0, 2560, 1440}, D5, true},
      {"resolution changed", D2, Lage{1920, 0, 1920, 1080}, D5, true},
      {"moved", D2, Lage{3840, 0, 2560, 1440}, D5, true},
      {"size matches two", D2, Lage{3840, 0, 1920, 1080}, std::nullopt, true},
      {"record's own rectangle", Bildschirm{2, D2, 1920, 0, 2560, 1440, false}, std::nullopt, D5, true},
      {"given rectangle wins", Bildschirm{2, D2, 1920, 0, 2560, 1440, false}, Lage{-1920, 0, 1, 1}, D6,
       true},
      {"three values: position still compared", D2, Lage{-1920, 0, 7}, D6, true},
      {"five values: neither full nor size", D2, Lage{5, 5, 2560, 1440, 0}, std::nullopt, true},
  };
  for (const auto& fall : faelle) {
    const auto antwort = ersatz(drei(), fall.wahl, fall.lage);
    if (!fall.name) {
      EXPECT_FALSE(antwort) << fall.was;
      continue;
    }
    ASSERT_TRUE(antwort) << fall.was;
    EXPECT_EQ(antwort->bildschirm.name, *fall.name) << fall.was;
    EXPECT_EQ(antwort->ersetzt, fall.ersetzt) << fall.was;
  }
}

TEST(Ersatz, TwinScreensCountForNothingAndEmptyListFails) {
  const std::vector<Bildschirm> zwillinge = {{1, D1, 0, 0, 1920, 1080, true},
                                             {2, D5, 0, 0, 1920, 1080, false}};
  EXPECT_FALSE(ersatz(zwillinge, D2, Lage{0, 0, 1920, 1080}));
  EXPECT_THROW(ersatz({}, std::monostate{}), WahlFehler);
}

TEST(Umbenannt, Table) {
  const Bildschirm alt{2, D2, 1920, 0, 2560, 1440, false};
  EXPECT_TRUE(_umbenannt(drei(), alt));
  auto selbst = alt;
  selbst.name = D5;
  EXPECT_FALSE(_umbenannt(drei(), selbst));
  auto verschoben = alt;
  verschoben.x = 1;
  EXPECT_FALSE(_umbenannt(drei(), verschoben));
}

}  // namespace
}  // namespace quorvel::bild_aufnahme
