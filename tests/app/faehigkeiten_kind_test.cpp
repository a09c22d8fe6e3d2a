#include "app/start/faehigkeiten_kind.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "data_folders.h"

namespace quorvel::start {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool gemappt(const std::string& teil) {
  std::ifstream karte("/proc/self/maps");
  for (std::string zeile; std::getline(karte, zeile);) {
    if (zeile.find(teil) != std::string::npos) return true;
  }
  return false;
}

class FaehigkeitenKind : public testing::DataFolderTest {
 protected:
  // An executable shell script in the test's folder.
  fs::path skript(const std::string& name, const std::string& inhalt) {
    const fs::path p = work() / name;
    std::ofstream(p) << "#!/bin/sh\n" << inhalt << "\n";
    ::chmod(p.c_str(), 0700);
    return p;
  }
};

// The start program's probe role measures what the probe measures in this
// process, and libavcodec does not come into this one for it.
TEST_F(FaehigkeitenKind, TheStartProgramsChildMeasuresWhatTheProbeHereMeasures) {
  const bool vorher = gemappt("libavcodec.so");
  const auto im_kind = faehigkeiten_im_kind(QUORVEL_EXE, 120s);
  ASSERT_TRUE(im_kind.has_value());
  if (!vorher) {
    EXPECT_FALSE(gemappt("libavcodec.so")) << "the probe ran here";
  }
  EXPECT_EQ(*im_kind, konverter::ziele::messen(konverter::ziele::echte_sonde()));
}

// Whatever does not end well with one readable line of capabilities is no
// answer, and a child that takes too long is ended.
TEST_F(FaehigkeitenKind, NoAnswerFromAChildThatIsNoProbe) {
  const std::string gut = konverter::ziele::faehigkeiten_text(konverter::ziele::Faehigkeiten{});
  struct Fall {
    fs::path programm;
    std::chrono::milliseconds frist;
  };
  const Fall faelle[] = {
      {work() / "gibt-es-nicht", 30s},
      {"/bin/false", 30s},
      {"/bin/echo", 30s},  // prints its argument
      {skript("status3", "echo '" + gut + "'\nexit 3"), 30s},
      {skript("kaputt", "echo '" + gut.substr(0, gut.size() - 1) + "'"), 30s},
      {skript("schlaeft", "exec sleep 600"), 300ms},
  };
  // (A sleeper waited for rather than killed would outlast the test's limit.)
  for (const auto& f : faelle) EXPECT_EQ(faehigkeiten_im_kind(f.programm, f.frist), std::nullopt) << f.programm;
  // A library's warning beside the line does not hide the answer.
  EXPECT_EQ(faehigkeiten_im_kind(skript("laut", "echo 'Warnung: irgendwas' >&2\necho 'Hinweis: irgendwas'\necho '" + gut + "'"), 30s),
            konverter::ziele::Faehigkeiten{});
}

// A test's process has no start program with the module without Qt beside
// it: the program measures in a child only when it is the real program.
TEST(FaehigkeitenKindOhne, ATestProcessIsNoStartProgram) { EXPECT_EQ(eigenes_startprogramm(), std::nullopt); }

}  // namespace
}  // namespace quorvel::start
