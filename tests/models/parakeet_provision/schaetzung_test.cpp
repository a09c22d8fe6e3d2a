#include "fixture.h"

namespace quorvel::parakeet_provision::testing {
namespace {

class ParakeetSchaetzungTest : public PufferTest {
 protected:
  static void laufzeit_laedt() { set_laufzeit_probe([](const std::string&) { return true; }); }
};

TEST_F(ParakeetSchaetzungTest, BlockAndMegabyteRounding) {
  struct Fall {
    std::int64_t bytes, bloecke;
  };
  for (const Fall& f : {Fall{0, 0}, Fall{1, 4096}, Fall{4096, 4096}, Fall{4097, 8192}, Fall{-1, 0},
                        Fall{17745600, 17747968}}) {
    EXPECT_EQ(_auf_bloecke(f.bytes), f.bloecke) << f.bytes;
  }
  EXPECT_EQ(mb_aufgerundet(939000000), 939);
  EXPECT_EQ(mb_aufgerundet(939000001), 940);
  EXPECT_EQ(mb_aufgerundet(1), 1);
  for (const nlohmann::json& nichts : {nlohmann::json(0), nlohmann::json(-5), nlohmann::json("viel"), nlohmann::json()}) {
    EXPECT_EQ(mb_aufgerundet(nichts), 0) << nichts.dump();
  }
}

TEST_F(ParakeetSchaetzungTest, FixedPartsOfEachPackage) {
  const std::string lz = laufzeit_asset();
  EXPECT_EQ(_marker_bytes(MODELL, true), 198);
  EXPECT_EQ(_marker_bytes(MODELL, false), 173);
  EXPECT_EQ(_marker_bytes(lz, false), 20021);
  EXPECT_EQ(_verschnitt(MODELL), 14181);
  EXPECT_EQ(_verschnitt(lz), 815545);
  EXPECT_EQ(_paketbeilage(MODELL, true), 20480);
  EXPECT_EQ(_paketbeilage(MODELL, false), 0);
  EXPECT_EQ(_paketbeilage(lz, true), 0);
  EXPECT_EQ(_dazu(lz), 836025);
  EXPECT_EQ(_dazu(MODELL, true), 38757);
  EXPECT_EQ(_dazu(MODELL, false), 18277);
  EXPECT_EQ(_zip_obergrenze(MODELL), 670906523);
  EXPECT_EQ(_zip_obergrenze(lz), 46755399);
}

TEST_F(ParakeetSchaetzungTest, RouteFiguresWithEmptyBuffer) {
  const std::string lz = laufzeit_asset();
  EXPECT_EQ(_voraussichtlich(MODELL, leer, dl), 670906523);
  EXPECT_EQ(_leitung_zip(dl, MODELL, leer), 670906523);
  EXPECT_EQ(_bedarf_zip(dl, MODELL, leer), 1341562880);
  EXPECT_EQ(_leitung_hf(dl, MODELL, leer), 670619803);
  EXPECT_EQ(_bedarf_hf(dl, MODELL, leer), 670638080);
  EXPECT_EQ(_neu_zu_belegen(dl), 670629888);
  EXPECT_EQ(_leitung_zip(dl, lz, leer), 46755399);
  EXPECT_EQ(_bedarf_zip(dl, lz, leer), 94060544);
  // A size of 0, a missing size and an empty entry all mean "not known".
  for (const Json& info : {Json{{"size", 0}}, Json{{"sha256", std::string(64, 'a')}}, leer}) {
    EXPECT_EQ(_voraussichtlich(MODELL, info, dl), 670906523) << info.dump();
  }
  EXPECT_EQ(_voraussichtlich(MODELL, Json{{"size", 500}}, dl), 500);
}

TEST_F(ParakeetSchaetzungTest, BufferIsCountedInBytesForTheLineAndInBlocksForTheDisk) {
  EXPECT_EQ(_puffer_inhalt(work() / "fehlt", {MODELL}), 0);
  puffer(MODELL, 600000000);
  puffer(MODELL + ".part", 1000);
  EXPECT_EQ(_puffer_inhalt(dl, {MODELL}), 600001000);
  EXPECT_EQ(_puffer_bloecke(dl, {MODELL}), 600006656);
  // A finished archive is the expected size; its ".part" is only a beginning.
  EXPECT_EQ(_voraussichtlich(MODELL, leer, dl), 600000000);
  EXPECT_EQ(_leitung_zip(dl, MODELL, leer), 0);
  puffer("vocab.txt", 0);
  puffer("config.json", 1);
  EXPECT_EQ(_puffer_bloecke(dl, {"vocab.txt", "config.json"}), 4096);
  // A file larger than the catalogue says clamps only its own rest.
  puffer("nemo128.onnx", 999999);
  auto rest = _offener_rest(dl);
  EXPECT_EQ(rest[2].second, 0);
  EXPECT_EQ(rest[0].second, 652183999);
  EXPECT_EQ(rest[4].second, 96);
}

TEST_F(ParakeetSchaetzungTest, HalfArchiveLowersLineByBytesAndDiskByBlocks) {
  puffer(MODELL + ".part", 100000);
  EXPECT_EQ(_voraussichtlich(MODELL, leer, dl), 670906523);
  EXPECT_EQ(_leitung_zip(dl, MODELL, leer), 670906523 - 100000);
  EXPECT_EQ(_bedarf_zip(dl, MODELL, leer), 1341562880 - _auf_bloecke(100000));
}

TEST_F(ParakeetSchaetzungTest, EncoderCompleteInTheBuffer) {
  puffer("encoder-model.int8.onnx", 652183999);
  EXPECT_EQ(_leitung_hf(dl, MODELL, leer), 18435804);
  EXPECT_EQ(_bedarf_hf(dl, MODELL, leer), 18452480);
}

// The worked figures of the settings card: (bytes to load, space to free).
TEST_F(ParakeetSchaetzungTest, CardFiguresFollowTheRunsRouteChoice) {
  EXPECT_EQ(platzbedarf_bytes(), 986398720);
  EXPECT_EQ(platzbedarf_mb(), 987);
  EXPECT_EQ(groesse_bytes(), 46755399 + 670619803);

  laufzeit_laedt();
  auto wahl = _wege_je_schritt(Manifest::object());
  ASSERT_EQ(wahl.size(), 1u);
  EXPECT_EQ(wahl[0].asset, MODELL);
  EXPECT_EQ(wahl[0].weg.weg, Weg::Hf);
  EXPECT_EQ(wahl[0].platz, 670638080);
  EXPECT_EQ(groesse_bytes(), 670619803);
  EXPECT_EQ(platzbedarf_bytes(), 939073536);
  EXPECT_EQ(platzbedarf_mb(), 940);

  puffer("encoder-model.int8.onnx.part", 619574799);
  EXPECT_EQ(_wege_je_schritt(Manifest::object())[0].weg.weg, Weg::Hf);
  EXPECT_EQ(groesse_bytes(), 51045004);
}

TEST_F(ParakeetSchaetzungTest, FinishedArchiveInTheBufferTurnsTheChoiceToThePackedRoute) {
  laufzeit_laedt();
  puffer(MODELL, 670638577);
  EXPECT_EQ(_wege_je_schritt(Manifest::object())[0].weg.weg, Weg::Zip);
  EXPECT_EQ(groesse_bytes(), 0);
  EXPECT_EQ(platzbedarf_bytes(), 939089920);
  EXPECT_EQ(platzbedarf_mb(), 940);
}

TEST_F(ParakeetSchaetzungTest, HalfArchiveBesideAFinishedSingleFileCountsOnlyItsOwnRest) {
  laufzeit_laedt();
  puffer(MODELL + ".part", 660000000);
  puffer("vocab.txt", 93939);
  EXPECT_EQ(_wege_je_schritt(Manifest::object())[0].weg.weg, Weg::Zip);
  EXPECT_EQ(groesse_bytes(), 670906523 - 660000000);
}

TEST_F(ParakeetSchaetzungTest, OnlyTheRuntimeMissingAndNothingMissing) {
  modell_ablegen(eigen());
  auto wahl = _wege_je_schritt(Manifest::object());
  ASSERT_EQ(wahl.size(), 1u);
  EXPECT_EQ(wahl[0].weg.weg, Weg::Zip);
  EXPECT_EQ(platzbedarf_bytes(), 362496000);
  EXPECT_EQ(platzbedarf_mb(), 363);
  laufzeit_laedt();
  EXPECT_TRUE(_wege_je_schritt(Manifest::object()).empty());
  EXPECT_EQ(platzbedarf_bytes(), 0);
  EXPECT_EQ(platzbedarf_mb(), 0);
  EXPECT_EQ(groesse_bytes(), 0);
}

TEST_F(ParakeetSchaetzungTest, RememberedManifestIsUsedUnlessAnEmptyOneIsPassed) {
  laufzeit_laedt();
  puffer(MODELL, 1000);  // a finished archive a manifest contradicts
  _merken(Manifest{{MODELL, {{"size", 5000}}}});
  EXPECT_EQ(_leitung_zip(dl, MODELL, Json{{"size", 5000}}), 4000);
  EXPECT_EQ(groesse_bytes(), 4000);
  EXPECT_EQ(groesse_bytes(Manifest::object()), 0);
}

TEST_F(ParakeetSchaetzungTest, WhatAStepLeavesNeverGoesNegative) {
  EXPECT_EQ(_bleibt_liegen(laufzeit_asset(), dl, true), 47325184);
  puffer("encoder-model.int8.onnx", 700000000);
  EXPECT_EQ(_bleibt_liegen(MODELL, dl, false), 0);
}

}  // namespace
}  // namespace quorvel::parakeet_provision::testing
