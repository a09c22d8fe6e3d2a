#include "files/konverter/ausgabe.h"
#include "files/konverter/fehler.h"

#include "core/file_ops.h"
#include "core/schreibsperre.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "data_folders.h"
#include "test_files.h"

namespace quorvel::konverter::ausgabe {
namespace {

namespace fs = std::filesystem;
using quorvel::testing::read_file;
using quorvel::testing::write_file;

class AusgabeTest : public quorvel::testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    fs::create_directories(work());
  }
  void TearDown() override {
    file_ops::set_fault_injector(nullptr);
    DataFolderTest::TearDown();
  }
  fs::path quelle(const std::string& name, const std::string& inhalt = "quelle") {
    write_file(work() / name, inhalt);
    return work() / name;
  }
  // Every part file left in the folder.
  int teile(const fs::path& ordner) const {
    int n = 0;
    for (const auto& e : fs::directory_iterator(ordner)) n += teilname_pid(e.path().filename().string()).has_value();
    return n;
  }
  static std::string code_von(const std::function<void()>& f) {
    try {
      f();
    } catch (const fehler::KonverterFehler& e) {
      return e.code;
    }
    return "";
  }
};

TEST(Namen, CandidatesOfBothSchemes) {
  struct Fall {
    const char* quelle;
    const char* endung;
    int nr;
    const char* art;
    const char* name;
  };
  const Fall faelle[] = {
      {"d/Urlaub.mov", ".mp4", 1, "umgewandelt", "Urlaub (umgewandelt).mp4"},
      {"d/Urlaub.mov", ".mp4", 0, "umgewandelt", "Urlaub (umgewandelt).mp4"},
      {"d/Urlaub.mov", ".mp4", 3, "umgewandelt", "Urlaub (umgewandelt 3).mp4"},
      {"d/Reise (umgewandelt 3).mov", ".mp4", 1, "umgewandelt", "Reise (umgewandelt).mp4"},
      {"d/Reise (umgewandelt).mov", ".mp4", 2, "umgewandelt", "Reise (umgewandelt 2).mp4"},
      {"d/ (umgewandelt).mov", ".mp4", 1, "umgewandelt", " (umgewandelt) (umgewandelt).mp4"},
      {"d/Reise (umgewandelt x).mov", ".mp4", 1, "umgewandelt", "Reise (umgewandelt x) (umgewandelt).mp4"},
      {"d/Bericht.docx", ".pdf", 1, "neben", "Bericht.pdf"},
      {"d/Bericht.docx", ".pdf", 2, "neben", "Bericht (1).pdf"},
      {"d/Bericht.docx", ".pdf", 3, "neben", "Bericht (2).pdf"},
  };
  for (const auto& f : faelle) {
    EXPECT_EQ(kandidat(f.quelle, "o", f.endung, f.nr, f.art), fs::path("o") / f.name) << f.quelle << " " << f.nr;
  }
  EXPECT_EQ(kandidat("d/a.mov", "", ".mp4", 1), fs::path("d") / "a (umgewandelt).mp4");
}

TEST_F(AusgabeTest, PublishesBesideTheSourceSkippingTheSourceAndTakenNames) {
  struct Fall {
    const char* quelle;
    const char* art;
    const char* erwartet;
  };
  const Fall faelle[] = {
      {"Film (umgewandelt).mp4", "umgewandelt", "Film (umgewandelt 2).mp4"},
      {"Film.mp4", "neben", "Film (1).mp4"},
      {"FILM.MP4", "neben", "FILM (1).mp4"},  // FILM.mp4 differs only in case: it is the source
      {"Brief.txt", "sonstwas", "Brief (umgewandelt).mp4"},
  };
  for (const auto& f : faelle) {
    const auto q = quelle(f.quelle);
    Ausgabe a(q, ".mp4", "", f.art);
    a.mit([&] { write_file(*a.teil(), "neu"); });
    ASSERT_TRUE(a.endgueltig());
    EXPECT_EQ(*a.endgueltig(), work() / f.erwartet);
    EXPECT_EQ(read_file(q), "quelle");
    EXPECT_EQ(read_file(*a.endgueltig()), "neu");
    fs::remove(*a.endgueltig());
    fs::remove(q);
  }
  EXPECT_EQ(teile(work()), 0);
}

TEST_F(AusgabeTest, PartFileNameAndAMissingFolderMadeWithItsParents) {
  const std::string stamm(60, 'x');
  const auto q = quelle(stamm + ".mov");
  Ausgabe a(q, ".mp4", work() / "neu" / "tief");
  a.mit([&] {
    const std::string name = a.teil()->filename().string();
    EXPECT_EQ(name.substr(0, 42), "." + std::string(40, 'x') + ".");
    EXPECT_EQ(teilname_pid(name), ::getpid());
    EXPECT_TRUE(name.ends_with(".konverter-teil.mp4"));
    write_file(*a.teil(), "neu");
  });
  EXPECT_EQ(*a.endgueltig(), work() / "neu" / "tief" / (stamm + " (umgewandelt).mp4"));
}

TEST_F(AusgabeTest, EmptyResultCancelAndFullNamesLeaveNothing) {
  const auto q = quelle("Clip.mov");
  {
    Ausgabe a(q, ".mp4");
    EXPECT_EQ(code_von([&] { a.mit([] {}); }), "K-LEER");
    EXPECT_FALSE(a.endgueltig());
  }
  {
    Ausgabe a(q, ".mp4");
    EXPECT_THROW(a.mit([&] {
      write_file(*a.teil(), "halb");
      throw fehler::KonverterAbbruch();
    }),
                 fehler::KonverterAbbruch);
    EXPECT_FALSE(a.endgueltig());
  }
  for (int nr = 1; nr < MAX_VERSUCHE; ++nr) write_file(kandidat(q, "", ".mp4", nr), "");
  EXPECT_EQ(code_von([&] { freier_name(q, ".mp4"); }), "K-NAMEN-VOLL");
  {
    Ausgabe a(q, ".mp4");
    EXPECT_EQ(code_von([&] { a.mit([&] { write_file(*a.teil(), "neu"); }); }), "K-NAMEN-VOLL");
  }
  EXPECT_EQ(teile(work()), 0);
  EXPECT_EQ(read_file(q), "quelle");
}

TEST_F(AusgabeTest, FolderAndDiskFaultsBecomeTheirCodes) {
  const auto q = quelle("Clip.mov");
  struct Fall {
    file_ops::Op op;
    std::errc fehler;
    const char* code;
  };
  const Fall faelle[] = {
      {file_ops::Op::CreateDirectories, std::errc::permission_denied, "K-RECHTE"},
      {file_ops::Op::Rename, std::errc::no_space_on_device, "K-PLATZ"},
      {file_ops::Op::Rename, std::errc::permission_denied, "K-RECHTE"},
  };
  for (const auto& f : faelle) {
    file_ops::set_fault_injector([&](file_ops::Op op, const fs::path&) {
      return op == f.op ? std::make_error_code(f.fehler) : std::error_code{};
    });
    Ausgabe a(q, ".mp4", work() / "ziel");
    EXPECT_EQ(code_von([&] { a.mit([&] { write_file(*a.teil(), "neu"); }); }), f.code);
    file_ops::set_fault_injector(nullptr);
    if (fs::exists(work() / "ziel")) {
      EXPECT_EQ(teile(work() / "ziel"), 0);
    }
  }
}

TEST_F(AusgabeTest, TheApplicationsOwnFoldersAreRefusedBeforeAnythingIsWritten) {
  const auto geschuetzt = schreibsperre::geschuetzte();
  ASSERT_FALSE(geschuetzt.empty()) << "the test main arms the write lock";
  const fs::path ordner = geschuetzt.front() / "konverter-test-nie";
  Ausgabe a(quelle("Clip.mov"), ".mp4", ordner);
  try {
    a.mit([] { ADD_FAILURE() << "nothing may be written"; });
    ADD_FAILURE();
  } catch (const fehler::KonverterFehler& e) {
    EXPECT_EQ(e.code, "K-GESCHUETZT");
    EXPECT_EQ(e.technisch.find(ordner.string()), std::string::npos);
    EXPECT_TRUE(e.ursache);
  }
  EXPECT_FALSE(fs::exists(ordner));
}

TEST_F(AusgabeTest, TwoOutputsForOneNameGetTwoFiles) {
  const auto q = quelle("Clip.mov");
  fs::path a_pfad, b_pfad;
  {
    std::jthread x([&] {
      Ausgabe a(q, ".mp4");
      a.mit([&] { write_file(*a.teil(), "a"); });
      a_pfad = *a.endgueltig();
    });
    std::jthread y([&] {
      Ausgabe b(q, ".mp4");
      b.mit([&] { write_file(*b.teil(), "b"); });
      b_pfad = *b.endgueltig();
    });
  }
  EXPECT_NE(a_pfad, b_pfad);
  EXPECT_EQ(read_file(a_pfad), "a");
  EXPECT_EQ(read_file(b_pfad), "b");
  EXPECT_EQ(teile(work()), 0);
}

TEST_F(AusgabeTest, ANameTakenJustBeforeThePublishingRenameGoesToTheNextNumber) {
  const auto q = quelle("Clip.mov");
  const fs::path erster = work() / "Clip (umgewandelt).mp4";
  file_ops::set_fault_injector([&](file_ops::Op op, const fs::path&) {
    if (op == file_ops::Op::Rename && !fs::exists(erster)) write_file(erster, "fremd");
    return std::error_code{};
  });
  Ausgabe a(q, ".mp4");
  a.mit([&] { write_file(*a.teil(), "neu"); });
  EXPECT_EQ(*a.endgueltig(), work() / "Clip (umgewandelt 2).mp4");
  EXPECT_EQ(read_file(erster), "fremd");
  EXPECT_EQ(teile(work()), 0);
}

TEST_F(AusgabeTest, FreeNameAndReadableSource) {
  const auto q = quelle("Clip.mov");
  EXPECT_EQ(freier_name(q, ".mp4"), freier_name(q, ".mp4"));
  EXPECT_EQ(freier_name(q, ".mp4"), work() / "Clip (umgewandelt).mp4");
  EXPECT_EQ(lesbare_quelle(q), q);
  EXPECT_EQ(code_von([&] { lesbare_quelle(work()); }), "K-DATEI-FEHLT");
  EXPECT_EQ(code_von([&] { lesbare_quelle(work() / "fehlt"); }), "K-DATEI-FEHLT");
}

// The sweep on a clock and a liveness test of the test's own.
TEST_F(AusgabeTest, TheSweepTable) {
  const double jetzt = 1'000'000'000;
  const int ich = ::getpid();
  const int fremd_lebt = 4242;
  const int fremd_tot = 4343;
  struct Fall {
    std::string name;
    double alter;
    bool weg;
  };
  const auto p = [](int pid) { return "p" + std::to_string(pid); };
  const std::vector<Fall> faelle = {
      {".a.0123abcd" + p(ich) + ".konverter-teil.mp4", 1, true},
      {".b.0123abcd" + p(fremd_lebt) + ".konverter-teil.mp4", 3600, false},
      {".c.0123abcd" + p(fremd_lebt) + ".konverter-teil.mp4", 7200, true},
      {".d.0123abcd" + p(fremd_tot) + ".konverter-teil.mp4", 1, true},
      {".e.0123abcdp0.konverter-teil.mp4", 1, true},
      {".f.0123abcd.konverter-teil.mp4", 7199, false},
      {".g.0123abcd.konverter-teil.mp4", 7200, true},
      {".h.0123ABCD.konverter-teil.mp4", 9999, false},
      {".i.0123abcd.anderes-teil.mp4", 9999, false},
      {".j.0123abcd.konverter-teil.abcdefghi", 9999, false},
      {".k.0123abcd.konverter-teil.a.b", 9999, false},
      {".mit.punkt.0123abcd" + p(ich) + ".konverter-teil.wav", 1, true},
      {"." + std::string(41, 's') + ".0123abcd.konverter-teil.mp4", 9999, false},
      {"Urlaub.mp4", 9999, false},
  };
  for (const auto& f : faelle) {
    write_file(work() / f.name, "x");
    const timespec zeit[2] = {{static_cast<time_t>(jetzt - f.alter), 0}, {static_cast<time_t>(jetzt - f.alter), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (work() / f.name).c_str(), zeit, 0), 0);
  }
  fs::create_directories(work() / ".o.0123abcd.konverter-teil.mp4");  // a folder of that name
  fs::create_symlink(work() / "Urlaub.mp4", work() / (".l.0123abcd" + p(ich) + ".konverter-teil.mp4"));
  const Welt welt{[&] { return jetzt; }, [&](int pid) { return pid == fremd_lebt; }};
  const auto weg = alte_teile_aufraeumen(work(), VERWAIST_NACH_S, welt);
  for (const auto& f : faelle) {
    EXPECT_EQ(fs::exists(work() / f.name), !f.weg) << f.name;
    EXPECT_EQ(std::count(weg.begin(), weg.end(), work() / f.name), f.weg ? 1 : 0) << f.name;
  }
  EXPECT_TRUE(fs::is_directory(work() / ".o.0123abcd.konverter-teil.mp4"));
  EXPECT_TRUE(fs::is_symlink(work() / (".l.0123abcd" + p(ich) + ".konverter-teil.mp4")));
  EXPECT_TRUE(alte_teile_aufraeumen(work() / "gibt-es-nicht").empty());
}

TEST_F(AusgabeTest, ARunningOutputsPartFileIsNeverSweptAndOwnPartsCanBeDeleted) {
  const auto q = quelle("Clip.mov");
  EXPECT_EQ(eigene_teile_loeschen(), 0);
  Ausgabe a(q, ".mp4");
  Ausgabe b(q, ".mp4");
  a.betreten();
  b.betreten();
  const Welt welt{[] { return 1e12; }, [](int) { return false; }};
  EXPECT_TRUE(alte_teile_aufraeumen(work(), 0, welt).empty());
  EXPECT_TRUE(fs::exists(*a.teil()));
  fs::remove(*b.teil());  // one is gone already: it does not count
  EXPECT_EQ(eigene_teile_loeschen(), 1);
  EXPECT_FALSE(fs::exists(*a.teil()));
}

}  // namespace
}  // namespace quorvel::konverter::ausgabe
