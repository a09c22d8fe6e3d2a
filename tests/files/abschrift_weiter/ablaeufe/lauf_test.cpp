#include "files/abschrift_weiter/ablaeufe/lauf.h"

#include <gtest/gtest.h>

#include "core/logging.h"
#include "log_fang.h"
#include "sessions/sitzung_ki/sitzung_ki.h"

#include <stdexcept>

namespace quorvel::abschrift_weiter::ablaeufe {
namespace {

using sitzung_ki::KiAbgebrochen;
using sitzung_ki::KiFehler;

Ablauf kette(std::vector<Json> schritte) {
  return pruefe_ablauf({{"id", "k1"}, {"name", "K"}, {"schritte", schritte}});
}

// Runs each step by a script: a step may report progress, throw, or cancel.
struct SkriptWerk : Werk {
  std::function<void(std::size_t nr, const Fortschritt&, const Abbruch&)> tu = [](std::size_t, auto&, auto&) {};
  std::vector<std::string> gerufen;
  std::vector<std::size_t> gesehen_saetze;

  Aktuell schritt(const Schritt& s, const Aktuell& a, const Fortschritt& f, const Abbruch& w) {
    gerufen.push_back(s.art);
    gesehen_saetze.push_back(a.saetze.size());
    tu(gerufen.size(), f, w);
    Aktuell neu = a;
    neu.saetze.push_back({{"text", s.art}});
    return neu;
  }
  Aktuell text_schritt(const Schritt& s, const Aktuell& a, const Fortschritt& f, const Abbruch& w) override {
    return schritt(s, a, f, w);
  }
  Aktuell ergebnis_schritt(const Schritt& s, const Aktuell& a, const Fortschritt& f, const Abbruch& w) override {
    return schritt(s, a, f, w);
  }
  void ausgabe_schritt(const Schritt& s, const Aktuell& a) override {
    gerufen.push_back(s.art);
    gesehen_saetze.push_back(a.saetze.size());
    tu(gerufen.size(), {}, {});
  }
  bool ki_bereit() override { return true; }
};

std::vector<std::string> zustaende(const LaufStand& s) {
  std::vector<std::string> aus;
  for (const Json& e : s.liste()) aus.push_back(e["zustand"]);
  return aus;
}

const Ablauf DREI = kette({{{"art", "sauber"}}, {{"art", "kurzfassung"}}, {{"art", "zwischenablage"}}});

TEST(Kettenlauf, ASuccessfulRunEndsFinishedWithEveryStepDone) {
  SkriptWerk w;
  auto stand = neuer_stand(DREI);
  EXPECT_EQ(stand->zustand(), "rechnet");
  std::vector<double> anteile;
  fuehre_aus(DREI, {Json{{"text", "a"}}}, w, *stand, [&](const LaufStand& s) { anteile.push_back(s.anteil()); });
  EXPECT_EQ(stand->zustand(), "fertig");
  EXPECT_EQ(stand->schritt(), 3);
  EXPECT_EQ(stand->anteil(), 1.0);
  EXPECT_EQ(zustaende(*stand), (std::vector<std::string>{"fertig", "fertig", "fertig"}));
  for (const Json& e : stand->liste()) EXPECT_EQ(e["fehler"], "");
  EXPECT_EQ(w.gerufen, (std::vector<std::string>{"sauber", "kurzfassung", "zwischenablage"}));
  // The output step sees what the result step returned; the engine passes values on only.
  EXPECT_EQ(w.gesehen_saetze, (std::vector<std::size_t>{1, 2, 3}));
  EXPECT_EQ(anteile.size(), 7u);
}

TEST(Kettenlauf, CancelBeforeTheStartCallsNothing) {
  SkriptWerk w;
  auto stand = neuer_stand(DREI);
  int meldungen = 0;
  fuehre_aus(DREI, {}, w, *stand, [&](const LaufStand&) { ++meldungen; }, [] { return true; });
  EXPECT_EQ(stand->zustand(), "abgebrochen");
  EXPECT_EQ(stand->schritt(), 0);
  EXPECT_EQ(stand->anteil(), 0.0);
  EXPECT_EQ(zustaende(*stand), (std::vector<std::string>{"wartet", "wartet", "wartet"}));
  EXPECT_EQ(meldungen, 1);
  EXPECT_TRUE(w.gerufen.empty());
}

TEST(Kettenlauf, ProgressIsClampedAndShownWithinTheWholeChain) {
  const Ablauf vier = kette({{{"art", "sauber"}}, {{"art", "kurzfassung"}}, {{"art", "zwischenablage"}}, {{"art", "datei"}}});
  SkriptWerk w;
  auto stand = neuer_stand(vier);
  std::vector<Json> bilder;
  w.tu = [&](std::size_t nr, const Werk::Fortschritt& f, const Werk::Abbruch&) {
    if (nr != 2) return;
    f(0.5);
    bilder.push_back(stand->als_dict());
    f(1.7);
    bilder.push_back(stand->als_dict());
    f(-0.2);
    bilder.push_back(stand->als_dict());
    throw KiAbgebrochen();
  };
  fuehre_aus(vier, {}, w, *stand);
  EXPECT_EQ(bilder[0]["anteil"], 0.375);
  EXPECT_EQ(bilder[1]["anteil"], 0.5);
  EXPECT_EQ(bilder[2]["anteil"], 0.25);
  EXPECT_EQ(bilder[0]["schritt"], 2);
  EXPECT_EQ(stand->zustand(), "abgebrochen");
  EXPECT_EQ(stand->schritt(), 2);
  EXPECT_EQ(stand->anteil(), 0.25);
  EXPECT_EQ(zustaende(*stand), (std::vector<std::string>{"fertig", "wartet", "wartet", "wartet"}));
}

TEST(Kettenlauf, FailuresAreRecordedWithTheirCode) {
  struct Fall {
    std::function<void()> wirf;
    std::string code;
    bool warnung;
  };
  const std::vector<Fall> faelle = {
      {[] { throw KiFehler("network"); }, "network", false},
      {[] { throw KiFehler("Network"); }, "internal", false},
      {[] { throw KiFehler("a-b"); }, "internal", false},
      {[] { throw KiFehler("a1"); }, "internal", false},
      {[] { throw KiFehler(std::string(33, 'a')); }, "internal", false},
      {[] { throw KiFehler(std::string(32, 'a')); }, std::string(32, 'a'), false},
      {[] { throw AblaufFehler("zwischenablage"); }, "zwischenablage", false},
      {[] { throw std::runtime_error("geheimer Text"); }, "internal", true},
      {[] { throw 7; }, "internal", true},
  };
  for (const Fall& f : faelle) {
    auto fang = std::make_shared<testing::LogFang>();
    logging::get("abschrift_weiter.ablaeufe").add_handler(fang);
    SkriptWerk w;
    w.tu = [&](std::size_t nr, auto&, auto&) {
      if (nr == 1) f.wirf();
    };
    auto stand = neuer_stand(DREI);
    fuehre_aus(DREI, {}, w, *stand);
    logging::get("abschrift_weiter.ablaeufe").remove_handler(fang);
    EXPECT_EQ(stand->zustand(), "fehler");
    EXPECT_EQ(stand->liste()[0]["fehler"], f.code);
    EXPECT_EQ(zustaende(*stand), (std::vector<std::string>{"fehler", "wartet", "wartet"}));
    EXPECT_EQ(w.gerufen.size(), 1u);
    const auto zeilen = fang->zeilen();
    ASSERT_EQ(zeilen.size(), f.warnung ? 1u : 0u) << f.code;
    if (f.warnung) {
      EXPECT_EQ(zeilen[0].rfind("weiter: Schritt sauber unerwartet gescheitert (", 0), 0u);
      EXPECT_EQ(zeilen[0].find("geheim"), std::string::npos);
    }
  }
}

TEST(Kettenlauf, FailingCallbacksNeverEndTheRun) {
  SkriptWerk w;
  auto stand = neuer_stand(DREI);
  fuehre_aus(DREI, {}, w, *stand, [](const LaufStand&) { throw std::runtime_error("x"); },
             []() -> bool { throw std::runtime_error("y"); });
  EXPECT_EQ(stand->zustand(), "fertig");
  EXPECT_EQ(w.gerufen.size(), 3u);
}

TEST(Kettenlauf, ACancelMarkIsFinalForTheOldWorker) {
  SkriptWerk w;
  auto stand = neuer_stand(DREI);
  w.tu = [&](std::size_t nr, auto&, auto&) {
    if (nr == 2) stand->abbrechen();
  };
  fuehre_aus(DREI, {}, w, *stand);
  EXPECT_EQ(stand->zustand(), "abgebrochen");
  EXPECT_EQ(zustaende(*stand), (std::vector<std::string>{"fertig", "laeuft", "wartet"}));
}

TEST(Kettenlauf, TheSnapshotIsACopyWithRoundedShare) {
  auto stand = neuer_stand(DREI);
  stand->setze_anteil(0.37549);
  Json bild = stand->als_dict();
  EXPECT_EQ(bild["anteil"], 0.375);
  EXPECT_EQ(bild["ablaufId"], "k1");
  EXPECT_EQ(bild["schritte"], 3);
  bild["schritteListe"][0]["zustand"] = "fertig";
  EXPECT_EQ(stand->liste()[0]["zustand"], "wartet");
  EXPECT_EQ(stand->als_dict()["schritteListe"][0], Json::parse(R"({"art": "sauber", "zustand": "wartet", "fehler": ""})"));
}

}  // namespace
}  // namespace quorvel::abschrift_weiter::ablaeufe
