#include <QSignalSpy>

#include <gtest/gtest.h>

#include <new>

#include "aufbau.h"

namespace quorvel::sprecher::qt::test {
namespace {

// A catalogue of two deliverable files and the user's own model.
struct Katalog {
  std::mutex m;
  bool erlaubt = true;
  std::vector<std::string> fehlt = {"seg", "stimme"};
  std::map<std::string, std::uintmax_t> groessen = {{"seg", 6000000}, {"stimme", 4000000}};
  // Per file: the bytes reported, then whether it fails afterwards.
  std::map<std::string, std::vector<std::uintmax_t>> meldungen = {{"seg", {6000000}}, {"stimme", {2000000, 4000000}}};
  std::map<std::string, std::function<void()>> wirft;
  std::vector<std::string> geholt;

  Modelle dienste() {
    Modelle d;
    d.laden_erlaubt = [this] { return erlaubt; };
    d.stimmen_status = [](std::string_view) -> Json { throw std::runtime_error("Katalog"); };
    d.fehlende = [this](std::string_view) {
      std::lock_guard l(m);
      return fehlt;
    };
    d.lieferbar = [this](std::string_view k) { return groessen.count(std::string(k)) > 0; };
    d.groesse = [this](std::string_view k) { return groessen.at(std::string(k)); };
    d.herunterladen = [this](std::string_view k, const modelle::Fortschritt& f) {
      const std::string id(k);
      for (std::uintmax_t n : meldungen[id]) f(n, groessen.at(id));
      if (auto it = wirft.find(id); it != wirft.end()) it->second();
      std::lock_guard l(m);
      geholt.push_back(id);
      std::erase(fehlt, id);
    };
    d.eigenes = [] { return std::optional<Json>(); };
    d.eigenes_setzen = [](const std::string& p) {
      return p.empty() ? std::pair<bool, std::string>{false, "keine_datei"} : std::pair<bool, std::string>{true, ""};
    };
    d.eigenes_entfernen = [] {};
    return d;
  }
};

TEST(SprecherModelle, AnteilLaeuftUeberAlleDateienUndBleibtBeiEins) {
  Katalog k;
  k.meldungen["stimme"] = {2000000, 5000000};  // more than its catalogue size
  Aufbau a;
  a.teile.modelle = k.dienste();
  auto b = a.machen();
  std::vector<double> gesehen;
  QObject::connect(b.get(), &SprecherBruecke::zustandGeaendert, [&] { gesehen.push_back(b->modelleLadeFortschritt()); });
  QSignalSpy geladen(b.get(), &SprecherBruecke::modelleGeladen);
  b->modelleLaden();
  EXPECT_TRUE(b->modelleLadenLaeuft());
  ASSERT_TRUE(geladen.wait(20000));
  ASSERT_EQ(geladen.size(), 1);
  EXPECT_TRUE(geladen[0][0].toBool());
  EXPECT_EQ(geladen[0][1].toString(), QString());
  EXPECT_EQ(gesehen, (std::vector<double>{0.0, 0.6, 0.8, 1.0, 1.0}));
  EXPECT_FALSE(b->modelleLadenLaeuft());
  EXPECT_EQ(b->modelleLadeFortschritt(), 1.0);
}

TEST(SprecherModelle, EndeDesLadensJeNachLage) {
  struct Fall {
    const char* name;
    std::vector<std::string> fehlt;
    std::function<void()> zweite_wirft;
    bool ok;
    QString code;
    double anteil;
    std::vector<std::string> geholt;
  };
  const std::vector<Fall> faelle = {
      {"nichts fehlt", {}, {}, true, "", 1.0, {}},
      {"nur das eigene", {"eigenes"}, {}, false, "eigenes_fehlt", 0.0, {}},
      {"Netz beim zweiten", {"seg", "stimme"}, [] { throw std::runtime_error("netz weg"); }, false, "netz", 0.0, {"seg"}},
      {"Speicher", {"seg", "stimme"}, [] { throw std::bad_alloc(); }, false, "speicher", 0.0, {"seg"}},
      {"eigenes und anderes bleiben", {"eigenes", "fremd"}, {}, false, "modell_fehlt", 0.0, {}},
  };
  for (const Fall& f : faelle) {
    Katalog k;
    k.fehlt = f.fehlt;
    if (f.zweite_wirft) k.wirft["stimme"] = f.zweite_wirft;
    Aufbau a;
    a.teile.modelle = k.dienste();
    auto b = a.machen();
    QSignalSpy geladen(b.get(), &SprecherBruecke::modelleGeladen);
    b->modelleLaden();
    ASSERT_TRUE(geladen.wait(20000)) << f.name;
    EXPECT_EQ(geladen[0][0].toBool(), f.ok) << f.name;
    EXPECT_EQ(geladen[0][1].toString(), f.code) << f.name;
    EXPECT_EQ(b->modelleLadeFortschritt(), f.anteil) << f.name;
    EXPECT_FALSE(b->modelleLadenLaeuft()) << f.name;
    EXPECT_EQ(k.geholt, f.geholt) << f.name;
  }
}

TEST(SprecherModelle, OhneErlaubnisSofortModellFehltOhneZustandswechsel) {
  Katalog k;
  k.erlaubt = false;
  Aufbau a;
  a.teile.modelle = k.dienste();
  auto b = a.machen();
  QSignalSpy geladen(b.get(), &SprecherBruecke::modelleGeladen);
  QSignalSpy zustand(b.get(), &SprecherBruecke::zustandGeaendert);
  b->modelleLaden();
  ASSERT_EQ(geladen.size(), 1);
  EXPECT_FALSE(geladen[0][0].toBool());
  EXPECT_EQ(geladen[0][1].toString(), QString("modell_fehlt"));
  EXPECT_TRUE(zustand.isEmpty());
  EXPECT_FALSE(b->modelleLadenLaeuft());
  EXPECT_EQ(b->_faeden(), 0u);
}

TEST(SprecherModelle, ZweiterAufrufWaehrendDesLadensTutNichts) {
  Katalog k;
  std::promise<void> weiter;
  auto warten = weiter.get_future().share();
  k.wirft["seg"] = [warten] { warten.wait(); };
  Aufbau a;
  a.teile.modelle = k.dienste();
  auto b = a.machen();
  QSignalSpy geladen(b.get(), &SprecherBruecke::modelleGeladen);
  b->modelleLaden();
  QSignalSpy zustand(b.get(), &SprecherBruecke::zustandGeaendert);
  b->modelleLaden();
  EXPECT_TRUE(zustand.isEmpty());
  EXPECT_EQ(b->_faeden(), 1u);
  weiter.set_value();
  ASSERT_TRUE(geladen.wait(20000));
  ASSERT_TRUE(ruhig(*b));
  EXPECT_EQ(geladen.size(), 1);
}

TEST(SprecherModelle, EinScheiternderStartGibtDieSperreFrei) {
  Katalog k;
  Aufbau a;
  a.teile.modelle = k.dienste();
  a.teile.lokal = []() -> std::shared_ptr<Lokal> { throw std::bad_alloc(); };
  auto b = a.machen();
  QSignalSpy geladen(b.get(), &SprecherBruecke::modelleGeladen);
  b->modelleLaden();
  ASSERT_TRUE(geladen.wait(20000));
  EXPECT_FALSE(geladen[0][0].toBool());
  EXPECT_EQ(geladen[0][1].toString(), QString("speicher"));
  EXPECT_FALSE(b->modelleLadenLaeuft());
}

TEST(SprecherModelle, LadeEreignisseGeltenAuchWaehrendEinesLaufs) {
  Aufbau a;
  a.lokal->sofort = false;
  a.ablage->anlegen("s");
  auto b = a.machen();
  b->starten("s", 0, "lokal");
  Ereignis lade;
  lade.art = Ereignis::Art::Lade;
  lade.lauf = 0;
  lade.anteil = 0.25;
  b->_verarbeiten(lade);
  EXPECT_EQ(b->modelleLadeFortschritt(), 0.25);
  a.lokal->freigeben();
  ASSERT_TRUE(ruhig(*b));
}

TEST(SprecherModelle, StatusFaelltZurueckOderFolgtDerBereitenEngine) {
  Katalog k;
  Aufbau a;
  a.teile.modelle = k.dienste();
  auto b = a.machen();
  const QVariantMap ersatz = b->modellStatus();  // the catalogue fails
  EXPECT_EQ(ersatz["zustand"].toString(), QString("nicht_ladbar"));
  EXPECT_FALSE(ersatz["bereit"].toBool());
  EXPECT_TRUE(ersatz["schritte"].toList().isEmpty());
  EXPECT_TRUE(ersatz["zu_laden"].toList().isEmpty());
  EXPECT_EQ(ersatz["zu_laden_mb"].toDouble(), 0.0);

  Modelle d = k.dienste();
  d.stimmen_status = [](std::string_view stimme) {
    EXPECT_EQ(stimme, "eigenes");
    return Json::parse(R"({"zustand":"laden","bereit":false,"zu_laden":["seg"],"zu_laden_mb":6.0,
                           "schritte":[{"id":"segmentierung","da":false},{"id":"stimme","da":true}],"eigenes_noetig":false})");
  };
  Aufbau c;
  c.teile.modelle = d;
  auto b2 = c.machen();
  const QVariantMap st = b2->modellStatus();
  EXPECT_EQ(st["zustand"].toString(), QString("bereit"));
  EXPECT_TRUE(st["bereit"].toBool());
  EXPECT_EQ(st["zu_laden"].toList(), QVariantList{QString("seg")});
  EXPECT_EQ(st["schritte"].toList().size(), 2);
  c.lokal->ist_bereit = false;
  EXPECT_EQ(b2->modellStatus()["zustand"].toString(), QString("laden"));
  EXPECT_FALSE(b2->bereit());
}

TEST(SprecherModelle, EigenesModellAlsKarte) {
  struct Fall {
    std::optional<Json> rec;
    QVariantMap erwartet;
  };
  const std::vector<Fall> faelle = {
      {std::nullopt, {{"gewaehlt", false}, {"status", "keins"}, {"pfad", ""}, {"name", ""}}},
      {Json::parse(R"({"pfad":"/m/w.onnx","name":"W","groesse":28281164,"status":"bereit"})"),
       {{"gewaehlt", true}, {"status", "bereit"}, {"pfad", "/m/w.onnx"}, {"name", "W"}, {"mb", 28.3}}},
      {Json::parse(R"({"pfad":"/m/w.onnx"})"),
       {{"gewaehlt", true}, {"status", "fehlt"}, {"pfad", "/m/w.onnx"}, {"name", ""}, {"mb", 0.0}}},
  };
  for (const Fall& f : faelle) {
    Katalog k;
    Modelle d = k.dienste();
    d.eigenes = [&] { return f.rec; };
    Aufbau a;
    a.teile.modelle = d;
    auto b = a.machen();
    const QVariantMap m = b->eigenesModell();
    EXPECT_EQ(m.keys(), f.erwartet.keys());
    for (auto it = f.erwartet.begin(); it != f.erwartet.end(); ++it)
      EXPECT_EQ(m[it.key()].toString(), it.value().toString()) << it.key().toStdString();
  }
}

TEST(SprecherModelle, EigenesModellSetzenMeldetUndBehaeltDieEingesetzteEngine) {
  Katalog k;
  Modelle d = k.dienste();
  Aufbau a;
  a.teile.modelle = d;
  auto b = a.machen();
  std::vector<std::string> reihe;
  QObject::connect(b.get(), &SprecherBruecke::eigenesGeaendert, [&] { reihe.push_back("eigenes"); });
  QObject::connect(b.get(), &SprecherBruecke::zustandGeaendert, [&] { reihe.push_back("zustand"); });
  EXPECT_EQ(b->eigenesModellSetzen(""), QString("keine_datei"));
  EXPECT_TRUE(reihe.empty());
  EXPECT_EQ(b->eigenesModellSetzen("/m/w.onnx"), QString());
  EXPECT_EQ(reihe, (std::vector<std::string>{"eigenes", "zustand"}));
  b->bereit();
  b->eigenesModellEntfernen();
  b->bereit();
  EXPECT_EQ(a.lokal_gemacht, 1);  // an injected engine is never dropped

  Modelle kaputt = k.dienste();
  kaputt.eigenes_setzen = [](const std::string&) -> std::pair<bool, std::string> { throw std::runtime_error("x"); };
  Aufbau c;
  c.teile.modelle = kaputt;
  EXPECT_EQ(c.machen()->eigenesModellSetzen("/m/w.onnx"), QString("kaputt"));
}

}  // namespace
}  // namespace quorvel::sprecher::qt::test
