#include <atomic>
#include <future>
#include <thread>

#include "fixture.h"
#include "models/asr_integrity.h"

namespace quorvel::parakeet_provision::testing {
namespace {

class TauschTest : public ParakeetTest {
 protected:
  void SetUp() override {
    ParakeetTest::SetUp();
    gemeinsam_gesperrt();
    ziel = eigen();
    tmp = ziel.string() + ".tmp";
    alt = ziel.string() + ".alt";
  }
  bool heilen() { return _tausch_beenden(ziel.string(), pflicht_modell(), std::string(models_catalog::PARAKEET_MODELL_ASSET)); }
  static bool da(const fs::path& p) { return fs::exists(p); }

  // Renames whose source is `quelle` fail `mal` times with EBUSY.
  void umbenennen_scheitert(const fs::path& quelle, int mal) {
    auto rest = std::make_shared<std::atomic<int>>(mal);
    file_ops::set_fault_injector([quelle, rest](file_ops::Op op, const fs::path& pfad) {
      if (op == file_ops::Op::Rename && pfad == quelle && rest->fetch_sub(1) > 0) {
        return std::make_error_code(std::errc::device_or_resource_busy);
      }
      return std::error_code{};
    });
  }

  fs::path ziel, tmp, alt;
};

TEST_F(TauschTest, NothingPendingNeedsNoLockAndChangesNothing) {
  auto lauf = std::make_unique<FremderLauf>();
  EXPECT_FALSE(heilen());
  // A finished build beside a missing target waits while a run holds the lock.
  modell_ablegen(tmp);
  EXPECT_FALSE(heilen());
  EXPECT_TRUE(da(tmp));
  EXPECT_FALSE(da(ziel));
  lauf.reset();
  {
    // Another process of this user is swapping the same folders.
    asr_integrity::process_lock anderer(ziel);
    EXPECT_FALSE(heilen());
    EXPECT_TRUE(da(tmp));
  }
  EXPECT_TRUE(heilen());
  EXPECT_TRUE(da(ziel / "encoder-model.int8.onnx"));
}

// Each row: what an interrupted swap left, and what the next look makes of it.
TEST_F(TauschTest, RepairFinishesEveryInterruptedSwap) {
  struct Fall {
    const char* was;
    bool ziel_installiert, ziel_unvollstaendig, tmp_mit_marker, alt_mit_pflicht;
    bool erwartet, ziel_neu, tmp_bleibt, alt_bleibt;
  };
  const Fall faelle[] = {
      {"build finished, target gone, old copy aside", false, false, true, true, true, true, false, false},
      {"target installed, stale old copy", true, false, false, true, false, false, false, false},
      {"build discarded, old copy aside", false, false, false, true, true, false, false, false},
      {"target holds the mandatory files but lacks a member", false, true, false, true, false, false, false, false},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.was);
    _wegraeumen(ziel);
    _wegraeumen(tmp);
    _wegraeumen(alt);
    if (f.ziel_installiert) modell_ablegen(ziel);
    if (f.ziel_unvollstaendig) {
      // Mandatory files there, a listed member gone.
      modell_ablegen(ziel, false);
      write_file(ziel / "nur-im-ziel", "z");
      write_file(ziel / std::string(MARKER), R"({"asset": "parakeet-tdt-0.6b-v3-int8.zip", "members": ["fehlt.bin"]})");
    }
    if (f.tmp_mit_marker) {
      modell_ablegen(tmp);
      write_file(tmp / "nur-im-bau", "neu");
    }
    if (f.alt_mit_pflicht) {
      modell_ablegen(alt, false);
      write_file(alt / "nur-im-alten", "alt");
    }
    EXPECT_EQ(heilen(), f.erwartet);
    EXPECT_EQ(da(ziel / "nur-im-bau"), f.ziel_neu);
    EXPECT_EQ(da(tmp), f.tmp_bleibt);
    EXPECT_EQ(da(alt), f.alt_bleibt);
    if (f.alt_mit_pflicht && !f.ziel_installiert && !f.tmp_mit_marker && !f.ziel_unvollstaendig) {
      EXPECT_TRUE(da(ziel / "nur-im-alten"));  // the old copy came back
    }
    if (f.ziel_unvollstaendig) {
      EXPECT_TRUE(da(ziel / "nur-im-ziel"));
    }
  }
}

TEST_F(TauschTest, BuildThatFailsItsCheckIsNotMovedIn) {
  for (const char* fehler : {"member", "asset"}) {
    SCOPED_TRACE(fehler);
    _wegraeumen(ziel);
    _wegraeumen(tmp);
    modell_ablegen(tmp);
    Json marker = {{"asset", std::string(fehler) == "asset" ? "anderes.zip" : "parakeet-tdt-0.6b-v3-int8.zip"},
                   {"members", {"encoder-model.int8.onnx", "fehlt.bin"}}};
    write_file(tmp / std::string(MARKER), marker.dump());
    modell_ablegen(alt, false);
    EXPECT_TRUE(heilen());  // the old copy comes back instead
    EXPECT_TRUE(da(tmp));
    EXPECT_FALSE(da(alt));
    EXPECT_TRUE(da(ziel / "encoder-model.int8.onnx"));
  }
}

TEST_F(TauschTest, SwapPutsBuildInPlaceAndDropsOldCopy) {
  modell_ablegen(ziel);
  write_file(ziel / "alt.txt", "alt");
  modell_ablegen(tmp);
  write_file(alt / "uralt", "x");
  _tauschen(tmp, ziel, alt);
  EXPECT_FALSE(da(ziel / "alt.txt"));
  EXPECT_TRUE(da(ziel / "encoder-model.int8.onnx"));
  EXPECT_FALSE(da(tmp));
  EXPECT_FALSE(da(alt));
}

TEST_F(TauschTest, BusyTargetIsRetriedWithGrowingPausesOnTheClock) {
  modell_ablegen(ziel);
  modell_ablegen(tmp);
  write_file(tmp / "neu", "n");
  umbenennen_scheitert(tmp, 5);
  auto vorher = uhr->now();
  _tauschen(tmp, ziel, alt);
  EXPECT_EQ(uhr->now() - vorher, platform::Micros(2'250'000));  // 0.15 + 0.30 + 0.45 + 0.60 + 0.75 s
  EXPECT_TRUE(da(ziel / "neu"));
  EXPECT_FALSE(da(alt));
}

TEST_F(TauschTest, SixBusyRenamesKeepTheOldPackageAndTheMarkedBuild) {
  modell_ablegen(ziel);
  write_file(ziel / "alt.txt", "alt");
  modell_ablegen(tmp);
  umbenennen_scheitert(tmp, 6);
  try {
    _tauschen(tmp, ziel, alt);
    FAIL() << "no error";
  } catch (const downloader::DownloadError& e) {
    EXPECT_EQ(e.grund, downloader::GRUND_BLOCKIERT);
    EXPECT_TRUE(std::string(e.what()).starts_with("Der Ordner liess sich nicht ersetzen (")) << e.what();
  }
  EXPECT_TRUE(da(ziel / "alt.txt"));
  EXPECT_TRUE(da(tmp / std::string(MARKER)));
  EXPECT_FALSE(da(alt));
}

TEST_F(TauschTest, ShellAppearingAtTargetBetweenAttemptsIsRemoved) {
  modell_ablegen(tmp);
  auto einmal = std::make_shared<std::atomic<int>>(1);
  fs::path z = ziel;
  fs::path t = tmp;
  file_ops::set_fault_injector([=](file_ops::Op op, const fs::path& pfad) {
    if (op == file_ops::Op::Rename && pfad == t && einmal->fetch_sub(1) > 0) {
      fs::create_directories(z / "filter");  // a filter driver's empty shell
      return std::make_error_code(std::errc::device_or_resource_busy);
    }
    return std::error_code{};
  });
  _an_den_platz(tmp, ziel);
  EXPECT_FALSE(da(ziel / "filter"));
  EXPECT_TRUE(da(ziel / "encoder-model.int8.onnx"));
}

TEST_F(TauschTest, MoveOntoUnremovableTargetFailsAndKeepsSource) {
  modell_ablegen(tmp);
  write_file(ziel / "gesperrt", "x");
  file_ops::set_fault_injector([](file_ops::Op op, const fs::path&) {
    return op == file_ops::Op::RemoveAll || op == file_ops::Op::Remove ? std::make_error_code(std::errc::device_or_resource_busy)
                                                                       : std::error_code{};
  });
  EXPECT_FALSE(_hinschieben(tmp, ziel, std::nullopt));
  EXPECT_TRUE(da(tmp / "encoder-model.int8.onnx"));
  file_ops::set_fault_injector({});
  _wegraeumen(ziel / "nichts");  // a missing path is no error
  _wegraeumen(ziel / "gesperrt");
  EXPECT_FALSE(da(ziel / "gesperrt"));
}

}  // namespace
}  // namespace quorvel::parakeet_provision::testing
