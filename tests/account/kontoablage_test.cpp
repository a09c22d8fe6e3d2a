#include "account/kontoablage.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "core/atomic_file.h"
#include "core/file_ops.h"
#include "core/paths.h"
#include "data_folders.h"

namespace quorvel::kontoablage {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class KontoablageTest : public testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    paths::nutzerordner_vergessen();
    // The once-per-run lines are keyed by file name: each test its own.
    name_ = std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".bin";
    haupt_ = ordner() / name_;
    spiegel_ = localappdata() / "Quorvel" / name_;
  }
  void TearDown() override {
    file_ops::set_fault_injector({});
    atomic_file::set_fault_injector({});
    paths::nutzerordner_vergessen();
    DataFolderTest::TearDown();
  }
  static void legen(const fs::path& p, const std::string& inhalt, std::optional<fs::file_time_type> zeit = {}) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << inhalt;
    if (zeit) fs::last_write_time(p, *zeit);
  }
  static std::optional<std::string> inhalt(const fs::path& p) {
    std::string s;
    if (file_ops::read(p, s)) return std::nullopt;
    return s;
  }
  std::string log() const {
    std::string s;
    (void)file_ops::read(appdata() / "Quorvel" / "quorvel.log", s);
    return s;
  }

  std::string name_;
  fs::path haupt_;
  fs::path spiegel_;
};

TEST_F(KontoablageTest, AccountFolderLiesBesideTheProgramRootAndOnlyItsFilesHaveAMirror) {
  EXPECT_EQ(ordner(), localappdata() / "Quorvel-Konto");
  EXPECT_TRUE(fs::is_directory(ordner()));
  EXPECT_EQ(spiegel_von(haupt_), spiegel_);
  EXPECT_EQ(spiegel_von(work() / "quorvel-konto" / "a.bin"), work() / "Quorvel" / "a.bin");
  EXPECT_EQ(spiegel_von(work() / "anders" / "a.bin"), fs::path());

  // Elsewhere a file stands alone: written, read and removed without a mirror.
  const fs::path allein = work() / "anders" / "a.bin";
  fs::create_directories(allein.parent_path());
  schreibe_atomar(allein, "x");
  EXPECT_FALSE(fs::exists(work() / "Quorvel" / "a.bin"));
  EXPECT_EQ(uebernehmen(allein), "");
  EXPECT_FALSE(spiegel_liegt(allein));
  EXPECT_TRUE(entfernen(allein));
  EXPECT_FALSE(fs::exists(allein));
}

TEST_F(KontoablageTest, AFileInPlaceOfTheAccountFolderKeepsTheProgramRootWithOneLine) {
  fs::remove_all(localappdata() / "Quorvel-Konto");
  legen(localappdata() / "Quorvel-Konto", "kein Ordner");
  EXPECT_EQ(ordner(), localappdata() / "Quorvel");
  EXPECT_EQ(ordner(), localappdata() / "Quorvel");
  const std::string l = log();
  const std::string zeile = "[----] kontoablage: Kontoordner nicht anlegbar (";
  ASSERT_NE(l.find(zeile), std::string::npos) << l;
  EXPECT_EQ(l.find(zeile), l.rfind(zeile)) << "once per run and kind";
  EXPECT_NE(l.find("Anmeldung bleibt am bisherigen Ort\r\n"), std::string::npos);
}

TEST_F(KontoablageTest, WritingGoesToTheMirrorFirstAndAFailedMirrorDoesNotStopIt) {
  atomic_file::set_fault_injector([&](atomic_file::Step s, const fs::path& ziel) {
    if (s == atomic_file::Step::Create && ziel == spiegel_) return std::make_error_code(std::errc::no_space_on_device);
    return std::error_code();
  });
  schreibe_atomar(haupt_, "neu");
  EXPECT_EQ(inhalt(haupt_), "neu");
  EXPECT_FALSE(fs::exists(spiegel_));
  EXPECT_NE(log().find(name_ + ": Spiegel in der Programmwurzel nicht geschrieben (ENOSPC), Hauptort bleibt\r\n"),
            std::string::npos)
      << log();

  // The main write failing after the mirror landed: the caller hears of it,
  // and the next read takes the mirror over.
  atomic_file::set_fault_injector([&](atomic_file::Step s, const fs::path& ziel) {
    if (s == atomic_file::Step::Rename && ziel == haupt_) return std::make_error_code(std::errc::io_error);
    return std::error_code();
  });
  EXPECT_THROW(schreibe_atomar(haupt_, "neuer"), std::system_error);
  EXPECT_EQ(inhalt(haupt_), "neu");
  EXPECT_EQ(inhalt(spiegel_), "neuer");
  for (const auto& e : fs::directory_iterator(ordner())) EXPECT_NE(e.path().extension(), ".tmp") << e.path();
  atomic_file::set_fault_injector({});
  fs::last_write_time(haupt_, fs::last_write_time(spiegel_) - 1s);
  EXPECT_EQ(uebernehmen(haupt_), "neuer");
  EXPECT_EQ(inhalt(haupt_), "neuer");
}

TEST_F(KontoablageTest, TakeOverTable) {
  const auto t = fs::file_time_type::clock::now() - 1h;
  struct Fall {
    const char* was;
    std::optional<std::string> haupt;  // none: absent
    int haupt_alter;                   // seconds older than the mirror (negative: newer)
    std::optional<std::string> spiegel;
    bool pruefung_lehnt_ab;
    std::string grund;
    std::string danach;
  };
  const std::vector<Fall> faelle = {
      {"main absent", std::nullopt, 0, "S", false, "fehlte", "S"},
      {"main empty", "", 10, "S", false, "fehlte", "S"},
      {"main older", "H", 10, "S", false, "neuer", "S"},
      {"main older, same bytes", "S", 10, "S", false, "", "S"},
      {"main newer", "H", -10, "S", false, "", "H"},
      {"equal times", "H", 0, "S", false, "", "H"},
      {"mirror empty", std::nullopt, 0, "", false, "", ""},
      {"mirror refused", "H", 10, "S", true, "", "H"},
      {"mirror refused, main absent", std::nullopt, 0, "S", true, "", ""},
  };
  int i = 0;
  for (const Fall& f : faelle) {
    const fs::path h = ordner() / (name_ + std::to_string(i));
    const fs::path s = localappdata() / "Quorvel" / (name_ + std::to_string(i++));
    if (f.spiegel) legen(s, *f.spiegel, t);
    if (f.haupt) legen(h, *f.haupt, t - std::chrono::seconds(f.haupt_alter));
    int gelesen = 0;
    const auto pruefe = [&](const std::string&) {
      ++gelesen;
      return !f.pruefung_lehnt_ab;
    };
    EXPECT_EQ(uebernehmen(h, pruefe), f.grund) << f.was;
    EXPECT_EQ(inhalt(h).value_or(""), f.danach) << f.was;
    if (f.was == std::string("equal times") || f.was == std::string("main newer")) {
      EXPECT_EQ(gelesen, 0) << f.was;
    }
    if (!f.grund.empty()) {
      EXPECT_EQ(fs::last_write_time(h), fs::last_write_time(s)) << f.was;
      EXPECT_EQ(uebernehmen(h, pruefe), "") << f.was << ": the copy carries the mirror's time";
    }
    EXPECT_EQ(inhalt(s), f.spiegel) << f.was << ": the mirror is never changed";
  }
  EXPECT_NE(log().find(name_ + "7: Spiegel in der Programmwurzel unlesbar, nicht übernommen\r\n"),
            std::string::npos);
  EXPECT_FALSE(spiegel_liegt(ordner() / (name_ + "6")));
  EXPECT_TRUE(spiegel_liegt(ordner() / (name_ + "8")));
}

TEST_F(KontoablageTest, AMissingMirrorIsPulledOnceWithTheMainFilesTimes) {
  legen(haupt_, "H", fs::file_time_type::clock::now() - 1h);
  fs::remove_all(localappdata() / "Quorvel");
  EXPECT_EQ(uebernehmen(haupt_), "");
  EXPECT_EQ(inhalt(spiegel_), "H");
  EXPECT_EQ(fs::last_write_time(spiegel_), fs::last_write_time(haupt_));
  fs::remove(spiegel_);
  EXPECT_EQ(uebernehmen(haupt_), "");
  EXPECT_FALSE(fs::exists(spiegel_)) << "once per run and file";
}

TEST_F(KontoablageTest, RemovalEmptiesWhatItCannotDeleteAndReportsWhatItCannotEmpty) {
  schreibe_atomar(haupt_, "H");
  bool leeren_scheitert = false;
  file_ops::set_fault_injector([&](file_ops::Op op, const fs::path& ziel) {
    if (ziel == spiegel_ && op == file_ops::Op::Remove) return std::make_error_code(std::errc::permission_denied);
    if (ziel == spiegel_ && op == file_ops::Op::Write && leeren_scheitert) {
      return std::make_error_code(std::errc::permission_denied);
    }
    return std::error_code();
  });
  EXPECT_TRUE(entfernen(haupt_));
  EXPECT_FALSE(fs::exists(haupt_));
  EXPECT_EQ(inhalt(spiegel_), "") << "emptied, and an empty mirror is never taken over";
  EXPECT_EQ(uebernehmen(haupt_), "");
  EXPECT_FALSE(fs::exists(haupt_));

  legen(spiegel_, "S");
  leeren_scheitert = true;
  EXPECT_FALSE(entfernen(haupt_));
  EXPECT_EQ(inhalt(spiegel_), "S");
  EXPECT_NE(log().find(name_ + ": ließ sich beim Abmelden weder löschen noch leeren\r\n"), std::string::npos);
}

TEST_F(KontoablageTest, EveryFileWrittenIsForThisUserOnly) {
  const auto modus = [](const fs::path& p) { return fs::status(p).permissions() & fs::perms::all; };
  const fs::perms nur_ich = fs::perms::owner_read | fs::perms::owner_write;
  // A written pair, an older readable file replaced, a mirror taken over and one pulled again.
  schreibe_atomar(haupt_, "H");
  EXPECT_EQ(modus(haupt_), nur_ich);
  EXPECT_EQ(modus(spiegel_), nur_ich);
  fs::permissions(haupt_, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                              fs::perms::others_read);
  schreibe_atomar(haupt_, "H2");
  EXPECT_EQ(modus(haupt_), nur_ich);

  const fs::path zweite = ordner() / (name_ + "2");
  legen(zweite, "H", fs::file_time_type::clock::now() - 1h);
  legen(localappdata() / "Quorvel" / (name_ + "2"), "S");
  ASSERT_EQ(uebernehmen(zweite), "neuer");
  EXPECT_EQ(modus(zweite), nur_ich);

  const fs::path dritte = ordner() / (name_ + "3");
  legen(dritte, "H");
  EXPECT_EQ(uebernehmen(dritte), "");
  EXPECT_EQ(modus(localappdata() / "Quorvel" / (name_ + "3")), nur_ich);
}

TEST_F(KontoablageTest, PfadTakesANewerMirrorOverFirst) {
  legen(spiegel_, "S");
  EXPECT_EQ(pfad(name_), haupt_);
  EXPECT_EQ(inhalt(haupt_), "S");
}

}  // namespace
}  // namespace quorvel::kontoablage
