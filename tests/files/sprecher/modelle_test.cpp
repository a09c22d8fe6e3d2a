#include "files/sprecher/modelle.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "core/atomic_file.h"
#include "core/paths.h"
#include "core/paths_shared.h"
#include "core/sha256.h"
#include "data_folders.h"
#include "scoped_env.h"
#include "test_files.h"

namespace quorvel::sprecher::modelle {
namespace {

namespace fs = std::filesystem;
using quorvel::testing::read_file;
using quorvel::testing::write_file;

const fs::path TESTMODELLE = QUORVEL_TEST_MODELS;

// A download stream handing out `bytes` in blocks as large as asked for.
class Bytes : public Strom {
 public:
  explicit Bytes(std::string b) : b_(std::move(b)) {}
  std::string lesen(std::size_t n) override {
    std::string s = b_.substr(pos_, n);
    pos_ += s.size();
    return s;
  }

 private:
  std::string b_;
  std::size_t pos_ = 0;
};

// A loader for files that are no models: what the check reads of one.
struct Attrappe : GeladenesModell {
  std::vector<Dimension> form{{1, ""}, {-1, "T"}, {80, ""}};
  std::map<std::string, std::string> meta;
  std::vector<Dimension> eingabe_form() const override { return form; }
  std::map<std::string, std::string> metadaten() const override { return meta; }
};

class SprecherModelle : public quorvel::testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    ordner = work() / "modelle";
    ::setenv(std::string(UMGEBUNG).c_str(), ("  " + ordner.string() + " ").c_str(), 1);
  }
  void TearDown() override {
    katalog_fuer_tests(std::nullopt);
    paths::set_frozen_for_tests(std::nullopt);
    atomic_file::set_fault_injector(nullptr);
    DataFolderTest::TearDown();
  }
  // A file of the catalogue size of `kennung`, its content all zeros.
  void gross_genug(std::string_view kennung) {
    fs::create_directories(ordner);
    const fs::path p = ordner / eintrag(kennung).datei;
    write_file(p, "");
    fs::resize_file(p, eintrag(kennung).groesse);
  }
  // The catalogue with the segmentation model pinned to `bytes`.
  void seg_gepinnt(const std::string& bytes) {
    Katalog k = MODELLE();
    k[0].second.sha256 = sha256::hex(bytes);
    k[0].second.groesse = bytes.size();
    katalog_fuer_tests(k);
  }
  fs::path ordner;
  quorvel::testing::EnvRestore env{{std::string(UMGEBUNG)}};
};

TEST_F(SprecherModelle, TheFolderComesFromTheEnvironmentUnchecked) {
  EXPECT_EQ(modell_ordner(), ordner.string());
  EXPECT_FALSE(fs::exists(ordner));
  EXPECT_EQ(fehlende("wespeaker-resnet34"), (std::vector<std::string>{"pyannote-seg-3.0", "wespeaker-resnet34"}));
  EXPECT_EQ(pfad("campplus-zh-en"), (ordner / "3dspeaker_speech_campplus_sv_zh_en_16k-common_advanced.onnx").string());
  EXPECT_EQ(pfad("eigenes"), "");
  EXPECT_THROW(pfad("gibtsnicht"), std::out_of_range);
  ::setenv(std::string(UMGEBUNG).c_str(), "   ", 1);
  EXPECT_TRUE(modell_ordner().ends_with("models/sprecher")) << modell_ordner();
}

// Without a folder from the environment, the packaged program keeps the
// models where they already are: its own folder first, then the folder all
// users share; where neither has them, the shared one when it can be
// written, else its own.
TEST_F(SprecherModelle, TheModelsStayWhereTheyAreOwnBeforeShared) {
  ::setenv(std::string(UMGEBUNG).c_str(), "", 1);
  quorvel::testing::EnvRestore programm{{"PROGRAMDATA"}};
  paths::set_frozen_for_tests(true);
  const std::string seg = eintrag(SEGMENTIERUNG).datei;
  struct Fall {
    const char* name;
    bool eigen_da;
    bool gemeinsam_da;
    bool gemeinsam_schreibbar;
    bool erwartet_gemeinsam;
  };
  for (const Fall& f : {Fall{"neither, shared writable", false, false, true, true},
                        Fall{"neither, shared not writable", false, false, false, false},
                        Fall{"own only", true, false, true, false},
                        Fall{"shared only", false, true, true, true},
                        Fall{"both", true, true, true, false}}) {
    SCOPED_TRACE(f.name);
    paths::nutzerordner_vergessen();
    paths::schreibprobe_vergessen();
    const fs::path basis = work() / "fall" / f.name;
    // A file where the shared root should be: no folder can be made below it.
    const fs::path programdata = basis / "programdata";
    if (f.gemeinsam_schreibbar) {
      fs::create_directories(programdata);
    } else {
      write_file(programdata, "");
    }
    ::setenv("PROGRAMDATA", programdata.c_str(), 1);
    const std::string eigen = (paths::data_root() / "models" / "sprecher").string();
    const std::string gemeinsam = paths::gemeinsam_fuer("models/sprecher");
    ASSERT_FALSE(gemeinsam.empty());
    if (f.eigen_da) write_file(fs::path(eigen) / seg, "x");
    if (f.gemeinsam_da) write_file(fs::path(gemeinsam) / seg, "x");
    EXPECT_EQ(modell_ordner(), f.erwartet_gemeinsam ? gemeinsam : eigen);
    fs::remove_all(eigen);
  }
  paths::nutzerordner_vergessen();
  paths::schreibprobe_vergessen();
}

TEST_F(SprecherModelle, Readiness) {
  struct Fall {
    bool seg;
    const char* stimme;
    bool stimme_da;
    bool verpackt;
    const char* status;
  } faelle[] = {
      {true, "wespeaker-resnet34", true, true,
       R"({"zustand": "bereit", "bereit": true, "zu_laden": [], "zu_laden_mb": 0.0, "schritte": [{"id": "segmentierung", "da": true}, {"id": "stimme", "da": true}], "eigenes_noetig": false})"},
      {false, "", false, true,
       R"({"zustand": "nicht_ladbar", "bereit": false, "zu_laden": ["pyannote-seg-3.0"], "zu_laden_mb": 6.0, "schritte": [{"id": "segmentierung", "da": false}, {"id": "stimme", "da": false}], "eigenes_noetig": true})"},
      {false, "", false, false,
       R"({"zustand": "laden", "bereit": false, "zu_laden": ["pyannote-seg-3.0"], "zu_laden_mb": 6.0, "schritte": [{"id": "segmentierung", "da": false}, {"id": "stimme", "da": false}], "eigenes_noetig": true})"},
      {true, "", false, true,
       R"({"zustand": "eigenes", "bereit": false, "zu_laden": [], "zu_laden_mb": 0.0, "schritte": [{"id": "segmentierung", "da": true}, {"id": "stimme", "da": false}], "eigenes_noetig": true})"},
      {true, "wespeaker-resnet34", false, false,
       R"({"zustand": "nicht_ladbar", "bereit": false, "zu_laden": [], "zu_laden_mb": 0.0, "schritte": [{"id": "segmentierung", "da": true}, {"id": "stimme", "da": false}], "eigenes_noetig": false})"},
  };
  for (const auto& f : faelle) {
    fs::remove_all(ordner);
    paths::set_frozen_for_tests(f.verpackt);
    if (f.seg) gross_genug(SEGMENTIERUNG);
    if (f.stimme_da) gross_genug(f.stimme);
    EXPECT_EQ(stimmen_status(f.stimme), Json::parse(f.status)) << f.status;
  }
}

TEST_F(SprecherModelle, TheRightSizeIsPresentTheDigestIsVerified) {
  gross_genug(SEGMENTIERUNG);
  EXPECT_EQ(fehlende("eigenes"), std::vector<std::string>{"eigenes"});
  // Unpinned digests never verify.
  EXPECT_EQ(pruefen("wespeaker-resnet34"),
            (std::vector<std::pair<std::string, bool>>{{"pyannote-seg-3.0", false}, {"wespeaker-resnet34", false}}));
  const std::string echt(eintrag(SEGMENTIERUNG).groesse, '\0');
  seg_gepinnt(echt);
  EXPECT_TRUE(pruefen()[0].second);
  // Damaged content of the right size: present, but not verified.
  seg_gepinnt(std::string(echt.size() - 1, '\0') + "x");
  EXPECT_EQ(fehlende("wespeaker-resnet34"), std::vector<std::string>{"wespeaker-resnet34"});
  EXPECT_EQ(stimmen_status("wespeaker-resnet34")["schritte"][0]["da"], true);
  EXPECT_FALSE(pruefen()[0].second);
}

TEST_F(SprecherModelle, DownloadsInBlocksAndOnlyWhatMatches) {
  std::string bytes(5992913, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  seg_gepinnt(bytes);
  int geoeffnet = 0;
  const Oeffnen oeffnen = [&](const std::string& url) {
    ++geoeffnet;
    EXPECT_EQ(url, eintrag(SEGMENTIERUNG).url);
    return std::make_unique<Bytes>(bytes);
  };
  std::vector<std::pair<std::uintmax_t, std::uintmax_t>> meldungen;
  const Fortschritt fort = [&](std::uintmax_t a, std::uintmax_t b) { meldungen.emplace_back(a, b); };
  const std::string p = herunterladen(SEGMENTIERUNG, {}, oeffnen, fort);
  EXPECT_EQ(p, (ordner / "pyannote-segmentation-3.0.onnx").string());
  EXPECT_EQ(read_file(p), bytes);
  ASSERT_EQ(meldungen.size(), 6U);
  EXPECT_EQ(meldungen.back(), (std::pair<std::uintmax_t, std::uintmax_t>{5992913, 5992913}));
  // In place: neither the network nor a report.
  meldungen.clear();
  EXPECT_EQ(herunterladen(SEGMENTIERUNG, {}, oeffnen, fort), p);
  EXPECT_EQ(geoeffnet, 1);
  EXPECT_TRUE(meldungen.empty());
  // Damaged in place: fetched anew and replaced.
  write_file(p, "kaputt");
  herunterladen(SEGMENTIERUNG, {}, oeffnen, fort);
  EXPECT_EQ(read_file(p), bytes);
  // A stream with nothing, or other bytes: the file in place stays, no
  // temporary.
  write_file(p, "kaputt");
  for (const std::string& falsch : {std::string(), std::string(100, 'x')}) {
    meldungen.clear();
    try {
      herunterladen(SEGMENTIERUNG, {}, [&](const std::string&) { return std::make_unique<Bytes>(falsch); }, fort);
      ADD_FAILURE();
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), "sha256_falsch");
    }
    EXPECT_EQ(meldungen.size(), falsch.empty() ? 0U : 1U);
    EXPECT_EQ(read_file(p), "kaputt");
    for (const auto& e : fs::directory_iterator(ordner)) EXPECT_EQ(e.path(), p);
  }
}

// The program's own download path, through its HTTP client, from a server
// on 127.0.0.1 that serves the test's file under the digest the test pins:
// the right bytes are published, wrong ones and a refusal leave nothing.
TEST_F(SprecherModelle, DownloadsThroughTheHttpClientFromALoopbackServer) {
  std::string bytes(1500000, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 13);
  std::mutex mx;
  std::string geliefert = bytes;
  int status = 200;
  httplib::Server server;
  server.Get("/seg.onnx", [&](const httplib::Request&, httplib::Response& a) {
    const std::lock_guard l(mx);
    a.status = status;
    a.set_content(geliefert, "application/octet-stream");
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  ASSERT_GT(port, 0);
  std::thread faden([&] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::yield();
  Katalog k = MODELLE();
  k[0].second.sha256 = sha256::hex(bytes);
  k[0].second.groesse = bytes.size();
  k[0].second.url = "http://127.0.0.1:" + std::to_string(port) + "/seg.onnx";
  katalog_fuer_tests(k);
  const fs::path ziel = ordner / eintrag(SEGMENTIERUNG).datei;

  struct Fall {
    const char* name;
    std::string liefern;
    int status;
    bool ok;
  };
  for (const Fall& f : {Fall{"other bytes", std::string(bytes.size(), 'x'), 200, false},
                        Fall{"refused", bytes, 404, false}, Fall{"the pinned file", bytes, 200, true}}) {
    SCOPED_TRACE(f.name);
    {
      const std::lock_guard l(mx);
      geliefert = f.liefern;
      status = f.status;
    }
    std::uintmax_t zuletzt = 0;
    try {
      EXPECT_EQ(herunterladen(SEGMENTIERUNG, {}, {}, [&](std::uintmax_t n, std::uintmax_t) { zuletzt = n; }),
                ziel.string());
      EXPECT_TRUE(f.ok);
      EXPECT_EQ(read_file(ziel), bytes);
      EXPECT_EQ(zuletzt, bytes.size());
    } catch (const std::exception& e) {
      EXPECT_FALSE(f.ok) << e.what();
      EXPECT_FALSE(fs::exists(ziel));
    }
    if (fs::exists(ordner)) {
      for (const auto& e : fs::directory_iterator(ordner)) EXPECT_EQ(e.path(), ziel) << "no temporary left";
    }
  }
  server.stop();
  faden.join();
}

TEST_F(SprecherModelle, ModelsThatAreNotShippedOrNotPinnedAreNeverFetched) {
  int geoeffnet = 0;
  const Oeffnen oeffnen = [&](const std::string&) {
    ++geoeffnet;
    return std::make_unique<Bytes>("x");
  };
  for (const char* k : {"campplus-zh-en", "wespeaker-resnet34", "eres2netv2-zh"}) {
    try {
      herunterladen(k, {}, oeffnen);
      ADD_FAILURE() << k;
    } catch (const std::system_error& e) {
      EXPECT_EQ(e.code(), std::errc::permission_denied);
      EXPECT_NE(std::string(e.what()).find("nicht_ausgeliefert"), std::string::npos);
    }
    EXPECT_FALSE(ausgeliefert(k));
  }
  EXPECT_FALSE(fs::exists(ordner));
  EXPECT_THROW(herunterladen(SEGMENTIERUNG, {}, oeffnen), std::invalid_argument);
  EXPECT_THROW(herunterladen("eigenes", {}, oeffnen), std::out_of_range);
  EXPECT_EQ(geoeffnet, 0);
  EXPECT_TRUE(ausgeliefert(SEGMENTIERUNG));
  EXPECT_FALSE(ausgeliefert("eigenes"));
  EXPECT_EQ(app_stimme(), "eigenes");
}

TEST_F(SprecherModelle, RequirementsForTheModelChoice) {
  const Json a = anforderungen();
  EXPECT_EQ(a["funktion"], "sprechertrennung");
  EXPECT_EQ(a["gemessen"]["download_mb"], 34.3);
  EXPECT_EQ(a["standard"], Json::parse(R"(["pyannote-seg-3.0", "campplus-zh-en"])"));
  ASSERT_EQ(a["modelle"].size(), 4U);
  for (const auto& [k, e] : a["modelle"].items()) {
    EXPECT_FALSE(e.contains("skala")) << k;
    EXPECT_FALSE(e.contains("cmn")) << k;
  }
  EXPECT_EQ(stimm_eintrag("wespeaker-resnet34")["skala"], 32768.0);
  EXPECT_EQ(stimm_eintrag("eigenes"), Json::object());
}

TEST_F(SprecherModelle, TheOwnModelCheck) {
  fs::create_directories(ordner);
  fs::create_directories(work() / "mappe.onnx");
  const fs::path klein = work() / "klein.onnx", genau = work() / "GENAU.ONNX", text = work() / "modell.bin";
  for (const auto& [p, n] : {std::pair{klein, 999999U}, std::pair{genau, 1000000U}, std::pair{text, 2000000U}}) {
    write_file(p, "");
    fs::resize_file(p, n);
  }
  int geladen = 0;
  const Laden attrappe = [&](const std::string&) {
    ++geladen;
    return std::make_unique<Attrappe>();
  };
  struct Fall {
    std::string pfad;
    Laden laden;
    const char* code;
  } faelle[] = {
      {"", attrappe, "keine_datei"},
      {"   ", attrappe, "keine_datei"},
      {(work() / "fehlt.onnx").string(), attrappe, "keine_datei"},
      {(work() / "mappe.onnx").string(), attrappe, "keine_datei"},
      {text.string(), attrappe, "keine_onnx"},
      {klein.string(), attrappe, "kaputt"},
      {" " + genau.string() + "\t", attrappe, ""},
      {genau.string(), [](const std::string&) -> std::unique_ptr<GeladenesModell> { throw LaufzeitFehlt("ort"); },
       "paket_fehlt"},
      {genau.string(), {}, "kaputt"},
      {(TESTMODELLE / "sprecher-eigen.onnx").string(), {}, ""},
      {(TESTMODELLE / "sprecher-eigen-symbol.onnx").string(), {}, ""},
      {(TESTMODELLE / "sprecher-eigen-quer.onnx").string(), {}, "kaputt"},
      {(TESTMODELLE / "sprecher-eigen-flach.onnx").string(), {}, "kaputt"},
      {(TESTMODELLE / "sprecher-eigen-ohne-eingang.onnx").string(), {}, "kaputt"},
  };
  for (const auto& f : faelle) {
    const Pruefung p = eigenes_pruefen(f.pfad, f.laden);
    EXPECT_EQ(p.code, f.code) << f.pfad;
    EXPECT_EQ(p.ok, std::string(f.code).empty()) << f.pfad;
  }
  EXPECT_EQ(geladen, 1);
  const Pruefung g = eigenes_pruefen(" " + genau.string() + " ", attrappe);
  EXPECT_EQ(g.info["pfad"], genau.string());
  EXPECT_EQ(g.info["name"], "GENAU.ONNX");
  EXPECT_EQ(g.info["groesse"], 1000000);
  EXPECT_EQ(g.info["bekannt"], nullptr);
}

TEST_F(SprecherModelle, PreprocessingFromTheCatalogueOrTheModelsOwnWord) {
  const fs::path wespeaker = TESTMODELLE / "sprecher-eigen.onnx";
  const fs::path ohne = TESTMODELLE / "sprecher-eigen-ohne-meta.onnx";
  const Json w = eigenes_pruefen(wespeaker.string()).info;
  EXPECT_EQ(w["skala"], 32768.0);
  EXPECT_EQ(w["cmn"], false);
  const Json o = eigenes_pruefen(ohne.string()).info;
  EXPECT_EQ(o["skala"], 1.0);
  EXPECT_EQ(o["cmn"], true);
  EXPECT_EQ(o["sha256"], sha256::hex(read_file(ohne)));
  // The digest of a catalogue model takes over that entry.
  Katalog k = MODELLE();
  k[2].second.sha256 = o["sha256"];
  katalog_fuer_tests(k);
  const Json b = eigenes_pruefen(ohne.string()).info;
  EXPECT_EQ(b["bekannt"], "wespeaker-resnet34");
  EXPECT_EQ(b["name"], "WeSpeaker ResNet34 (VoxCeleb)");
  EXPECT_EQ(b["quelle"], eintrag("wespeaker-resnet34").quelle);
  EXPECT_EQ(b["skala"], 32768.0);
  EXPECT_EQ(b["cmn"], false);
}

TEST_F(SprecherModelle, TheChoiceIsRememberedByPathAndSize) {
  const fs::path modell = work() / "meins.onnx";
  fs::create_directories(work());
  fs::copy_file(TESTMODELLE / "sprecher-eigen.onnx", modell);
  EXPECT_EQ(eigenes(), std::nullopt);
  EXPECT_EQ(eigenes_setzen((work() / "fehlt.onnx").string()), (std::pair<bool, std::string>{false, "keine_datei"}));
  EXPECT_FALSE(fs::exists(_eigen_json()));
  EXPECT_EQ(eigenes_setzen(modell.string()), (std::pair<bool, std::string>{true, ""}));
  const std::string datei = read_file(_eigen_json());
  EXPECT_EQ(datei.substr(0, 3), "{\n ");
  EXPECT_EQ(datei.find('\r'), std::string::npos);
  ASSERT_TRUE(eigenes());
  EXPECT_EQ((*eigenes())["status"], "bereit");
  EXPECT_EQ(pfad("eigenes"), modell.string());
  EXPECT_TRUE(fehlende("eigenes").size() == 1);
  EXPECT_EQ(stimm_eintrag("eigenes")["skala"], 32768.0);
  const std::string inhalt = read_file(modell);
  write_file(modell, inhalt + "x");
  EXPECT_EQ((*eigenes())["status"], "fehlt");
  write_file(modell, inhalt);
  EXPECT_EQ((*eigenes())["status"], "bereit");
  // Line ends of another platform read alike.
  std::string crlf;
  for (const char c : datei) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  write_file(_eigen_json(), crlf);
  EXPECT_EQ((*eigenes())["status"], "bereit");

  // A failed write leaves the choice as it was and no temporary.
  write_file(_eigen_json(), datei);
  atomic_file::set_fault_injector([](atomic_file::Step s, const fs::path&) {
    return s == atomic_file::Step::Write ? std::make_error_code(std::errc::no_space_on_device) : std::error_code();
  });
  EXPECT_THROW(eigenes_setzen((TESTMODELLE / "sprecher-eigen-ohne-meta.onnx").string()), std::system_error);
  atomic_file::set_fault_injector(nullptr);
  EXPECT_EQ(read_file(_eigen_json()), datei);
  for (const auto& e : fs::directory_iterator(ordner))
    EXPECT_FALSE(e.path().filename().string().starts_with(".eigen-")) << e.path();

  eigenes_entfernen();
  eigenes_entfernen();
  EXPECT_EQ(eigenes(), std::nullopt);
  EXPECT_TRUE(fs::exists(modell));
}

TEST_F(SprecherModelle, UnusableChoiceFiles) {
  fs::create_directories(ordner);
  const fs::path modell = work() / "m.onnx";
  write_file(modell, "123");
  struct Fall {
    std::string inhalt;
    const char* status;  // nullptr: no choice
  } faelle[] = {
      {"[1]", nullptr},
      {"{kaputt", nullptr},
      {R"({"groesse": 3})", nullptr},
      {R"({"pfad": ""})", nullptr},
      {R"({"pfad": ")" + modell.string() + R"(", "groesse": "viel"})", "fehlt"},
      {R"({"pfad": ")" + modell.string() + R"("})", "fehlt"},
      {R"({"pfad": ")" + modell.string() + R"(", "groesse": "3"})", "bereit"},
      {R"({"pfad": 5, "groesse": 3})", "fehlt"},
  };
  for (const auto& f : faelle) {
    write_file(_eigen_json(), f.inhalt);
    const auto e = eigenes();
    if (!f.status) {
      EXPECT_EQ(e, std::nullopt) << f.inhalt;
    } else {
      ASSERT_TRUE(e) << f.inhalt;
      EXPECT_EQ((*e)["status"], f.status) << f.inhalt;
    }
  }
}

}  // namespace
}  // namespace quorvel::sprecher::modelle
