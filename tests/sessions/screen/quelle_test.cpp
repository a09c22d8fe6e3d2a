#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/media/media.h"
#include "sessions/screen/bild_aufnahme_daza/fehler.h"
#include "sessions/screen/bild_aufnahme_daza/leser.h"
#include "sessions/screen/bild_aufnahme_daza/quelle.h"
#include "sessions/screen/bild_aufnahme_daza/schreiber.h"
#include "log_fang.h"
#include "medien_hilfe.h"

namespace quorvel::bild_aufnahme_daza {
namespace {

const std::string NAME = "\\\\.\\DISPLAY1";
const std::u16string NAME16 = u"\\\\.\\DISPLAY1";

// The simulated graphics stack of one test; every object it handed out
// must be given back by the end.
struct QuelleTest : ::testing::Test {
  dx::Simulation sim;

  void SetUp() override {
    dx::SimAdapter a;
    a.ausgaenge.push_back({.name = NAME16});
    sim.adapter.push_back(a);
  }
  void setzen() { dx::set_simulation(sim); }
  void TearDown() override {
    EXPECT_EQ(dx::offene_objekte(), 0);
    EXPECT_EQ(dx::gehaltene_bilder(), 0);
    EXPECT_EQ(dx::lebende_texturen(), 0);
    dx::set_simulation(std::nullopt);
  }
  static void skript(std::size_t adapter, std::size_t ausgang, std::vector<dx::SimSchritt> schritte) {
    dx::aendere_simulation([&](dx::Simulation& s) {
      auto& k = s.adapter[adapter].ausgaenge[ausgang].skript;
      k.insert(k.end(), schritte.begin(), schritte.end());
    });
  }
  // The kept image read back, one BGRA word per pixel.
  static std::vector<std::uint32_t> pixel(Quelle& q) {
    std::vector<std::uint8_t> roh(static_cast<std::size_t>(q.breite()) * q.hoehe() * 4);
    EXPECT_TRUE(q.fuelle(roh, static_cast<std::size_t>(q.breite()) * 4));
    std::vector<std::uint32_t> w(roh.size() / 4);
    std::memcpy(w.data(), roh.data(), roh.size());
    return w;
  }
};

BildFehler fehler_von(const std::function<void()>& f) {
  try {
    f();
  } catch (const BildFehler& e) {
    return e;
  }
  ADD_FAILURE() << "no BildFehler";
  return BildFehler("keiner", 0);
}

struct SuchFall {
  const char* was;
  std::function<void(dx::Simulation&)> lage;
  std::string name;
  bool gefunden;
  std::size_t adapter;  // whose output was opened
};

TEST_F(QuelleTest, OutputSearchTakesTheFirstAttachedExactName) {
  const auto zweiter = [](dx::Simulation& s) {
    dx::SimAdapter b;
    b.ausgaenge.push_back({.name = NAME16});
    s.adapter.push_back(b);
  };
  const SuchFall faelle[] = {
      {"two adapters: the lower wins", zweiter, NAME, true, 0},
      {"not attached is skipped",
       [&](dx::Simulation& s) {
         s.adapter[0].ausgaenge[0].angeschlossen = false;
         zweiter(s);
       },
       NAME, true, 1},
      {"unreadable description is skipped",
       [&](dx::Simulation& s) {
         s.adapter[0].ausgaenge[0].desc_status = dx::E_FAIL;
         zweiter(s);
       },
       NAME, true, 1},
      {"adapter without outputs is passed",
       [&](dx::Simulation& s) {
         s.adapter[0].ausgaenge.clear();
         zweiter(s);
       },
       NAME, true, 1},
      {"letter case counts", [](dx::Simulation&) {}, "\\\\.\\display1", false, 0},
      {"only a detached one", [](dx::Simulation& s) { s.adapter[0].ausgaenge[0].angeschlossen = false; }, NAME, false,
       0},
  };
  for (const SuchFall& f : faelle) {
    SCOPED_TRACE(f.was);
    dx::Simulation s = sim;
    f.lage(s);
    dx::set_simulation(s);
    if (!f.gefunden) {
      const BildFehler e = fehler_von([&] { oeffne_quelle(f.name); });
      EXPECT_EQ(std::string(e.what()), "Bildschirm " + f.name + " nicht gefunden: 0x887A0002");
      EXPECT_TRUE(e.weg());
      EXPECT_FALSE(e.endgueltig());
      continue;
    }
    auto q = oeffne_quelle(f.name);
    skript(f.adapter, 0, {dx::SimBild{.breite = 64, .hoehe = 32, .wert = 0xFF112233}});
    ASSERT_TRUE(q->hole());
    EXPECT_EQ(q->breite(), 64);
  }
}

TEST_F(QuelleTest, DeviceWithoutVideoSupportStillOpens) {
  sim.geraet_video = dx::E_FAIL;
  setzen();
  auto q = oeffne_quelle(NAME);
  EXPECT_TRUE(q->offen());
  EXPECT_FALSE(q->gpu());
}

struct OeffnenFall {
  const char* was;
  std::function<void(dx::Simulation&)> lage;
  std::string text;
  bool weg;
};

// A failed opening leaves nothing open (the fixture counts).
TEST_F(QuelleTest, FailedOpeningsReleaseEverything) {
  const OeffnenFall faelle[] = {
      {"no device at all",
       [](dx::Simulation& s) {
         s.geraet_video = dx::E_FAIL;
         s.geraet_schlicht = static_cast<dx::HRESULT>(0x887A0022);
       },
       "D3D11CreateDevice: 0x887A0022", true},
      {"no IDXGIOutput1", [](dx::Simulation& s) { s.adapter[0].ausgaenge[0].output1 = false; },
       "IDXGIOutput1: 0x80004002", false},
      {"duplication refused",
       [](dx::Simulation& s) { s.adapter[0].ausgaenge[0].duplicate_status = static_cast<dx::HRESULT>(0x80070005); },
       "DuplicateOutput: 0x80070005", true},
      {"no d3d11 export", [](dx::Simulation& s) { s.d3d11 = false; }, "D3D11CreateDevice fehlt: 0x8007007E", false},
  };
  for (const OeffnenFall& f : faelle) {
    SCOPED_TRACE(f.was);
    dx::Simulation s = sim;
    f.lage(s);
    dx::set_simulation(s);
    const BildFehler e = fehler_von([&] { oeffne_quelle(NAME); });
    EXPECT_EQ(std::string(e.what()), f.text);
    EXPECT_EQ(e.weg(), f.weg);
    EXPECT_FALSE(e.endgueltig());
    EXPECT_EQ(dx::offene_objekte(), 0);
  }
  dx::set_simulation(std::nullopt);
  const BildFehler e = fehler_von([&] { oeffne_quelle(NAME); });
  EXPECT_EQ(e.hr(), MOD_NOT_FOUND);
}

// Windows allows one duplication per output and process, and a device
// duplicates only outputs of its own adapter.
TEST_F(QuelleTest, RefusedDuplicationIsPlainOnOpenAndFinalOnReopen) {
  setzen();
  auto erste = oeffne_quelle(NAME);
  const BildFehler beim_oeffnen = fehler_von([&] { oeffne_quelle(NAME); });
  EXPECT_EQ(beim_oeffnen.hr(), E_INVALIDARG);
  EXPECT_FALSE(beim_oeffnen.weg());
  EXPECT_FALSE(beim_oeffnen.endgueltig());

  // The monitor now hangs on another adapter than the source's device.
  dx::aendere_simulation([](dx::Simulation& s) {
    dx::SimAdapter b;
    b.ausgaenge = std::move(s.adapter[0].ausgaenge);
    s.adapter[0].ausgaenge.clear();
    s.adapter.push_back(b);
  });
  const BildFehler beim_neu = fehler_von([&] { erste->neu(); });
  EXPECT_EQ(beim_neu.hr(), E_INVALIDARG);
  EXPECT_TRUE(beim_neu.endgueltig());
  EXPECT_FALSE(erste->offen());
  const BildFehler zu = fehler_von([&] { erste->hole(); });
  EXPECT_EQ(std::string(zu.what()), "Abgriff nicht offen: 0x887A0026");
  EXPECT_TRUE(zu.weg());
}

TEST_F(QuelleTest, ReopenAfterLossesFollowsTheMonitor) {
  setzen();
  auto q = oeffne_quelle(NAME);
  skript(0, 0, {dx::SimBild{.breite = 64, .hoehe = 32, .wert = 1}});
  ASSERT_TRUE(q->hole());

  // Unplugged: not found, worth another try; plugged in again and turned.
  dx::aendere_simulation([](dx::Simulation& s) { s.adapter[0].ausgaenge[0].angeschlossen = false; });
  const BildFehler weg = fehler_von([&] { q->neu(); });
  EXPECT_TRUE(weg.weg());
  EXPECT_FALSE(weg.endgueltig());
  EXPECT_FALSE(fehler_von([&] { q->neu(); }).endgueltig());  // twice in a row
  dx::aendere_simulation([](dx::Simulation& s) {
    s.adapter[0].ausgaenge[0].angeschlossen = true;
    s.adapter[0].ausgaenge[0].drehung = 2;
  });
  q->neu();
  EXPECT_TRUE(q->offen());
  EXPECT_EQ(q->drehung(), 2);
  EXPECT_EQ(q->breite(), 64);  // the kept image survives

  dx::aendere_simulation([](dx::Simulation& s) { s.entfernt = dx::DXGI_ERROR_DEVICE_REMOVED; });
  const BildFehler karte = fehler_von([&] { q->neu(); });
  EXPECT_EQ(std::string(karte.what()), "Grafikkarte weg: 0x887A0005");
  EXPECT_TRUE(karte.endgueltig());
  EXPECT_TRUE(karte.weg());
  EXPECT_FALSE(q->offen());
  q->frei();
  q->frei();
}

TEST_F(QuelleTest, FramesTimeoutsAndLossesReleaseEveryFrame) {
  setzen();
  auto q = oeffne_quelle(NAME);
  EXPECT_FALSE(q->hole(0));  // a still desktop: nothing, at once
  EXPECT_FALSE(q->fuelle({}, 0));
  skript(0, 0,
         {dx::SimBild{.breite = 40, .hoehe = 20, .wert = 0x80AABBCC, .present_time = 0, .angesammelt = 3},
          dx::SimZeiger{.zeit = 9, .sichtbar = true, .x = 5, .y = 6},
          dx::SimBild{.breite = 40, .hoehe = 20, .wert = 0xFF010203, .present_time = 2'000'000},
          static_cast<dx::HRESULT>(DXGI_ERROR_ACCESS_LOST)});
  // The first image is taken even without a present time.
  EXPECT_EQ(q->hole(), (Aufnahme{true, false, 0, 3}));
  EXPECT_EQ(pixel(*q)[0], 0x80AABBCCu);  // alpha passes as delivered
  EXPECT_EQ(q->hole(), (Aufnahme{false, true, 0, 0}));
  EXPECT_TRUE(q->zeiger().sichtbar);
  EXPECT_EQ(q->zeiger().x, 5);
  EXPECT_EQ(q->hole(), (Aufnahme{true, false, 20'000'000, 1}));
  EXPECT_EQ(pixel(*q)[799], 0xFF010203u);
  const BildFehler e = fehler_von([&] { q->hole(); });
  EXPECT_EQ(std::string(e.what()), "AcquireNextFrame: 0x887A0026");
  EXPECT_TRUE(e.weg());
  EXPECT_EQ(dx::gehaltene_bilder(), 0);
}

TEST_F(QuelleTest, NonBgraImagesAreRefusedAndTheKeptOneStays) {
  setzen();
  auto q = oeffne_quelle(NAME);
  skript(0, 0, {dx::SimBild{.breite = 8, .hoehe = 8, .wert = 7}, dx::SimBild{.breite = 8, .hoehe = 8, .format = 24}});
  ASSERT_TRUE(q->hole());
  const BildFehler e = fehler_von([&] { q->hole(); });
  EXPECT_EQ(std::string(e.what()), "unbekanntes Bildformat 24: 0x887A0004");
  EXPECT_EQ(dx::gehaltene_bilder(), 0);
  EXPECT_EQ(pixel(*q), std::vector<std::uint32_t>(64, 7));
}

struct GroessenFall {
  std::uint32_t erst_b, erst_h, dann_b, dann_h;
  int breite, hoehe;
  bool zugeschnitten;
  std::uint32_t unten_rechts;  // the kept image's last pixel after the second frame
};

// The size of the first frame (made even) holds for the source's life.
TEST_F(QuelleTest, LaterSizesAreCutOrPaddedIntoTheFirst) {
  const GroessenFall faelle[] = {
      {1921, 1081, 1921, 1081, 1920, 1080, false, 0x22},
      {1920, 1080, 1280, 720, 1920, 1080, true, 0x00},
      {1920, 1080, 2560, 1440, 1920, 1080, true, 0x22},
  };
  for (const GroessenFall& f : faelle) {
    SCOPED_TRACE(std::to_string(f.dann_b) + "x" + std::to_string(f.dann_h));
    setzen();
    auto q = oeffne_quelle(NAME);
    skript(0, 0,
           {dx::SimBild{.breite = f.erst_b, .hoehe = f.erst_h, .wert = 0x11},
            dx::SimBild{.breite = f.dann_b, .hoehe = f.dann_h, .wert = 0x22}});
    ASSERT_TRUE(q->hole());
    ASSERT_TRUE(q->hole());
    EXPECT_EQ(q->breite(), f.breite);
    EXPECT_EQ(q->hoehe(), f.hoehe);
    EXPECT_EQ(q->zugeschnitten(), f.zugeschnitten);
    const auto p = pixel(*q);
    EXPECT_EQ(p.front(), 0x22u);
    EXPECT_EQ(p.back(), f.unten_rechts);
    // Back at the own size: copied whole, the mark stays.
    skript(0, 0, {dx::SimBild{.breite = f.erst_b, .hoehe = f.erst_h, .wert = 0x33}});
    ASSERT_TRUE(q->hole());
    EXPECT_EQ(pixel(*q).back(), 0x33u);
    EXPECT_EQ(q->zugeschnitten(), f.zugeschnitten);
  }
}

// The read-back may hand out rows longer than their pixels; the target's
// rows may be longer too.
TEST_F(QuelleTest, FillHonoursBothRowPitches) {
  sim.zeilen_zugabe = 12;
  setzen();
  auto q = oeffne_quelle(NAME);
  skript(0, 0, {dx::SimBild{.breite = 6, .hoehe = 4, .wert = 0x01020304}});
  ASSERT_TRUE(q->hole());
  const std::size_t schritt = 6 * 4 + 8;
  std::vector<std::uint8_t> ziel(schritt * 4, 0xEE);
  ASSERT_TRUE(q->fuelle(ziel, schritt));
  EXPECT_EQ(ziel[schritt + 0], 0x04);
  EXPECT_EQ(ziel[schritt + 23], 0x01);
  EXPECT_EQ(ziel[schritt + 24], 0xEE);  // the gap is left alone
  std::vector<std::uint8_t> klein(schritt * 3);
  EXPECT_THROW(q->fuelle(klein, schritt), std::length_error);
  EXPECT_THROW(q->fuelle(ziel, 8), std::length_error);

  dx::aendere_simulation([](dx::Simulation& s) { s.map_status = dx::E_FAIL; });
  EXPECT_EQ(std::string(fehler_von([&] { q->fuelle(ziel, schritt); }).what()), "Map: 0x80004005");
}

// A shape stays the same object until a new one arrives.
TEST_F(QuelleTest, PointerShapeKeepsItsIdentityUntilANewOne) {
  setzen();
  auto q = oeffne_quelle(NAME);
  skript(0, 0,
         {dx::SimBild{.breite = 64, .hoehe = 32, .wert = 1},
          dx::SimZeiger{.zeit = 3, .x = 4, .y = 5, .form = std::vector<std::uint8_t>(2 * 2 * 4, 0xAB),
                        .form_breite = 2, .form_hoehe = 2},
          dx::SimZeiger{.zeit = 4, .x = 9, .y = 5},
          dx::SimZeiger{.zeit = 5, .form = std::vector<std::uint8_t>(4, 0xCD), .form_breite = 1, .form_hoehe = 1}});
  ASSERT_TRUE(q->hole());
  EXPECT_FALSE(q->zeiger().form);
  ASSERT_TRUE(q->hole());
  const ZeigerForm erste = q->zeiger().form;
  ASSERT_TRUE(erste);
  EXPECT_EQ(erste->breite, 2);
  EXPECT_EQ(erste->roh, std::vector<std::uint8_t>(16, 0xAB));
  ASSERT_TRUE(q->hole());
  EXPECT_EQ(q->zeiger().form, erste);  // moved only: the same object
  EXPECT_EQ(q->zeiger().x, 9);
  ASSERT_TRUE(q->hole());
  EXPECT_NE(q->zeiger().form, erste);
  EXPECT_EQ(q->zeiger().form->roh, std::vector<std::uint8_t>(4, 0xCD));
}

// The texture a media buffer of the source holds.
dx::ID3D11Texture2D* textur_von(const std::shared_ptr<platform::media::MediaBuffer>& b) {
  EXPECT_TRUE(b && b->surface());
  return b ? static_cast<dx::ID3D11Texture2D*>(b->surface().get()) : nullptr;
}

// A texture's pixels, read back through a staging copy of the test's own.
std::vector<std::uint32_t> lies(Quelle& q, dx::ID3D11Texture2D* t) {
  dx::D3D11_TEXTURE2D_DESC d{};
  t->GetDesc(&d);
  d.Usage = dx::D3D11_USAGE_STAGING;
  d.BindFlags = 0;
  d.CPUAccessFlags = dx::D3D11_CPU_ACCESS_READ;
  DxRef<dx::ID3D11Texture2D> lager;
  EXPECT_EQ(q._geraet()->CreateTexture2D(&d, nullptr, lager.put()), 0);
  q._kontext()->CopyResource(lager.get(), t);
  dx::D3D11_MAPPED_SUBRESOURCE m{};
  EXPECT_EQ(q._kontext()->Map(lager.get(), 0, dx::D3D11_MAP_READ, 0, &m), 0);
  std::vector<std::uint32_t> w(static_cast<std::size_t>(d.Width) * d.Height);
  for (std::uint32_t y = 0; y < d.Height; ++y)
    std::memcpy(&w[static_cast<std::size_t>(y) * d.Width], static_cast<std::uint8_t*>(m.pData) + y * m.RowPitch,
                d.Width * 4);
  q._kontext()->Unmap(lager.get(), 0);
  return w;
}

// The pointer goes into each frame's own copy through a small read-back
// texture that only grows; the kept image never carries it.
TEST_F(QuelleTest, PointerIsPaintedIntoTheFrameCopyOnly) {
  setzen();
  auto q = oeffne_quelle(NAME);
  const BildFehler vorher = fehler_von([&] { q->textur_puffer(); });
  EXPECT_EQ(std::string(vorher.what()), "noch kein Bild: 0x887A0027");
  EXPECT_FALSE(vorher.weg());
  skript(0, 0, {dx::SimBild{.breite = 200, .hoehe = 100, .wert = 0x00000001}});
  ASSERT_TRUE(q->hole());

  const auto weiss = [](std::span<std::uint8_t> feld, int, int) { std::fill(feld.begin(), feld.end(), 0xFF); };
  auto t = q->textur_puffer(std::array<long long, 4>{10, 20, 42, 52}, weiss);
  EXPECT_EQ(q->klein_mass(), (std::pair{64, 64}));
  const auto p = lies(*q, textur_von(t));
  EXPECT_EQ(p[20 * 200 + 10], 0xFFFFFFFFu);
  EXPECT_EQ(p[51 * 200 + 41], 0xFFFFFFFFu);
  EXPECT_EQ(p[52 * 200 + 41], 1u);
  EXPECT_EQ(pixel(*q)[20 * 200 + 10], 1u);  // not in the kept image
  EXPECT_EQ(lies(*q, textur_von(q->textur_puffer()))[20 * 200 + 10], 1u);  // nor in the next frame

  q->textur_puffer(std::array<long long, 4>{0, 0, 100, 20}, weiss);
  EXPECT_EQ(q->klein_mass(), (std::pair{100, 64}));
  q->textur_puffer(std::array<long long, 4>{0, 0, 40, 40}, weiss);
  EXPECT_EQ(q->klein_mass(), (std::pair{100, 64}));
}

TEST_F(QuelleTest, BadRectanglesPaintNothingAndAFailingPainterIsLogged) {
  setzen();
  auto q = oeffne_quelle(NAME);
  skript(0, 0, {dx::SimBild{.breite = 200, .hoehe = 100, .wert = 0x00000001}});
  ASSERT_TRUE(q->hole());
  auto fang = std::make_shared<testing::LogFang>();
  logging::get("bild_aufnahme_daza").add_handler(fang);
  int gerufen = 0;
  const auto zaehle = [&](std::span<std::uint8_t>, int, int) { ++gerufen; };
  for (const auto& r : {std::array<long long, 4>{10, 10, 10, 40}, std::array<long long, 4>{-5, 0, 20, 20},
                        std::array<long long, 4>{190, 0, 201, 20}, std::array<long long, 4>{0, 90, 20, 101}})
    EXPECT_TRUE(q->textur_puffer(r, zaehle));
  EXPECT_EQ(gerufen, 0);
  EXPECT_TRUE(fang->zeilen().empty());

  const auto kaputt = [](std::span<std::uint8_t>, int, int) { throw std::runtime_error("Form kaputt"); };
  auto t = q->textur_puffer(std::array<long long, 4>{0, 0, 10, 10}, kaputt);
  ASSERT_TRUE(t);
  EXPECT_EQ(lies(*q, textur_von(t))[0], 1u);  // the frame without the pointer
  logging::get("bild_aufnahme_daza").remove_handler(fang);
  ASSERT_EQ(fang->zeilen().size(), 1u);
  EXPECT_EQ(fang->zeilen()[0], "Mauszeiger nicht gemalt: Form kaputt");
}

// The encoder shares the device only when all of it is there: the device's
// lock, the manager and its reset; anything missing leaves the memory road.
TEST_F(QuelleTest, TheDeviceManagerDecidesTheTextureRoadOnceAtOpening) {
  struct Fall {
    const char* was;
    bool medien = true;  // a media framework that can share a device
    bool mehrfach = true;
    const char* scheitert = nullptr;  // this step fails
    bool gpu;
  };
  const Fall faelle[] = {
      {"all there", true, true, nullptr, true},
      {"no lock on the device", true, false, nullptr, false},
      {"no manager", true, true, "MFCreateDXGIDeviceManager", false},
      {"the reset refused", true, true, "ResetDevice", false},
      {"FFmpeg's framework, which encodes from memory", false, true, nullptr, false},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.was);
    sim.multithread = f.mehrfach;
    setzen();
    auto medien = std::make_shared<platform::media::Simulation>();
    if (f.scheitert) medien->fail_step[f.scheitert] = 0;
    platform::media::set_simulation(f.medien ? medien : nullptr);
    auto q = oeffne_quelle(NAME);
    EXPECT_EQ(q->gpu(), f.gpu);
    const auto verwalter = std::static_pointer_cast<platform::media::DxgiDeviceManager>(q->verwalter());
    EXPECT_EQ(verwalter != nullptr, f.gpu);
    if (verwalter) {
      EXPECT_EQ(verwalter->device(), q->_geraet());
    }
    q->frei();
    EXPECT_EQ(q->gpu(), f.gpu);  // kept after the source let go
    EXPECT_EQ(q->verwalter(), nullptr);
    platform::media::set_simulation(nullptr);
  }
}

// The buffer holds its own frame texture: it outlives the source's
// reference and goes with the buffer; a buffer that cannot be made leaves
// no texture behind.
TEST_F(QuelleTest, TheMediaBufferHoldsItsFrameAndAFailedOneLeavesNothing) {
  setzen();
  auto q = oeffne_quelle(NAME);
  skript(0, 0, {dx::SimBild{.breite = 20, .hoehe = 10, .wert = 0x00402010}});
  ASSERT_TRUE(q->hole());
  const int vorher = dx::lebende_texturen();
  auto puffer = q->textur_puffer();
  EXPECT_EQ(dx::lebende_texturen(), vorher + 1);
  std::uint32_t laenge = 0;
  ASSERT_EQ(puffer->GetCurrentLength(&laenge), 0);
  EXPECT_EQ(laenge, 20u * 4 * 10);
  std::uint32_t wort = 0;
  std::memcpy(&wort, puffer->data() + (9 * 20 + 19) * 4, 4);
  EXPECT_EQ(wort, 0x00402010u);
  puffer.reset();
  EXPECT_EQ(dx::lebende_texturen(), vorher);

  auto medien = std::make_shared<platform::media::Simulation>();
  medien->fail_step["MFCreateDXGISurfaceBuffer"] = 0;
  platform::media::set_simulation(medien);
  const BildFehler e = fehler_von([&] { q->textur_puffer(); });
  platform::media::set_simulation(nullptr);
  EXPECT_EQ(std::string(e.what()), "MFCreateDXGISurfaceBuffer: 0x80004005");
  EXPECT_EQ(dx::lebende_texturen(), vorher);
}

// Frames handed to the writer as media buffers over the source's textures,
// through the device manager, end up in a file that plays them.
struct QuelleSchreiber : testhilfe::MedienTest {
  void TearDown() override {
    EXPECT_EQ(dx::offene_objekte(), 0);
    EXPECT_EQ(dx::lebende_texturen(), 0);
    dx::set_simulation(std::nullopt);
    testhilfe::MedienTest::TearDown();
  }
};

TEST_F(QuelleSchreiber, FramesTakeTheTextureRoadIntoAPlayableFile) {
  dx::Simulation sim;
  dx::SimAdapter a;
  a.ausgaenge.push_back({.name = NAME16, .skript = {dx::SimBild{.breite = 64, .hoehe = 48, .wert = 0x00101010}}});
  sim.adapter.push_back(a);
  dx::set_simulation(sim);
  simuliere()->textures = true;
  const auto p = datei("textur.mp4");
  {
    auto q = oeffne_quelle(NAME);
    ASSERT_TRUE(q->gpu());
    ASSERT_TRUE(q->hole());
    SchreiberWahl wahl;
    wahl.hardware = false;
    wahl.verwalter = q->verwalter();
    Schreiber s = oeffne_schreiber(p, 64, 48, 10, wahl);
    ASSERT_TRUE(s.gpu);
    for (int i = 0; i < 10; ++i) {
      if (i == 5) {
        dx::aendere_simulation([](dx::Simulation& x) {
          x.adapter[0].ausgaenge[0].skript.push_back(dx::SimBild{.breite = 64, .hoehe = 48, .wert = 0x00F0F0F0});
        });
        ASSERT_TRUE(q->hole());
      }
      s.schreibe_puffer(i * 1'000'000, 1'000'000, q->textur_puffer());
    }
    s.schliesse();
    s.frei();
  }
  platform::media::set_simulation(nullptr);
  const DateiPruefung d = pruefe_datei(p);
  EXPECT_TRUE(d.h264);
  EXPECT_EQ(d.bilder, 10);
  const Helligkeit dunkel = lies_helligkeit(p, 0);
  const Helligkeit hell = lies_helligkeit(p, 9);
  ASSERT_FALSE(dunkel.bytes.empty());
  ASSERT_FALSE(hell.bytes.empty());
  EXPECT_LT(dunkel.bytes[dunkel.schritt * 24 + 32], 60);
  EXPECT_GT(hell.bytes[hell.schritt * 24 + 32], 180);
}

}  // namespace
}  // namespace quorvel::bild_aufnahme_daza
