#include "discord/bot_kern/entpacken.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <cstring>

#include "core/cancel_event.h"
#include "data_folders.h"
#include "test_files.h"

namespace quorvel::discord_bot::entpacken {
namespace {

namespace fs = std::filesystem;

struct Teil {
  std::string name;
  std::string inhalt;
  std::uint32_t modus = 0100644;  // a Unix mode in the upper half of the attributes
};

// Writes a ZIP of `teile`; names ending in "/" are folders.
void zip_bauen(const fs::path& pfad, const std::vector<Teil>& teile, zip_int32_t methode = ZIP_CM_DEFLATE) {
  fs::create_directories(pfad.parent_path());
  if (teile.empty()) {
    // libzip writes no file for an empty archive: the end record alone.
    testing::write_file(pfad, std::string("PK\x05\x06", 4) + std::string(18, '\0'));
    return;
  }
  int fehler = 0;
  zip_t* z = zip_open(pfad.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &fehler);
  ASSERT_NE(z, nullptr);
  for (const auto& t : teile) {
    zip_int64_t i = 0;
    if (t.name.ends_with('/')) {
      i = zip_dir_add(z, t.name.c_str(), ZIP_FL_ENC_UTF_8);
    } else {
      zip_source_t* s = zip_source_buffer(z, strdup(t.inhalt.c_str()), t.inhalt.size(), 1);
      i = zip_file_add(z, t.name.c_str(), s, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
      zip_set_file_compression(z, static_cast<zip_uint64_t>(i), methode, 0);
    }
    ASSERT_GE(i, 0) << t.name << ": " << zip_strerror(z);
    zip_file_set_external_attributes(z, static_cast<zip_uint64_t>(i), 0, ZIP_OPSYS_UNIX, t.modus << 16);
  }
  ASSERT_EQ(zip_close(z), 0);
}

Optionen bytes_hoechstens(std::int64_t n) {
  Optionen o;
  o.max_bytes = n;
  return o;
}
Optionen dateien_hoechstens(std::size_t n) {
  Optionen o;
  o.max_dateien = n;
  return o;
}
Optionen abstreifen() {
  Optionen o;
  o.oberste_ebene_abstreifen = true;
  return o;
}
Optionen mit_abbruch(const core::CancelEvent* abbruch, std::function<void(double)> fortschritt = {}) {
  Optionen o;
  o.abbruch = abbruch;
  o.fortschritt = std::move(fortschritt);
  return o;
}

class EntpackenTest : public testing::DataFolderTest {
 protected:
  fs::path zip() const { return work() / "a.zip"; }
  fs::path ziel() const { return work() / "ziel"; }
  std::string refusal(const std::vector<Teil>& teile, Optionen o = {}) {
    zip_bauen(zip(), teile);
    try {
      sicher_entpacken(zip(), ziel(), o);
    } catch (const ArchivAbgelehnt& e) {
      return e.what();
    }
    return "";
  }
  std::size_t dateien_im_ziel() const {
    std::size_t n = 0;
    for (const auto& e : fs::recursive_directory_iterator(ziel())) n += e.is_regular_file() ? 1 : 0;
    return n;
  }
};

TEST(SaubererName, Tabelle) {
  for (const char* schlecht : {"../x", "a/../b", "/x", "\\x", "C:x", "C:/x", "a/b:c", ""}) {
    EXPECT_EQ(sauberer_name(schlecht), std::nullopt) << schlecht;
  }
  EXPECT_EQ(sauberer_name("a//b"), fs::path("a/b"));
  EXPECT_EQ(sauberer_name("./a"), fs::path("a"));
  EXPECT_EQ(sauberer_name("a\\b"), fs::path("a/b"));
  EXPECT_EQ(sauberer_name("./."), fs::path());
}

TEST_F(EntpackenTest, UnzulaessigeNamenVorDemErstenByte) {
  for (const char* schlecht : {"../x", "a/../b", "/x", "\\x", "C:x", "C:/x", "a/b:c"}) {
    EXPECT_EQ(refusal({{"gut.txt", "x"}, {schlecht, "y"}}), "Das Paket enthält einen unzulässigen Pfad") << schlecht;
    EXPECT_EQ(dateien_im_ziel(), 0u);
  }
  zip_bauen(zip(), {{"a//b", "1"}, {"./c", "2"}, {"d\\e", "3"}});
  EXPECT_EQ(sicher_entpacken(zip(), ziel()), 3u);
  EXPECT_EQ(testing::read_file(ziel() / "a" / "b"), "1");
  EXPECT_EQ(testing::read_file(ziel() / "c"), "2");
  EXPECT_EQ(testing::read_file(ziel() / "d" / "e"), "3");
}

TEST_F(EntpackenTest, VerknuepfungUndGrenzen) {
  EXPECT_EQ(refusal({{"a", "x"}, {"link", "/etc/passwd", 0120777}}), "Das Paket enthält eine Verknüpfung");
  // Both a bad name and a link: the name decides.
  EXPECT_EQ(refusal({{"../link", "x", 0120777}}), "Das Paket enthält einen unzulässigen Pfad");
  EXPECT_EQ(refusal({{"a", "12345"}, {"b", "123456"}}, bytes_hoechstens(10)),
            "Das Paket ist entpackt unerwartet groß");
  EXPECT_EQ(dateien_im_ziel(), 0u);
  EXPECT_EQ(refusal({{"a", "12345"}, {"b", "12345"}}, bytes_hoechstens(10)), "");
  EXPECT_EQ(refusal({{"a", ""}, {"b", ""}, {"c", ""}}, dateien_hoechstens(3)), "");
  EXPECT_EQ(refusal({{"a", ""}, {"b", ""}, {"c", ""}, {"d", ""}}, dateien_hoechstens(3)),
            "Das Paket enthält unerwartet viele Dateien");
}

TEST_F(EntpackenTest, ZwanzigtausendUndEins) {
  std::vector<Teil> teile;
  for (int i = 0; i < 20001; ++i) teile.push_back({"f" + std::to_string(i), ""});
  EXPECT_EQ(refusal(teile), "Das Paket enthält unerwartet viele Dateien");
  EXPECT_TRUE(fs::is_directory(ziel()));
}

TEST_F(EntpackenTest, ObersteEbeneAbstreifen) {
  zip_bauen(zip(), {{"piper/", ""}, {"piper/piper.exe", "exe"}, {"piper/espeak/x", "d"}});
  EXPECT_EQ(sicher_entpacken(zip(), ziel(), abstreifen()), 2u);
  EXPECT_EQ(testing::read_file(ziel() / "piper.exe"), "exe");
  EXPECT_TRUE(fs::exists(ziel() / "espeak" / "x"));
  fs::remove_all(ziel());
  zip_bauen(zip(), {{"piper/piper.exe", "exe"}, {"lies.txt", "t"}});
  sicher_entpacken(zip(), ziel(), abstreifen());
  EXPECT_TRUE(fs::exists(ziel() / "piper" / "piper.exe"));
  fs::remove_all(ziel());
  zip_bauen(zip(), {});
  EXPECT_EQ(sicher_entpacken(zip(), ziel(), abstreifen()), 0u);
  EXPECT_TRUE(fs::is_directory(ziel()));
}

TEST_F(EntpackenTest, AbbruchNachDenPruefungen) {
  core::CancelEvent abbruch;
  abbruch.set();
  EXPECT_EQ(refusal({{"../x", "y"}}, mit_abbruch(&abbruch)), "Das Paket enthält einen unzulässigen Pfad");
  zip_bauen(zip(), {{"a", "x"}});
  EXPECT_THROW(sicher_entpacken(zip(), ziel(), mit_abbruch(&abbruch)), Abbruch);
  EXPECT_EQ(dateien_im_ziel(), 0u);
  // Set during a large entry: the copy stops within one block.
  core::CancelEvent spaeter;
  zip_bauen(zip(), {{"gross", std::string(5 * 1048576, 'x')}});
  EXPECT_THROW(sicher_entpacken(zip(), ziel(), mit_abbruch(&spaeter, [&](double) { spaeter.set(); })),
               Abbruch);
  EXPECT_EQ(fs::file_size(ziel() / "gross"), 1048576u);
}

TEST_F(EntpackenTest, KaputtesArchiv) {
  testing::write_file(zip(), "kein zip");
  EXPECT_THROW(sicher_entpacken(zip(), ziel()), ArchivKaputt);
}

// An entry that yields more than its header declares is stopped there: a
// small declaration must not inflate large.
TEST_F(EntpackenTest, MehrAlsAngegebenWirdNichtGeschrieben) {
  zip_bauen(zip(), {{"bombe", std::string(4000, 'a')}}, ZIP_CM_STORE);
  std::string bytes = testing::read_file(zip());
  // The uncompressed size in the local header (offset 22) and in the central
  // directory (offset 24) becomes 10.
  const std::uint32_t zehn = 10;
  auto lokal = bytes.find(std::string("PK\x03\x04", 4));
  auto zentral = bytes.find(std::string("PK\x01\x02", 4));
  ASSERT_NE(lokal, std::string::npos);
  ASSERT_NE(zentral, std::string::npos);
  std::memcpy(bytes.data() + lokal + 22, &zehn, 4);
  std::memcpy(bytes.data() + zentral + 24, &zehn, 4);
  testing::write_file(zip(), bytes);
  bool abgelehnt = false;
  try {
    sicher_entpacken(zip(), ziel());
  } catch (const ArchivAbgelehnt&) {
    abgelehnt = true;
  } catch (const ArchivKaputt&) {
    abgelehnt = true;
  }
  EXPECT_TRUE(abgelehnt);
  std::error_code ec;
  EXPECT_LE(fs::file_size(ziel() / "bombe", ec), 10u);
}

TEST_F(EntpackenTest, AtomarTauschtUndLaesstBeiFehlernDasAlte) {
  testing::write_file(ziel() / "alt.txt", "alt");
  testing::write_file(ziel() / "installed.ok", "vorher\n");
  // A leftover of a killed run.
  testing::write_file(work() / "ziel.neu" / "rest", "r");
  zip_bauen(zip(), {{"a", "x"}, {"../b", "y"}});
  EXPECT_THROW(entpacke_atomar(zip(), ziel(), {}, "abc"), ArchivAbgelehnt);
  EXPECT_EQ(testing::read_file(ziel() / "installed.ok"), "vorher\n");
  EXPECT_FALSE(fs::exists(work() / "ziel.neu"));

  zip_bauen(zip(), {{"neu.txt", "neu"}});
  entpacke_atomar(zip(), ziel(), {}, "abc");
  EXPECT_EQ(testing::read_file(ziel() / "neu.txt"), "neu");
  EXPECT_EQ(testing::read_file(ziel() / "installed.ok"), "abc\n");
  EXPECT_FALSE(fs::exists(ziel() / "alt.txt"));
  EXPECT_FALSE(fs::exists(work() / "ziel.neu"));
  // Into a place where nothing stood yet.
  entpacke_atomar(zip(), work() / "frisch", {}, "lokal");
  EXPECT_EQ(testing::read_file(work() / "frisch" / "installed.ok"), "lokal\n");
}

}  // namespace
}  // namespace quorvel::discord_bot::entpacken
