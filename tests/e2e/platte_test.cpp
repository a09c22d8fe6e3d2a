// The disk of the rescue store and the journal is full. A take that could
// not be kept safe is not started at all, and the program says so when the
// key goes down, before anyone speaks, so no word is lost.
#include <gtest/gtest.h>

#include <X11/keysym.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "platform/x11/x11_windows.h"
#include "welt.h"

namespace quorvel::testing::e2e {
namespace {

class VollePlatte : public Welt {
 protected:
  void TearDown() override {
    programm_beenden();
    if (eingehaengt_) ::umount2(eingehaengt_->c_str(), MNT_DETACH);
    Welt::TearDown();
  }
  // A small disk of its own under the rescue store, filled to the last byte.
  bool einhaengen_und_fuellen() {
    const fs::path ordner = daten() / "Gerettete Aufnahmen";
    fs::create_directories(ordner);
    if (::mount("tmpfs", ordner.c_str(), "tmpfs", 0, "size=8m,mode=0700") != 0) {
      warum_nicht_ = std::string("no small disk can be mounted here: ") + std::strerror(errno);
      return false;
    }
    eingehaengt_ = ordner;
    std::ofstream aus(ordner / "fueller", std::ios::binary);
    const std::string block(4096, 'x');
    while (aus.write(block.data(), block.size()) && aus.flush()) {
    }
    return true;
  }
  // The push-to-talk shortcut held until the program refuses its
  // `nummer`-th start for the disk, then released: it never listened,
  // nothing was typed and no key stays down.
  void abgewiesen(std::size_t nummer) {
    const std::size_t pille_vorher = pillenzustaende().size();
    tisch_->taste(XK_Super_L, true);
    tisch_->taste(XK_Alt_L, true);
    const bool gemeldet = wait_until([&] { return ablehnungen() >= nummer; }, FRIST);
    tisch_->taste(XK_Alt_L, false);
    tisch_->taste(XK_Super_L, false);
    ASSERT_TRUE(gemeldet) << lesen(daten() / "quorvel.log");
    // No key stays down: the server takes the releases in its own time.
    EXPECT_TRUE(wait_until([&] { return tisch_->keine_taste_unten(); }, FRIST)) << "held: " << tisch_->unten();
    EXPECT_EQ(ablehnungen(), nummer);
    const auto z = pillenzustaende();
    EXPECT_EQ(std::count(z.begin() + static_cast<std::ptrdiff_t>(pille_vorher), z.end(), "listening"), 0)
        << ::testing::PrintToString(z) << lesen(daten() / "quorvel.log");
    EXPECT_TRUE(diktate().empty());
    EXPECT_EQ(ziel_->text("zeile"), "");
  }
  std::size_t ablehnungen() const {
    const std::string log = lesen(daten() / "quorvel.log");
    std::size_t n = 0;
    for (auto at = log.find("aufnahme_archiv_start"); at != std::string::npos; at = log.find("aufnahme_archiv_start", at + 1)) ++n;
    return n;
  }
  std::optional<fs::path> eingehaengt_;
};

TEST_F(VollePlatte, ATakeThatCannotBeKeptSafeIsNotStartedAndSaysSoAtOnce) {
  if (!einhaengen_und_fuellen()) GTEST_SKIP() << warum_nicht_;
  ASSERT_TRUE(programm_starten()) << programm_->ausgabe();
  ASSERT_NO_FATAL_FAILURE(anmelden_und_annehmen("platte@example.org"));
  ASSERT_TRUE(ziel_->focus("zeile", [&] { return fenster_->get_foreground_window().value; }));
  ASSERT_TRUE(tisch_->fokus_abwarten(ziel_->pid(), Rolle::Zeile, 0)) << tisch_->zeigen(ziel_->pid());

  ASSERT_NO_FATAL_FAILURE(abgewiesen(1));
  // The filler gone, the small disk is empty but holds less than a take
  // needs to be archived (more than 512 MiB free): the next press is refused
  // the same way, at once, instead of starting a take that the archive cuts
  // a moment later while the user still speaks.
  fs::remove(*eingehaengt_ / "fueller");
  ASSERT_NO_FATAL_FAILURE(abgewiesen(2));

  // Room again: the next take is whole.
  ASSERT_EQ(::mount("tmpfs", eingehaengt_->c_str(), "tmpfs", MS_REMOUNT, "size=1g,mode=0700"), 0) << std::strerror(errno);
  ASSERT_NO_FATAL_FAILURE(diktieren("zeile"));
  ASSERT_TRUE(wait_until(
      [&] {
        const auto d = diktate();
        return !d.empty() && !d.back().enden.empty();
      },
      FRIST));
  EXPECT_EQ(diktate().size(), 1u) << "a refused press left a journal entry";
  EXPECT_EQ(diktate().back().codes, std::vector<std::string>{"D-000"});
  EXPECT_NE(ziel_->text("zeile"), "");
}

// The disk fills while the take runs: the archive cannot go on and the take
// ends, but what it could not write is still in memory, so the dictation is
// recognised and arrives, ending once and never as lost audio.
TEST_F(VollePlatte, ADiskThatFillsDuringATakeCostsNoWord) {
  const fs::path ordner = daten() / "Gerettete Aufnahmen";
  fs::create_directories(ordner);
  if (::mount("tmpfs", ordner.c_str(), "tmpfs", 0, "size=1g,mode=0700") != 0) {
    GTEST_SKIP() << "no small disk can be mounted here: " << std::strerror(errno);
  }
  eingehaengt_ = ordner;
  ASSERT_TRUE(programm_starten()) << programm_->ausgabe();
  ASSERT_NO_FATAL_FAILURE(anmelden_und_annehmen("platte@example.org"));
  // A take is archived only while more than 512 MiB stay free: the disk
  // shrinks below that once the recording runs.
  ASSERT_NO_FATAL_FAILURE(diktieren("zeile", false, [&] {
    ASSERT_EQ(::mount("tmpfs", ordner.c_str(), "tmpfs", MS_REMOUNT, "size=300m,mode=0700"), 0) << std::strerror(errno);
  }));
  ASSERT_TRUE(wait_until(
      [&] {
        const auto d = diktate();
        return d.size() == 1 && !d.back().enden.empty();
      },
      FRIST))
      << lesen(daten() / "quorvel.log");
  EXPECT_NE(lesen(daten() / "quorvel.log").find("Aufnahmespeicher ausgefallen"), std::string::npos)
      << "the archive never failed: " << lesen(daten() / "quorvel.log");
  const auto codes = diktate().back().codes;
  ASSERT_EQ(codes.size(), 1u);
  EXPECT_NE(codes.front(), "D-201") << "the take was lost with its archive";
  // A recognition that fails for a reason of its own (a loaded machine)
  // keeps the whole take in the rescue store instead.
  if (codes.front() == "D-000") {
    EXPECT_NE(ziel_->text("zeile"), "");
    EXPECT_TRUE(rettungen().empty());
  } else {
    EXPECT_EQ(ziel_->text("zeile"), "");
    EXPECT_FALSE(rettungen().empty()) << "the take is neither delivered nor kept";
  }
  EXPECT_TRUE(wait_until([&] { return tisch_->keine_taste_unten(); }, FRIST)) << "held: " << tisch_->unten();
}

}  // namespace
}  // namespace quorvel::testing::e2e
