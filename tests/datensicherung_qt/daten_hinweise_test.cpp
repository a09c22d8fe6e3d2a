#include "update/datensicherung/qt/daten_hinweise.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "../datensicherung/fixture.h"
#include "core/config.h"
#include "core/config_appdata.h"
#include "core/kaputt_sicherung.h"
#include "qt_app.h"

namespace quorvel::daten_hinweise {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

class Hinweise : public datensicherung::testing::Fixture {
 protected:
  void SetUp() override {
    quorvel::testing::qt_app<QGuiApplication>();
    Fixture::SetUp();
  }
  static std::vector<std::string> ids(const Json& liste) {
    std::vector<std::string> out;
    for (const auto& h : liste) out.push_back(h["id"]);
    return out;
  }
};

TEST_F(Hinweise, NoticesInOrderClosedPerKindAndNoSignalWithoutChange) {
  config::Config cfg(Json{{"sicherung_fehler", "voll"},
                          {"settings_replaced", {{"ton.modus", {{"alt", "a"}, {"neu", "b"}}},
                                                 {"leise", {{"alt", 1}, {"hinweis", false}}}}}});
  const fs::path kaputt = config::appdata_dir() / "stats.json";
  schreiben(kaputt, "kaputt");
  const auto meldung = kaputt_sicherung::beiseite(kaputt, "test");
  ASSERT_TRUE(meldung);

  DatenHinweise h(cfg, nullptr, 0,
                  {.hat = [](const std::string& k) { return k == "daten.hinweis.sicherung"; },
                   .t = [](const std::string& k, const auto&) { return "übersetzt:" + k; }});
  QSignalSpy geaendert(&h, &DatenHinweise::hinweiseChanged);
  const Json liste = sammeln(cfg);
  EXPECT_EQ(ids(liste), (std::vector<std::string>{"kaputt:" + meldung->value("id", std::string()),
                                                  "einstellung:ton.modus", "sicherung:fehler"}));
  EXPECT_EQ(liste[0]["text"], kaputt_sicherung::text_fuer(*meldung));
  EXPECT_TRUE(liste[1]["text"].get<std::string>().ends_with(
      ": Deine frühere Wahl gibt es nicht mehr. Sie bleibt gespeichert und kommt zurück, falls die Option wieder da "
      "ist."));
  EXPECT_EQ(liste[2]["text"], "Die Sicherung im Dokumente-Ordner hat nicht geklappt. Deine Daten sind trotzdem hier.");
  ASSERT_EQ(h.anzahl(), 3);
  EXPECT_EQ(h.hinweise()[2].toMap()["text"].toString().toStdString(), "übersetzt:daten.hinweis.sicherung");

  h.neuLaden();
  EXPECT_EQ(geaendert.count(), 0);

  h.schliessen("sicherung:egal");
  EXPECT_EQ(cfg.get("sicherung_fehler", Json()), "");
  h.schliessen("einstellung:ton.modus");
  EXPECT_EQ(cfg.kopie()["settings_replaced"]["ton.modus"]["gezeigt"], true);
  h.schliessen("kaputt:" + QString::fromStdString(meldung->value("id", std::string())));
  EXPECT_EQ(h.anzahl(), 0);
  EXPECT_EQ(geaendert.count(), 3);
  EXPECT_TRUE(kaputt_sicherung::offene_meldungen().empty());

  for (const char* falsch : {"einstellung:fehlt", "andere:x", "", "kaputt:nie"}) {
    EXPECT_FALSE(daten_hinweise::schliessen(cfg, falsch)) << falsch;
  }
  EXPECT_EQ(geaendert.count(), 3);
}

}  // namespace
}  // namespace quorvel::daten_hinweise
