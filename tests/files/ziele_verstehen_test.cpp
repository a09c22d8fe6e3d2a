#include "files/konverter/ziele_verstehen.h"

#include <gtest/gtest.h>

#include <thread>

namespace quorvel::konverter::ziele_verstehen {
namespace {

using erkennung::Typ;
using texte::T;

VerstehenZiel ziel(const std::string& id, int ordnung = 100, std::set<Typ> typen = {Typ::AUDIO}) {
  VerstehenZiel z;
  z.id = id;
  z.name = T("x." + id, id);
  z.endung = ".txt";
  z.typen = std::move(typen);
  z.ordnung = ordnung;
  return z;
}

class Register : public ::testing::Test {
 protected:
  void TearDown() override {
    for (const auto& z : alle()) entferne(z->id);
  }
  static erkennung::Erkannt ton() { return {"a.wav", Typ::AUDIO, "wav", "WAV-Audio"}; }
  static std::vector<std::string> ids(const std::vector<ziele::Ziel>& l) {
    std::vector<std::string> a;
    for (const auto& z : l) a.push_back(z.id);
    return a;
  }
};

TEST_F(Register, EmptyRegistry) {
  EXPECT_TRUE(alle().empty());
  EXPECT_TRUE(ziele_fuer_erkannt(ton()).empty());
}

TEST_F(Register, IdsMustBeClean) {
  for (const char* id : {"", " x", "x ", "\tx"}) {
    try {
      registriere(ziel(id));
      ADD_FAILURE() << id;
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), "Ziel braucht eine Kennung");
    }
  }
  EXPECT_TRUE(alle().empty());
}

TEST_F(Register, OrderReplacementAndRemoval) {
  registriere(ziel("v_b", 10));
  registriere(ziel("v_a", 10));
  registriere(ziel("v_ohne"));
  registriere(ziel("v_c", 5));
  auto zweit = ziel("v_c", 50);
  zweit.endung = ".srt";
  registriere(zweit);
  std::vector<std::string> reihe;
  for (const auto& z : alle()) reihe.push_back(z->id);
  EXPECT_EQ(reihe, (std::vector<std::string>{"v_a", "v_b", "v_c", "v_ohne"}));
  EXPECT_EQ(finde("v_c")->endung, ".srt");
  EXPECT_FALSE(entferne("gibt-es-nicht"));
  EXPECT_TRUE(entferne("v_c"));
  EXPECT_FALSE(finde("v_c"));
  EXPECT_FALSE(ist_verstehen("v_c"));
}

TEST_F(Register, TheListByKindCheckAndHint) {
  int pruefungen_bild = 0;
  auto bild = ziel("v_bild", 1, {Typ::BILD});
  bild.pruefe = [&](const erkennung::Erkannt&) {
    ++pruefungen_bild;
    return Pruefung{};
  };
  registriere(bild);
  auto nein = ziel("v_nein", 2);
  nein.pruefe = [](const erkennung::Erkannt&) { return Pruefung{false, T("x.n", "Nein"), {}}; };
  registriere(nein);
  auto wirft = ziel("v_wirft", 3);
  wirft.pruefe = [](const erkennung::Erkannt&) -> Pruefung { throw std::runtime_error("kaputt"); };
  registriere(wirft);
  auto hinweis = ziel("v_hinweis", 4);
  hinweis.hinweis = T("x.h", "Stehend");
  registriere(hinweis);
  auto eigener = ziel("v_eigen", 5);
  eigener.hinweis = T("x.h", "Stehend");
  eigener.pruefe = [](const erkennung::Erkannt&) { return Pruefung{true, {}, T("x.e", "Eigen")}; };
  registriere(eigener);
  // A check that asks the registry itself must not deadlock.
  auto fragt = ziel("v_fragt", 6);
  fragt.pruefe = [](const erkennung::Erkannt&) { return Pruefung{!alle().empty(), {}, {}}; };
  registriere(fragt);

  const auto liste = ziele_fuer_erkannt(ton());
  EXPECT_EQ(ids(liste), (std::vector<std::string>{"v_hinweis", "v_eigen", "v_fragt", "v_nein", "v_wirft"}));
  EXPECT_EQ(pruefungen_bild, 0);
  EXPECT_EQ(liste[0].hinweis.text(), "Stehend");
  EXPECT_EQ(liste[1].hinweis.text(), "Eigen");
  EXPECT_EQ(liste[3].grund.text(), "Nein");
  EXPECT_EQ(liste[4].grund.k(), "konv.m.pruefungFehlt");
  for (const auto& z : liste) {
    EXPECT_EQ(z.gruppe, "verstehen");
    EXPECT_EQ(z.ausgabe_typ, Typ::AUDIO);
    EXPECT_FALSE(z.qualitaet_moeglich || z.zielgroesse_moeglich || z.verlustfrei || z.nur_ton);
  }
}

TEST_F(Register, RunningATarget) {
  const fehler::Abbruch ab;
  try {
    ausfuehren("v_fehlt", {}, {}, ab);
    ADD_FAILURE();
  } catch (const fehler::KonverterFehler& e) {
    EXPECT_EQ(e.code, "K-ZIEL");
  }
  auto leer = ziel("v_leer");
  leer.ausfuehren = [](const VerstehenAuftrag&, const ausfuehrung::Fortschritt&, const fehler::Abbruch&) {
    return std::optional<VerstehenErgebnis>();
  };
  registriere(leer);
  try {
    ausfuehren("v_leer", {}, {}, ab);
    ADD_FAILURE();
  } catch (const fehler::KonverterFehler& e) {
    EXPECT_EQ(e.code, "K-ZIEL-ERGEBNIS");
    EXPECT_NE(e.technisch.find("v_leer"), std::string::npos);
    EXPECT_EQ(e.meldung.k(), "konv.m.unbekannt");
  }
  auto bricht = ziel("v_bricht");
  bricht.ausfuehren = [](const VerstehenAuftrag&, const ausfuehrung::Fortschritt&,
                         const fehler::Abbruch& a) -> std::optional<VerstehenErgebnis> {
    a.setzen();
    a.pruefen();
    return std::nullopt;
  };
  registriere(bricht);
  EXPECT_THROW(ausfuehren("v_bricht", {}, {}, fehler::Abbruch()), fehler::KonverterAbbruch);
  VerstehenAuftrag a;
  a.quelle = "q";
  EXPECT_EQ(a.alle_quellen(), std::vector<std::filesystem::path>{"q"});
  a.quellen = {"x", "y"};
  EXPECT_EQ(a.alle_quellen(), (std::vector<std::filesystem::path>{"x", "y"}));
}

// Registering, listing and removing from several threads at once.
TEST_F(Register, ManyThreadsAtOnce) {
  std::vector<std::jthread> faeden;
  for (int t = 0; t < 4; ++t) {
    faeden.emplace_back([t] {
      for (int i = 0; i < 200; ++i) {
        const std::string id = "v_" + std::to_string(t) + "_" + std::to_string(i % 5);
        registriere(ziel(id, i % 7));
        ziele_fuer_erkannt(ton());
        if (i % 3 == 0) entferne(id);
      }
    });
  }
  faeden.clear();
  for (const auto& z : alle()) EXPECT_EQ(finde(z->id), z);
}

}  // namespace
}  // namespace quorvel::konverter::ziele_verstehen
