#include "core/datei_ops.h"

#include <gtest/gtest.h>

#include "data_folders.h"
#include "test_dateien.h"

namespace quorvel::datei_ops {
namespace {

namespace fs = std::filesystem;
using DateiOps = testing::DataFolderTest;

TEST_F(DateiOps, LesenUndAnhaengen) {
  std::string inhalt = "bleibt";
  EXPECT_EQ(lesen(work() / "fehlt", inhalt), std::errc::no_such_file_or_directory);
  EXPECT_EQ(inhalt, "bleibt");
  EXPECT_EQ(lesen(work(), inhalt), std::errc::is_a_directory);
  EXPECT_FALSE(anhaengen(work() / "log", "a\n", false));
  EXPECT_FALSE(anhaengen(work() / "log", "b\n", true));
  EXPECT_FALSE(lesen(work() / "log", inhalt));
  EXPECT_EQ(inhalt, "a\nb\n");
  EXPECT_TRUE(anhaengen(work() / "fehlt" / "log", "x", false));
}

TEST_F(DateiOps, UmbenennenErsetztNie) {
  testing::datei_schreiben(work() / "a", "A");
  testing::datei_schreiben(work() / "b", "B");
  EXPECT_EQ(umbenennen_ohne_ersetzen(work() / "a", work() / "b"), std::errc::file_exists);
  EXPECT_EQ(testing::datei_lesen(work() / "b"), "B");
  EXPECT_FALSE(umbenennen_ohne_ersetzen(work() / "a", work() / "c"));
  EXPECT_EQ(testing::datei_lesen(work() / "c"), "A");
  EXPECT_FALSE(entfernen(work() / "c"));
  EXPECT_FALSE(entfernen(work() / "c"));  // a missing file is no error
  EXPECT_FALSE(ordner_anlegen(work() / "x" / "y"));
  EXPECT_TRUE(ordner_anlegen(work() / "b"));  // a file is in the way
}

TEST_F(DateiOps, FehlerWerdenEingespielt) {
  set_fehler_injektor([](Schritt s, const fs::path&) {
    return s == Schritt::Anhaengen ? std::make_error_code(std::errc::no_space_on_device) : std::error_code();
  });
  EXPECT_EQ(anhaengen(work() / "log", "x", false), std::errc::no_space_on_device);
  EXPECT_FALSE(fs::exists(work() / "log"));
  set_fehler_injektor({});
}

TEST(DateiOpsText, Beschreibung) {
  EXPECT_EQ(beschreibung(std::make_error_code(std::errc::permission_denied)).substr(0, 26),
            "PermissionError: [Errno 13");
  EXPECT_EQ(beschreibung(std::make_error_code(std::errc::io_error)).substr(0, 8), "OSError:");
}

}  // namespace
}  // namespace quorvel::datei_ops
