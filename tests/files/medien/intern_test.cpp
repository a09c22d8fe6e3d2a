#include "files/konverter/medien/intern.h"

#include "files/konverter/fehler.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "data_folders.h"
#include "test_files.h"

namespace quorvel::konverter::medien {
namespace {

namespace fs = std::filesystem;

std::string code_fuer(int averror, const fs::path& pfad) {
  try {
    intern::werfen(averror, "test", pfad);
  } catch (...) {
    return fehler::aus_ausnahme(std::current_exception()).code;
  }
  return "";
}

TEST(FfmpegFehler, KeepThePathSoTheSourceIsToldFromTheTargetFolder) {
  const fs::path d = testing::fresh_directory("werfen");
  testing::write_file(d / "quelle.mp4", "x");
  struct Fall {
    int averror;
    fs::path pfad;
    const char* code;
  };
  const Fall faelle[] = {
      {AVERROR(EACCES), d / "quelle.mp4", "K-DATEI-GESPERRT"},
      {AVERROR(EACCES), d / "film.mp4.konverter-teil", "K-RECHTE"},
      {AVERROR(ENOENT), d / "weg.mp4", "K-DATEI-FEHLT"},
      {AVERROR(ENOSPC), d / "film.konverter-teil", "K-PLATZ"},
      {AVERROR(ENOMEM), {}, "K-SPEICHER"},
      {AVERROR_INVALIDDATA, d / "quelle.mp4", "K-DATEI-DEFEKT"},
  };
  for (const auto& f : faelle) EXPECT_EQ(code_fuer(f.averror, f.pfad), f.code) << f.pfad;
  try {
    intern::werfen(AVERROR(EINVAL), "test");
  } catch (const fehler::FfmpegFehler& e) {
    EXPECT_EQ(e.averror, AVERROR(EINVAL));
  }
}

}  // namespace
}  // namespace quorvel::konverter::medien
