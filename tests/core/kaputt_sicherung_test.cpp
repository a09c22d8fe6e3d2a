#include "core/kaputt_sicherung.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "core/atomic_file.h"
#include "core/file_ops.h"
#include "core/local_time.h"
#include "data_folders.h"
#include "test_files.h"

namespace quorvel::kaputt_sicherung {
namespace {

namespace fs = std::filesystem;
using J = nlohmann::ordered_json;

using testing::read_file;
const auto& lesen = read_file;

class KaputtSicherung : public testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    app = appdata() / "Quorvel";
    sicher = app / ORDNER_NAME;
    // 2026-03-04 05:06:07 local time, fixed so names with the time can be predicted.
    std::tm t{};
    t.tm_year = 126, t.tm_mon = 2, t.tm_mday = 4, t.tm_hour = 5, t.tm_min = 6, t.tm_sec = 7, t.tm_isdst = -1;
    auto fest = std::chrono::system_clock::from_time_t(std::mktime(&t));
    local_time::set_clock([fest] { return fest; });
  }
  void TearDown() override {
    local_time::set_clock({});
    file_ops::set_fault_injector({});
    atomic_file::set_fault_injector({});
    DataFolderTest::TearDown();
  }
  fs::path datei(const std::string& name, const std::string& inhalt, fs::path ordner = {}) {
    if (ordner.empty()) ordner = work();
    fs::create_directories(ordner);
    std::ofstream(ordner / name, std::ios::binary) << inhalt;
    return ordner / name;
  }
  int protokollzeilen(const fs::path& ordner) {
    std::string text = lesen(ordner / PROTOKOLL_NAME);
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  }
  // The copy into the safekeeping folder fails as on a full disk.
  void kopie_scheitert() {
    atomic_file::set_fault_injector([this](atomic_file::Step, const fs::path& ziel) {
      return ziel.parent_path() == sicher ? std::make_error_code(std::errc::no_space_on_device)
                                          : std::error_code();
    });
  }
  void datei_ops_scheitert(file_ops::Op welcher) {
    file_ops::set_fault_injector([welcher](file_ops::Op s, const fs::path&) {
      return s == welcher ? std::make_error_code(std::errc::permission_denied) : std::error_code();
    });
  }
  fs::path app, sicher;
};

TEST_F(KaputtSicherung, KeineDateiKeineSpur) {
  fs::create_directories(work() / "ordner");
  EXPECT_EQ(beiseite(work() / "fehlt.json", "x"), std::nullopt);
  EXPECT_EQ(beiseite(work() / "ordner", "x"), std::nullopt);
  EXPECT_FALSE(fs::exists(sicher));
  EXPECT_FALSE(fs::exists(app / MELDUNGEN_NAME));
}

TEST_F(KaputtSicherung, KopieMeldungUndProtokoll) {
  fs::path p = datei("config.json", "{kaputt");
  auto m = beiseite(p, "config.json nicht lesbar");
  ASSERT_TRUE(m);
  // The first twelve hexadecimal digits of sha256("{kaputt").
  const std::string schluessel = "568768de6a60";
  EXPECT_EQ((*m)["id"], "config.json|" + schluessel);
  EXPECT_EQ((*m)["kopie"], "config.json." + schluessel + ".kaputt");
  EXPECT_EQ(lesen(sicher / (*m)["kopie"].get<std::string>()), "{kaputt");
  EXPECT_EQ(lesen(p), "{kaputt");
  std::vector<std::string> keys;
  for (auto it = m->begin(); it != m->end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "datei", "grund", "kopie", "kopie_fehler",
                                            "umbenannt", "ordner", "am", "gesehen"}));
  EXPECT_EQ((*m)["ordner"], sicher.string());
  EXPECT_EQ((*m)["am"], "2026-03-04 05:06:07");
  EXPECT_EQ(lesen(sicher / PROTOKOLL_NAME),
            "2026-03-04 05:06:07 config.json unlesbar (config.json nicht lesbar); Original kopiert nach " +
                (*m)["kopie"].get<std::string>() + "\n");
  // The notices file lies beside the safekeeping folder, indented, without final line end.
  std::string meldungen = lesen(app / MELDUNGEN_NAME);
  EXPECT_EQ(meldungen.substr(0, 6), "[\n  {\n");
  EXPECT_NE(meldungen.back(), '\n');
}

TEST_F(KaputtSicherung, GleicheBytesEinmal) {
  fs::path p = datei("a.json", "xyz");
  auto erst = beiseite(p, "r");
  ASSERT_TRUE(als_gesehen((*erst)["id"].get<std::string>()));
  fs::path q = datei("a.json", "xyz", work() / "anderswo");
  auto zweit = beiseite(q, "r");
  ASSERT_TRUE(zweit);
  EXPECT_EQ((*zweit)["gesehen"], true);
  EXPECT_EQ(std::distance(fs::directory_iterator(sicher), fs::directory_iterator()), 2);  // copy + log
  EXPECT_EQ(protokollzeilen(sicher), 1);
  // A copy deleted by hand comes back, the notice does not repeat.
  fs::remove(sicher / (*erst)["kopie"].get<std::string>());
  beiseite(p, "r");
  EXPECT_TRUE(fs::exists(sicher / (*erst)["kopie"].get<std::string>()));
  EXPECT_EQ(protokollzeilen(sicher), 1);
}

TEST_F(KaputtSicherung, ZweiFassungenZweiKopien) {
  fs::path p = datei("a.json", "eins");
  auto erst = beiseite(p);
  datei("a.json", "");
  auto zweit = beiseite(p);
  ASSERT_TRUE(erst && zweit);
  EXPECT_NE((*erst)["id"], (*zweit)["id"]);
  // Empty content counts as content.
  EXPECT_EQ((*zweit)["kopie"], "a.json.e3b0c44298fc.kaputt");
  EXPECT_EQ(offene_meldungen().size(), 2u);
  EXPECT_EQ((*erst)["grund"], "");
  EXPECT_NE(lesen(sicher / PROTOKOLL_NAME).find("(ohne Angabe)"), std::string::npos);
}

TEST_F(KaputtSicherung, OhneKopieDanebenGelegt) {
  kopie_scheitert();
  datei("a.json.20260304-050607.kaputt", "belegt");
  fs::path p = datei("a.json", "inhalt");
  auto m = beiseite(p, "r");
  ASSERT_TRUE(m);
  EXPECT_EQ((*m)["umbenannt"], true);
  EXPECT_EQ((*m)["kopie"], "a.json.20260304-050607-2.kaputt");
  EXPECT_EQ((*m)["kopie_fehler"], "");
  EXPECT_EQ((*m)["ordner"], work().string());
  EXPECT_FALSE(fs::exists(p));
  EXPECT_EQ(lesen(work() / "a.json.20260304-050607-2.kaputt"), "inhalt");
  EXPECT_NE(lesen(work() / PROTOKOLL_NAME).find("kopiert nach a.json.20260304-050607-2.kaputt"),
            std::string::npos);
  EXPECT_EQ(text_fuer(*m),
            "a.json war beschädigt. Das Original liegt unverändert daneben, mit der Endung „.kaputt“.");
}

TEST_F(KaputtSicherung, UnlesbarUndUnbeweglich) {
  fs::path p = datei("b.json", "x");
  file_ops::set_fault_injector([](file_ops::Op s, const fs::path& ziel) {
    bool gesperrt = (s == file_ops::Op::Read || s == file_ops::Op::Rename) &&
                    ziel.filename() == "b.json";
    return gesperrt ? std::make_error_code(std::errc::permission_denied) : std::error_code();
  });
  auto m = beiseite(p, "r");
  ASSERT_TRUE(m);
  EXPECT_EQ((*m)["id"], "b.json|ungelesen");
  EXPECT_EQ((*m)["kopie"], "");
  EXPECT_EQ((*m)["kopie_fehler"].get<std::string>().substr(0, 16), "PermissionError:");
  EXPECT_TRUE(fs::exists(p));
  EXPECT_NE(lesen(sicher / PROTOKOLL_NAME).find("NICHT kopiert: PermissionError"), std::string::npos);
  EXPECT_EQ(text_fuer(*m),
            "b.json war beschädigt. Eine Kopie des Originals konnte nicht angelegt werden, die Datei "
            "bleibt an ihrem Platz.");
  // A second unreadable event of the same name returns the first notice.
  EXPECT_EQ(beiseite(p, "anders"), m);
}

TEST_F(KaputtSicherung, KaputteMeldungsdateiWirdBeiseiteGelegt) {
  for (const std::string inhalt : {R"({"id": 1})", "Müll", "[\"\xff\"]"}) {
    fs::remove_all(app);
    datei(MELDUNGEN_NAME, inhalt, app);
    EXPECT_TRUE(offene_meldungen().empty()) << inhalt;
    EXPECT_FALSE(fs::exists(app / MELDUNGEN_NAME));
    EXPECT_EQ(lesen(app / (std::string(MELDUNGEN_NAME) + ".defekt-20260304-050607")), inhalt);
  }
  datei(MELDUNGEN_NAME, R"([1, {"id": "x|1", "gesehen": false}, "t", {"id": "y|2", "gesehen": true}])", app);
  EXPECT_EQ(offene_meldungen(), J::parse(R"([{"id": "x|1", "gesehen": false}])"));
}

TEST_F(KaputtSicherung, HoechstensZweihundert) {
  J liste = J::array();
  for (int i = 0; i < 200; ++i) liste.push_back({{"id", "alt|" + std::to_string(i)}, {"gesehen", false}});
  datei(MELDUNGEN_NAME, liste.dump(), app);
  ASSERT_TRUE(beiseite(datei("c.json", "neu")));
  J gespeichert = J::parse(lesen(app / MELDUNGEN_NAME));
  EXPECT_EQ(gespeichert.size(), 200u);
  EXPECT_EQ(gespeichert.front()["id"], "alt|1");
  EXPECT_EQ(gespeichert.back()["datei"], "c.json");
}

TEST_F(KaputtSicherung, AlsGesehen) {
  auto m = beiseite(datei("d.json", "1"));
  const std::string id = (*m)["id"].get<std::string>();
  EXPECT_FALSE(als_gesehen("gibt|es nicht"));
  EXPECT_TRUE(als_gesehen(id));
  EXPECT_TRUE(offene_meldungen().empty());
  auto vorher = fs::last_write_time(app / MELDUNGEN_NAME);
  EXPECT_FALSE(als_gesehen(id));
  EXPECT_EQ(fs::last_write_time(app / MELDUNGEN_NAME), vorher);
  EXPECT_TRUE(fs::exists(sicher / (*m)["kopie"].get<std::string>()));
}

TEST_F(KaputtSicherung, NichtSchreibbareMeldungen) {
  atomic_file::set_fault_injector([this](atomic_file::Step, const fs::path& ziel) {
    return ziel == app / MELDUNGEN_NAME ? std::make_error_code(std::errc::read_only_file_system)
                                        : std::error_code();
  });
  auto m = beiseite(datei("e.json", "1"));
  ASSERT_TRUE(m);
  EXPECT_EQ(protokollzeilen(sicher), 1);
  EXPECT_FALSE(als_gesehen((*m)["id"].get<std::string>()));
}

TEST_F(KaputtSicherung, EigenerOrdner) {
  fs::path eigen = work() / "sicherung" / "Kaputt";
  auto m = beiseite(datei("f.json", "1"), "r", eigen);
  ASSERT_TRUE(m);
  EXPECT_TRUE(fs::exists(eigen / (*m)["kopie"].get<std::string>()));
  EXPECT_TRUE(fs::exists(work() / "sicherung" / MELDUNGEN_NAME));
  EXPECT_EQ(offene_meldungen(eigen).size(), 1u);
  EXPECT_TRUE(offene_meldungen().empty());
  EXPECT_FALSE(fs::exists(app / MELDUNGEN_NAME));
}

// A file whose owner numbers its backups: each call fills the first gap
// beside the file, never replaces a copy, and never moves the file.
TEST_F(KaputtSicherung, NummerierteKopienFuellenLuecken) {
  const Benennung nummern{[](int n) { return "e.kaputt-" + std::to_string(n) + ".json"; }, 4, "e.kaputt.json"};
  fs::path p = datei("e.json", "\xFF{");
  datei("e.kaputt-1.json", "eins");
  datei("e.kaputt-3.json", "drei");
  auto m = beiseite(p, "r", std::nullopt, nummern);
  ASSERT_TRUE(m);
  EXPECT_EQ((*m)["kopie"], "e.kaputt-2.json");
  EXPECT_EQ((*m)["ordner"], work().string());
  EXPECT_EQ(lesen(work() / "e.kaputt-2.json"), "\xFF{");
  EXPECT_EQ((*beiseite(p, "r", std::nullopt, nummern))["kopie"], "e.kaputt-4.json");
  EXPECT_EQ((*beiseite(p, "r", std::nullopt, nummern))["kopie"], "e.kaputt.json");
  EXPECT_EQ(lesen(work() / "e.kaputt-1.json"), "eins");
  EXPECT_EQ(lesen(work() / "e.kaputt-3.json"), "drei");
  EXPECT_EQ(lesen(p), "\xFF{");
  // The log stays in the safekeeping folder, not beside the file.
  EXPECT_FALSE(fs::exists(work() / PROTOKOLL_NAME));
  EXPECT_EQ(protokollzeilen(sicher), 3);
  // Every name taken: no copy, and the file stays where it is.
  auto voll = beiseite(p, "r", std::nullopt, nummern);
  ASSERT_TRUE(voll);
  EXPECT_EQ((*voll)["kopie"], "");
  EXPECT_NE((*voll)["kopie_fehler"].get<std::string>().find("FileExistsError"), std::string::npos);
  EXPECT_EQ(lesen(work() / "e.kaputt.json"), "\xFF{");
  EXPECT_TRUE(fs::exists(p));
}

// An owner that writes a fresh file next has the damaged one itself moved
// to the first free number; with every number taken it stays.
TEST_F(KaputtSicherung, NummeriertVerschobenWandertDieDateiSelbst) {
  Benennung nummern{[](int n) { return "v.json.kaputt-" + std::to_string(n); }, 2, ""};
  nummern.verschieben = true;
  datei("v.json.kaputt-1", "eins");
  fs::path p = datei("v.json", "\xFF{");
  auto m = beiseite(p, "r", std::nullopt, nummern);
  ASSERT_TRUE(m);
  EXPECT_EQ((*m)["kopie"], "v.json.kaputt-2");
  EXPECT_EQ((*m)["umbenannt"], true);
  EXPECT_FALSE(fs::exists(p));
  EXPECT_EQ(lesen(work() / "v.json.kaputt-2"), "\xFF{");
  EXPECT_EQ(lesen(work() / "v.json.kaputt-1"), "eins");
  datei("v.json", "neu");
  auto voll = beiseite(p, "r", std::nullopt, nummern);
  ASSERT_TRUE(voll);
  EXPECT_EQ((*voll)["kopie"], "");
  EXPECT_EQ(lesen(p), "neu");
  EXPECT_EQ(lesen(work() / "v.json.kaputt-2"), "\xFF{");
}

TEST(KaputtText, Saetze) {
  const std::string dritter =
      " war beschädigt. Eine Kopie des Originals konnte nicht angelegt werden, die Datei bleibt an "
      "ihrem Platz.";
  EXPECT_EQ(text_fuer(J::object()), "eine Datei" + dritter);
  EXPECT_EQ(text_fuer(nullptr), "eine Datei" + dritter);
  EXPECT_EQ(text_fuer(J{{"datei", "x.json"}, {"kopie", "k"}}),
            "x.json war beschädigt. Das Original liegt unverändert im Ordner „Kaputte Dateien“.");
  EXPECT_EQ(text_fuer(J{{"datei", "x.json"}, {"kopie", "k"}, {"umbenannt", true}}),
            "x.json war beschädigt. Das Original liegt unverändert daneben, mit der Endung „.kaputt“.");
}

TEST(KaputtSicherungText, FehlerBeschreibung) {
  EXPECT_EQ(fehler_beschreibung(std::make_error_code(std::errc::permission_denied)).substr(0, 26),
            "PermissionError: [Errno 13");
  EXPECT_EQ(fehler_beschreibung(std::make_error_code(std::errc::io_error)).substr(0, 8), "OSError:");
}

}  // namespace
}  // namespace quorvel::kaputt_sicherung
