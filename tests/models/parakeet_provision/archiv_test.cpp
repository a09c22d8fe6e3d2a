#include "fixture.h"
#include "core/config_appdata.h"
#include "core/logdatei.h"
#include "models/engine_provision/zip_lesen.h"

namespace quorvel::parakeet_provision::testing {
namespace {

using engine_provision::testing::Mitglied;
using engine_provision::testing::zip_bauen;

class ParakeetManifestTest : public ParakeetTest {
 protected:
  void SetUp() override {
    ParakeetTest::SetUp();
    server();
  }
  const std::string pfad = "/parakeet/manifest.json";
};

TEST_F(ParakeetManifestTest, NotFoundIsAskedOnceAndLoggedOnce) {
  _merken(Manifest{{"alt.zip", {{"size", 1}}}});
  host->fehler(pfad, {quorvel::testing::FakeModelHost::status(404)});
  auto vorher = uhr->now();
  EXPECT_TRUE(fetch_manifest().empty());
  EXPECT_EQ(angefragt().size(), 1u);
  EXPECT_EQ(uhr->now(), vorher);
  EXPECT_NE(log().find("[----] parakeet: manifest.json nicht lesbar (nicht_da): "), std::string::npos) << log();
  EXPECT_NE(log().find(" - es wird ohne Pruefsummen aus dem Manifest geladen\n"), std::string::npos);
  EXPECT_TRUE(_manifest_oder_bekannt(std::nullopt).empty());
  EXPECT_EQ(host->anfragen().front().user_agent, "Quorvel-Desktop");
}

TEST_F(ParakeetManifestTest, BrokenLineIsTriedThreeTimesWithGrowingPauses) {
  auto netz = downloader::netzeinstellungen();
  netz.releases_url = "http://127.0.0.1:1";  // nobody listens
  downloader::set_netzeinstellungen(netz);
  auto vorher = uhr->now();
  EXPECT_TRUE(fetch_manifest(3, 2.0).empty());
  EXPECT_EQ(uhr->now() - vorher, platform::Micros(3'000'000));
  EXPECT_NE(log().find("manifest.json nicht lesbar (netz): "), std::string::npos) << log();
  vorher = uhr->now();
  fetch_manifest(0, 2.0);
  EXPECT_EQ(uhr->now(), vorher);  // one attempt, no pause
}

TEST_F(ParakeetManifestTest, EmptyOrNonObjectBodyGivesEmptyManifestWithoutLogLine) {
  for (const char* body : {"", "[]"}) {
    host->inhalt(pfad, body);
    EXPECT_TRUE(fetch_manifest().empty()) << body;
  }
  EXPECT_EQ(log(), "");
}

TEST_F(ParakeetManifestTest, ReadingReplacesTheRememberedCopyAndDropsMalformedEntries) {
  const std::string sha(64, 'a');
  host->inhalt(pfad, R"({"gut.zip": {"sha256": ")" + sha + R"(", "size": 12, "mehr": 1},
      "ohne.zip": {}, "kurz.zip": {"sha256": "abc"}, "text.zip": {"size": "12"},
      "minus.zip": {"size": -1}, "kein.zip": 7})");
  Manifest gelesen = fetch_manifest();
  EXPECT_EQ(gelesen.size(), 2u);
  EXPECT_EQ(gelesen["gut.zip"]["size"], 12);
  EXPECT_TRUE(gelesen.contains("ohne.zip"));
  Manifest kopie = _manifest_oder_bekannt(std::nullopt);
  EXPECT_EQ(kopie, gelesen);
  EXPECT_TRUE(_manifest_oder_bekannt(Manifest::object()).empty());
  host->fehler(pfad, {quorvel::testing::FakeModelHost::status(404)});
  fetch_manifest();
  EXPECT_TRUE(_manifest_oder_bekannt(std::nullopt).empty());
  EXPECT_EQ(kopie.size(), 2u);  // a copy handed out earlier stays
}

TEST_F(ParakeetManifestTest, AnUpperCaseDigestIsDroppedAsTheEngineManifestDropsIt) {
  host->inhalt(pfad, R"({"gross.zip": {"sha256": ")" + std::string(64, 'A') + R"("},
      "klein.zip": {"sha256": ")" + std::string(64, 'a') + R"("}})");
  const Manifest gelesen = fetch_manifest();
  EXPECT_FALSE(gelesen.contains("gross.zip"));
  EXPECT_TRUE(gelesen.contains("klein.zip"));
}

TEST_F(ParakeetManifestTest, LogLinesGoThroughTheLogFileSoItsSizeIsKept) {
  // Past the size limit, a line's size check rotates the log.
  const fs::path log_pfad = config::appdata_dir() / "quorvel.log";
  fs::create_directories(log_pfad.parent_path());
  {
    std::ofstream voll(log_pfad, std::ios::binary);
    voll << std::string(logdatei::GRENZE_BYTES + 1, 'x') << '\n';
  }
  const std::string lang(1000, 'z');
  for (std::size_t n = 0; n * lang.size() <= logdatei::PRUEF_BYTES; ++n) _melde(lang);
  EXPECT_TRUE(fs::exists(log_pfad.string() + ".1"));
  EXPECT_LT(fs::file_size(log_pfad), static_cast<std::uintmax_t>(logdatei::GRENZE_BYTES));
}

TEST_F(ParakeetManifestTest, LogLineThatCannotBeWrittenIsLostQuietly) {
  logdatei::set_fault_injector([](logdatei::Schritt schritt, const fs::path&) {
    return schritt == logdatei::Schritt::Anhaengen ? std::make_error_code(std::errc::no_space_on_device)
                                                    : std::error_code{};
  });
  EXPECT_NO_THROW(_melde("zeile"));
  logdatei::set_fault_injector({});
  EXPECT_EQ(log().find("zeile"), std::string::npos);
}

class ParakeetArchivTest : public ParakeetTest {
 protected:
  fs::path zip(const std::vector<Mitglied>& mitglieder) {
    fs::path pfad = work() / ("a" + std::to_string(nr++) + ".zip");
    fs::create_directories(work());
    zip_bauen(pfad, mitglieder);
    return pfad;
  }
  std::vector<std::string> baum(const fs::path& wurzel) {
    std::vector<std::string> dateien;
    std::error_code ec;
    if (!fs::exists(wurzel, ec)) return dateien;
    for (const auto& e : fs::recursive_directory_iterator(wurzel)) {
      if (!e.is_directory()) dateien.push_back(fs::relative(e.path(), wurzel).generic_string());
    }
    std::sort(dateien.begin(), dateien.end());
    return dateien;
  }
  int nr = 0;
};

TEST_F(ParakeetArchivTest, CommonTopFolderIsStrippedOnceAndStructureKept) {
  struct Fall {
    std::vector<std::string> namen;
    std::vector<std::string> erwartet;
  };
  const Fall faelle[] = {
      {{"parakeet/", "parakeet/a.onnx", "parakeet/sub/b.dll"}, {"a.onnx", "sub/b.dll"}},
      {{"a.onnx", "sub/b.dll"}, {"a.onnx", "sub/b.dll"}},
      {{"a.txt", "b/c.txt"}, {"a.txt", "b/c.txt"}},
      {{"top\\x\\y.bin", "top\\z.bin"}, {"x/y.bin", "z.bin"}},
  };
  for (const auto& f : faelle) {
    std::vector<Mitglied> mitglieder;
    for (const auto& n : f.namen) mitglieder.push_back({n, n.back() == '/' ? "" : "inhalt-" + n});
    fs::path z = zip(mitglieder);
    fs::path ziel = work() / ("ziel" + std::to_string(nr));
    _entpacken(z, ziel);
    EXPECT_EQ(baum(ziel), f.erwartet);
    EXPECT_EQ(_mitglieder(z), f.erwartet);
  }
  EXPECT_EQ(_gemeinsamer_oberordner({"a/b/c", "a/b/d"}), "a/");
  EXPECT_EQ(_gemeinsamer_oberordner({}), "");
}

TEST_F(ParakeetArchivTest, EscapingMembersAndLinksAreSkippedButStillListed) {
  fs::path z = zip({{"ok.txt", "gut"},
                    {"../x", "raus"},
                    {"a/../../y", "raus"},
                    {"C:/win/z", "raus"},
                    {"/abs/w", "drin"},
                    {"link", "/etc/passwd", 0777, true}});
  fs::path ziel = work() / "ziel";
  _entpacken(z, ziel);
  EXPECT_EQ(baum(ziel), (std::vector<std::string>{"abs/w", "ok.txt"}));
  EXPECT_FALSE(fs::exists(work() / "x"));
  auto tabelle = _mitglieder_mit_groesse(z);
  ASSERT_EQ(tabelle.size(), 6u);
  EXPECT_EQ(tabelle[5], (std::pair<std::string, std::int64_t>{"link", 11}));
  // The content check then names the escaped members as missing.
  auto fehlend = _pruefe_inhalt(ziel, {}, tabelle);
  EXPECT_EQ(fehlend, (std::vector<std::string>{"../x", "a/../../y", "C:/win/z", "link"}));
}

TEST_F(ParakeetArchivTest, MemberResolvingToTheTargetItselfEndsWithAnError) {
  fs::path z = zip({{"a/..", "x"}, {"b.txt", "b"}});
  EXPECT_THROW(_entpacken(z, work() / "ziel"), std::exception);
}

// A folder link already inside the target is never entered, wherever in a
// member's path it sits: the member would land outside.
TEST_F(ParakeetArchivTest, AFolderLinkInsideTheTargetIsNeverEntered) {
  const fs::path draussen = work() / "draussen";
  for (const char* link : {"lib", "lib/sub"}) {
    SCOPED_TRACE(link);
    fs::path ziel = work() / ("ziel" + std::to_string(nr));
    fs::create_directories(draussen);
    fs::create_directories((ziel / link).parent_path());
    fs::create_directory_symlink(draussen, ziel / link);
    fs::path z = zip({{"a.txt", "a"}, {"lib/sub/x.so", "fremd"}, {"lib/sub/tief/y.so", "fremd"}});
    EXPECT_THROW(_entpacken(z, ziel), std::system_error);
    EXPECT_TRUE(baum(draussen).empty());
    fs::remove_all(draussen);
  }
}

// A folder of the member's path swapped for a link after it was opened and
// before the next one is made: the next one is made inside the open folder,
// never through the link.
TEST_F(ParakeetArchivTest, AFolderSwappedForALinkWhileUnpackingLeadsNowhereOutside) {
  const fs::path draussen = work() / "draussen";
  const fs::path ziel = work() / "ziel";
  fs::create_directories(draussen);
  fs::path z = zip({{"a.txt", "a"}, {"lib/sub/x.so", "fremd"}});
  bool getauscht = false;
  file_ops::set_fault_injector([&](file_ops::Op op, const fs::path& pfad) {
    if (op == file_ops::Op::CreateDirectories && pfad.filename() == "sub" && !getauscht) {
      getauscht = true;
      std::error_code ec;
      fs::rename(ziel / "lib", ziel / "lib_weg", ec);
      EXPECT_FALSE(ec) << ec.message();
      fs::create_directory_symlink(draussen, ziel / "lib", ec);
      EXPECT_FALSE(ec) << ec.message();
    }
    return std::error_code{};
  });
  try {
    _entpacken(z, ziel);
  } catch (const std::system_error&) {
  }
  file_ops::set_fault_injector({});
  EXPECT_TRUE(getauscht);
  EXPECT_TRUE(fs::is_empty(draussen));
}

TEST_F(ParakeetArchivTest, UnreadableArchiveRaisesAndSizesRoundPerFile) {
  write_file(work() / "kein.zip", "kein zip");
  EXPECT_THROW(_mitglieder_mit_groesse(work() / "kein.zip"), engine_provision::zipdatei::Beschaedigt);
  EXPECT_THROW(_entpackt_belegt(work() / "kein.zip"), engine_provision::zipdatei::Beschaedigt);
  fs::path z = zip({{"d/", ""}, {"d/leer", ""}, {"d/eins", "1"}, {"d/block", std::string(4097, 'x')}});
  EXPECT_EQ(_entpackt_belegt(z), 0 + 4096 + 8192);
}

}  // namespace
}  // namespace quorvel::parakeet_provision::testing
