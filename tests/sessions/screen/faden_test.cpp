#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "sessions/screen/bild_aufnahme_daza/faden.h"
#include "sessions/screen/bild_aufnahme_daza/fehler.h"

namespace quorvel::bild_aufnahme_daza {
namespace {

// Media framework state of the scripted system: started counts and the
// answer of the next start.
int mf_gestartet = 0;
HR mf_antwort = 0;
HR mf_startup(unsigned long, unsigned long) {
  if (mf_antwort >= 0) ++mf_gestartet;
  return mf_antwort;
}
HR mf_shutdown() {
  --mf_gestartet;
  return 0;
}

class Skript final : public Systemdienste {
 public:
  HR co_init() override {
    if (com_antwort != 0) return com_antwort;
    return com_tiefe++ == 0 ? 0 : 1;
  }
  void co_uninit() override { --com_tiefe; }
  void* lade(const std::string& name, std::string& fehler) override {
    ++ladeversuche[name];
    if (!vorhanden.count(name)) {
      fehler = "falsche Prozessorart";
      return nullptr;
    }
    return &token;
  }
  void* eintrag(void*, const char* funktion) override {
    if (std::strcmp(funktion, "MFStartup") == 0) return reinterpret_cast<void*>(&mf_startup);
    if (std::strcmp(funktion, "MFShutdown") == 0) return reinterpret_cast<void*>(&mf_shutdown);
    return nullptr;
  }
  void senke_prioritaet() override { ++gesenkt; }

  HR com_antwort = 0;
  int com_tiefe = 0;
  int gesenkt = 0;
  int token = 0;
  std::set<std::string> vorhanden{"mfplat", "mfreadwrite"};
  std::map<std::string, int> ladeversuche;
};

class FadenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mf_gestartet = 0;
    mf_antwort = 0;
    setze_systemdienste(skript);
  }
  void TearDown() override { setze_systemdienste(nullptr); }
  std::shared_ptr<Skript> skript = std::make_shared<Skript>();
};

TEST_F(FadenTest, TwoSetUpsAndTwoEndsLeaveNothingStarted) {
  const Marke a = beginne();
  const Marke b = beginne();
  EXPECT_EQ(a, (Marke{0, true}));
  EXPECT_EQ(b, (Marke{1, true}));
  EXPECT_EQ(skript->gesenkt, 2);
  beende(b);
  beende(a);
  EXPECT_EQ(skript->com_tiefe, 0);
  EXPECT_EQ(mf_gestartet, 0);
}

TEST_F(FadenTest, EndHonoursEachMark) {
  struct Fall {
    Marke marke;
    int com_danach, mf_danach;
  };
  for (const auto& f : {Fall{{1, true}, 0, 0}, Fall{{RPC_E_CHANGED_MODE, true}, 1, 0}, Fall{{0, false}, 0, 1}}) {
    skript->com_tiefe = 1;
    mf_gestartet = 1;
    beende(f.marke);
    EXPECT_EQ(skript->com_tiefe, f.com_danach) << f.marke.com;
    EXPECT_EQ(mf_gestartet, f.mf_danach) << f.marke.com;
  }
}

TEST_F(FadenTest, FailedMediaStartUndoesTheComStart) {
  mf_antwort = static_cast<HR>(0x80004005u);
  try {
    beginne();
    FAIL() << "no error";
  } catch (const BildFehler& fehler) {
    EXPECT_STREQ(fehler.what(), "MFStartup: 0x80004005");
    EXPECT_FALSE(fehler.weg());
  }
  EXPECT_EQ(skript->com_tiefe, 0);
  EXPECT_EQ(skript->gesenkt, 0);
}

TEST_F(FadenTest, ComRefusedIsCarriedInTheMarkAndLeftAlone) {
  skript->com_antwort = RPC_E_CHANGED_MODE;
  const Marke m = beginne();
  EXPECT_EQ(m, (Marke{RPC_E_CHANGED_MODE, true}));
  beende(m);
  EXPECT_EQ(skript->com_tiefe, 0);
  EXPECT_EQ(mf_gestartet, 0);
}

TEST_F(FadenTest, MissingLibraryIsReportedWithModNotFoundAndTriedAgain) {
  for (int versuch = 1; versuch <= 2; ++versuch) {
    try {
      _lade("mf");
      FAIL() << "no error";
    } catch (const BildFehler& fehler) {
      EXPECT_EQ(fehler.hr(), MOD_NOT_FOUND);
      EXPECT_STREQ(fehler.what(), "mf fehlt (falsche Prozessorart): 0x8007007E");
      EXPECT_FALSE(fehler.weg());
      EXPECT_FALSE(fehler.endgueltig());
      try {
        std::rethrow_if_nested(fehler);
        ADD_FAILURE() << "no cause";
      } catch (const std::runtime_error& ursache) {
        EXPECT_STREQ(ursache.what(), "falsche Prozessorart");
      }
    }
    EXPECT_EQ(skript->ladeversuche["mf"], versuch);
  }
  skript->vorhanden.insert("mf");
  EXPECT_NE(_lade("mf"), nullptr);
  EXPECT_NE(_lade("mf"), nullptr);
  EXPECT_EQ(skript->ladeversuche["mf"], 3);  // cached once it loaded
}

TEST_F(FadenTest, MissingMediaLibraryFailsSetUpAndMissingEntryIsNoCaptureError) {
  skript->vorhanden.erase("mfplat");
  EXPECT_THROW(beginne(), BildFehler);
  EXPECT_EQ(skript->com_tiefe, 0);
  skript->vorhanden.insert("mfplat");
  EXPECT_THROW(_mf<HR()>("MFCreateMediaType"), EinsprungFehlt);
}

}  // namespace
}  // namespace quorvel::bild_aufnahme_daza
