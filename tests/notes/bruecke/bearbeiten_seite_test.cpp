// The page's own settings, its hints and the action buttons.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <algorithm>

#include "bearbeiten_hilfe.h"
#include "notes/dashboard/ansicht.h"

namespace quorvel::sprachnotizen_bruecke {
namespace {

using testhilfe::BuchFixture;
using testhilfe::Kern;

struct Seite : BuchFixture {
  // With the service's own abilities, or the bare core of the fallback.
  std::unique_ptr<SprachnotizenBruecke> mit(std::shared_ptr<NotizDienst> d) {
    auto b = std::make_unique<SprachnotizenBruecke>(nullptr, optionen(std::move(d)));
    b->aktivieren();
    spur->aufrufe.clear();
    return b;
  }
};

TEST_F(Seite, AnUnknownNameChangesSavesAndAnnouncesNothing) {
  auto b = bruecke();
  QSignalSpy einst(b.get(), &SprachnotizenBruecke::einstellungenChanged);
  const auto vorher = b->einstellungen();
  b->einstellung_setzen("gibt_es_nicht", 5);
  b->einstellung_setzen("stille_ende_gewaehlt", true);
  b->einstellung_setzen("prio_farben", 5);
  EXPECT_EQ(einst.count(), 0);
  EXPECT_EQ(b->einstellungen(), vorher);
}

TEST_F(Seite, ValuesPassTheClampAndTheServiceHearsOfThem) {
  auto b = bruecke();
  b->einstellung_setzen("stille_ende_s", 12);
  EXPECT_EQ(b->einstellungen().value("stille_ende_s").toDouble(), 12.0);
  EXPECT_EQ(b->einstellungen().value("stille_ende_gewaehlt"), true);
  EXPECT_EQ(spur->alle(), std::vector<std::string>{"einstellungen"});
  b->einstellung_setzen("mikrofone_max", "viele");
  EXPECT_EQ(b->einstellungen().value("mikrofone_max").toInt(), 4);
  b->einstellung_setzen("prio_farben", QVariantList{9, -1, 2});
  EXPECT_EQ(b->einstellungen().value("prio_farben").toList(), (QVariantList{7, 0, 2}));
  b->einstellung_setzen("prio_farben", QVariantList{7, 7, 7});
  EXPECT_EQ(b->einstellungen().value("prio_farben").toList(), (QVariantList{7, 7, 7}));
}

TEST_F(Seite, TheWakePhraseSwitchGoesThroughListening) {
  auto b = bruecke();
  b->einstellung_setzen("weckwort_an", 1);
  EXPECT_TRUE(b->weckwortAn());
  EXPECT_TRUE(b->zuhoeren());
}

TEST_F(Seite, AColourIsSetOnlyForTheThreeLevels) {
  auto b = bruecke();
  QSignalSpy einst(b.get(), &SprachnotizenBruecke::einstellungenChanged);
  b->farbe_setzen(3, 1);
  b->farbe_setzen(-1, 1);
  EXPECT_EQ(einst.count(), 0);
  b->farbe_setzen(0, 5);
  EXPECT_EQ(b->einstellungen().value("prio_farben").toList().value(0), 5);
}

TEST_F(Seite, ZoomStepsSaveOnlyAChange) {
  auto b = bruecke();
  QSignalSpy einst(b.get(), &SprachnotizenBruecke::einstellungenChanged);
  b->zoom_schritt(0);
  EXPECT_EQ(einst.count(), 0) << "already at 100";
  for (int i = 0; i < 15; ++i) b->zoom_schritt(1);
  EXPECT_EQ(b->zoomProzent(), 200);
  const int bei_200 = einst.count();
  b->zoom_schritt(1);
  EXPECT_EQ(einst.count(), bei_200);
  b->zoom_schritt(0);
  EXPECT_EQ(b->zoomProzent(), 100);
  EXPECT_TRUE(spur->alle().empty()) << "the zoom is the page's, not the service's";
}

TEST_F(Seite, TheHintsAreAcknowledgedWithoutTellingTheService) {
  auto b = bruecke();
  b->willkommen_verstanden();
  EXPECT_FALSE(b->willkommen());
  EXPECT_FALSE(b->einfuehrung());
  b->hintergrund_hinweis_gesehen();
  EXPECT_EQ(b->einstellungen().value("hintergrund_hinweis_gesehen"), true);
  EXPECT_TRUE(spur->alle().empty());
}

TEST_F(Seite, TheIntroductionSwitchesListeningOnOnlyWhenAskedAndNeeded) {
  auto b = bruecke();
  b->einfuehrung_fertig(false);
  EXPECT_FALSE(b->einfuehrung());
  EXPECT_FALSE(b->zuhoeren());
  b->einfuehrung_fertig(true);
  EXPECT_TRUE(b->zuhoeren());
  QSignalSpy zuhoeren(b.get(), &SprachnotizenBruecke::zuhoerenChanged);
  b->einfuehrung_fertig(true);
  EXPECT_EQ(zuhoeren.count(), 0);
}

TEST_F(Seite, ActionsThatOpenASectionOrPageReturnWhereToGo) {
  auto b = bruecke();
  QSignalSpy toast(b.get(), &SprachnotizenBruecke::toastChanged);
  const std::pair<int, const char*> faelle[] = {{0, ""},          {1, "mikrofon"}, {6, "schluessel"}, {7, "ablage"},
                                                {8, "erweitert"}, {42, ""},        {-1, ""},          {5, ""}};
  for (const auto& [n, ziel] : faelle) EXPECT_EQ(b->handlung(n), ziel) << n;
  EXPECT_EQ(geoeffnet, (std::vector<std::pair<std::string, std::string>>{{std::string(notiz_dashboard::OLLAMA_SEITE), ""}}));
  EXPECT_EQ(toast.count(), 0);
  EXPECT_TRUE(spur->alle().empty());
}

TEST_F(Seite, ServiceActionsRunOnTheServiceOrSayNotYet) {
  auto b = bruecke();
  for (int n : {2, 3, 4, 9}) EXPECT_EQ(b->handlung(n), "");
  EXPECT_EQ(spur->alle(), (std::vector<std::string>{"handlung 2", "handlung 3", "handlung 4", "handlung 9"}));

  auto ersatz = mit(std::make_shared<Kern>(spur));
  EXPECT_EQ(ersatz->handlung(2), "");
  EXPECT_EQ(spur->alle(), (std::vector<std::string>{"zuhoeren aus", "zuhoeren aus"})) << "restarted as wished: off";
  ersatz->handlung(9);
  EXPECT_EQ(ersatz->toast().value("schluessel"), "nd.toast.noch_nicht");
  EXPECT_EQ(ersatz->toast().value("symbol"), 2);

  SprachnotizenBruecke ohne(nullptr, optionen(buch));
  const int gebaut_vorher = gebaut;
  ohne.handlung(3);
  EXPECT_EQ(ohne.toast().value("schluessel"), "nd.toast.noch_nicht");
  EXPECT_EQ(gebaut, gebaut_vorher);
}

TEST_F(Seite, WarmingUpBuildsTheServiceTheToneTestNever) {
  SprachnotizenBruecke b(nullptr, optionen(buch));
  b.ton_testen();
  EXPECT_EQ(gebaut, 0);
  EXPECT_EQ(b.toast().value("schluessel"), "nd.toast.noch_nicht");
  b.vorwaermen();
  EXPECT_EQ(gebaut, 1);
  b.ton_testen();
  const auto aufrufe = spur->alle();
  EXPECT_NE(std::find(aufrufe.begin(), aufrufe.end(), "vorwaermen"), aufrufe.end());
  EXPECT_EQ(aufrufe.back(), "ton");
}

TEST_F(Seite, TheFallbackIsNotWarmedUp) {
  auto o = optionen(buch);
  o.fabrik = [](const auto&, Rueckrufe) -> std::shared_ptr<NotizDienst> { throw std::runtime_error("kein Dienst"); };
  o.notdienst = [this](const auto&, Rueckrufe) { return buch; };
  SprachnotizenBruecke b(nullptr, o);
  b.vorwaermen();
  ASSERT_TRUE(b._ist_notdienst());
  const auto aufrufe = spur->alle();
  EXPECT_EQ(std::find(aufrufe.begin(), aufrufe.end(), "vorwaermen"), aufrufe.end());
}

}  // namespace
}  // namespace quorvel::sprachnotizen_bruecke
