#include "discord/bot/bausteine/laden.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <nlohmann/json.hpp>

#include <cstring>
#include <list>

#include "core/cancel_event.h"
#include "data_folders.h"
#include "discord/bot/pfade.h"
#include "discord/bot_kern/entpacken.h"
#include "models/downloader/fehler.h"
#include "platform/disk_space.h"
#include "scoped_env.h"
#include "test_files.h"

namespace quorvel::discord_bot::bausteine {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using fehler::DiscordBotFehler;

struct Fall {
  const char* name;
  std::function<std::exception_ptr()> fehler;
  const char* code;
  std::string text;
};

class FehlerAus : public ::testing::TestWithParam<Fall> {};

TEST_P(FehlerAus, JederFehlerBekommtSeinenSatz) {
  auto f = fehler_aus(GetParam().fehler());
  EXPECT_EQ(f.code(), GetParam().code);
  EXPECT_EQ(f.text(), GetParam().text);
}

template <class E, class... A>
std::function<std::exception_ptr()> wirf(A... a) {
  return [=] { return std::make_exception_ptr(E(a...)); };
}

const std::string PLATZ = "Auf dem Laufwerk ist zu wenig Platz frei.";

INSTANTIATE_TEST_SUITE_P(
    Tabelle, FehlerAus,
    ::testing::Values(
        Fall{"eigener", wirf<DiscordBotFehler>("start", "x"), "start", "x"},
        Fall{"platz_1_5", wirf<downloader::DownloadError>("voll", "platte_voll", 1610612736 + 1000, 1000), "platz",
             PLATZ + " Es fehlen etwa 1,5 GB."},
        Fall{"platz_0", wirf<downloader::DownloadError>("voll", "platte_voll", 5, 9), "platz", PLATZ},
        Fall{"platz_10mib", wirf<downloader::DownloadError>("voll", "platte_voll", 10485760, 0), "platz",
             PLATZ + " Es fehlen etwa 0,0 GB."},
        Fall{"enospc", wirf<std::system_error>(std::make_error_code(std::errc::no_space_on_device)), "platz", PLATZ},
        Fall{"404", wirf<downloader::HttpStatusFehler>(404L), "server",
             "Der Download-Server liefert gerade nicht. Versuche es später noch einmal."},
        Fall{"eacces", wirf<std::system_error>(std::make_error_code(std::errc::permission_denied)), "schreiben",
             "Quorvel darf hier nichts speichern. Ein Virenscanner oder eine Richtlinie blockiert es."},
        Fall{"zip", wirf<entpacken::ArchivKaputt>("kaputt"), "pruefsumme",
             "Ein Download ist beschädigt angekommen. Versuche es noch einmal."},
        Fall{"abgelehnt", wirf<entpacken::ArchivAbgelehnt>("Das Paket enthält eine Verknüpfung"), "pruefsumme",
             "Ein Download ist beschädigt angekommen. Versuche es noch einmal."},
        // A stray value error is no damaged download.
        Fall{"wert", wirf<std::invalid_argument>("x"), "laden", "Beim Laden ist etwas schiefgelaufen. Versuche es noch einmal."},
        Fall{"abbruch", [] { return std::make_exception_ptr(entpacken::Abbruch()); }, "abgebrochen",
             "Das Laden wurde abgebrochen."}),
    [](const auto& info) { return std::string(info.param.name); });

class LadenTest : public testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    pfade_.emplace(work() / "basis");
  }
  void TearDown() override {
    platform::set_statvfs({});
    DataFolderTest::TearDown();
  }
  Bausteine bausteine(bool sprache_da = true) {
    return Bausteine(*pfade_, Sprache{[=]() -> std::optional<fs::path> {
                                        if (sprache_da) return fs::path("/x/server");
                                        return std::nullopt;
                                      },
                                      [=](const fs::path&) -> std::optional<fs::path> {
                                        if (sprache_da) return fs::path("/x/model");
                                        return std::nullopt;
                                      }});
  }
  // Every component named by an override: nothing is missing.
  void alles_da() {
    const auto p = work() / "da";
    testing::write_file(p / "paket" / "node.exe", "n");
    testing::write_file(p / "paket" / "dist" / "index.js", "j");
    for (const char* d : {"llm.gguf", "llama", "piper.exe", "s.onnx", "s.onnx.json"}) testing::write_file(p / d, "x");
    for (auto [var, ziel] : std::initializer_list<std::pair<std::string_view, fs::path>>{
             {pfade::ENV_PAKET, p / "paket"}, {pfade::ENV_LLM, p / "llm.gguf"}, {pfade::ENV_LLAMA, p / "llama"},
             {pfade::ENV_PIPER, p / "piper.exe"}, {pfade::ENV_STIMME, p / "s.onnx"}}) {
      env_.emplace_back(std::string(var), ziel.string());
    }
  }
  std::optional<pfade::Pfade> pfade_;
  std::list<testing::ScopedEnv> env_;
  core::CancelEvent abbruch_;
};

TEST_F(LadenTest, NichtsFehltEineMeldung) {
  alles_da();
  std::vector<std::pair<double, std::string>> gesehen;
  int teile = 0;
  laden(bausteine(), "cpu", {[&](double a, const std::string& t) { gesehen.emplace_back(a, t); },
                            [&](const std::string&, const std::string&, double) { ++teile; }},
        abbruch_, Json());
  EXPECT_EQ(gesehen, (std::vector<std::pair<double, std::string>>{{1.0, "Alles ist schon da."}}));
  EXPECT_EQ(teile, 0);
  EXPECT_FALSE(fs::exists(pfade_->basis()));
}

TEST_F(LadenTest, EigenesModellWegVorJedemOrdner) {
  auto b = bausteine(false);
  try {
    laden(b, "cpu", {[](double, const std::string&) {}, {}}, abbruch_, Json{{"art", "datei"}, {"pfad", "/weg.gguf"}});
    ADD_FAILURE();
  } catch (const DiscordBotFehler& f) {
    EXPECT_EQ(f.code(), "modell_datei");
  }
  try {
    laden(b, "cpu", {[](double, const std::string&) {}, {}}, abbruch_, Json{{"art", "ollama"}, {"ollama", "x:1"}});
    ADD_FAILURE();
  } catch (const DiscordBotFehler& f) {
    EXPECT_EQ(f.code(), "ollama");
  }
  EXPECT_FALSE(fs::exists(pfade_->basis()));
}

TEST_F(LadenTest, FortschrittUndTeilmeldungen) {
  alles_da();
  env_.pop_back();  // the voice is missing now
  env_.pop_back();  // and Piper
  std::vector<std::pair<double, std::string>> gesehen;
  std::vector<std::string> teile;
  LadeOptionen o;
  o.schritte["piper"] = [](const SchrittMeldung& cb) {
    cb(0, 0);
    cb(50, 100);
  };
  o.schritte["stimme"] = [](const SchrittMeldung& cb) { cb(100, 100); };
  bool abgelegt = false;
  o.lizenzen_ablegen = [&](const fs::path& p) { abgelegt = p == pfade_->lizenzen(); };
  laden(bausteine(), "cpu",
        {[&](double a, const std::string& t) { gesehen.emplace_back(a, t); },
         [&](const std::string& id, const std::string& stand, double a) {
           teile.push_back(id + " " + stand + " " + std::to_string(a));
           throw std::runtime_error("stört nicht");
         }},
        abbruch_, Json(), o);
  ASSERT_FALSE(gesehen.empty());
  EXPECT_EQ(gesehen.front().second, "Sprachausgabe (Piper) (1 von 2) wird geladen");
  EXPECT_EQ(gesehen[1].second, "Sprachausgabe (Piper) (1 von 2): 0 %");
  EXPECT_EQ(gesehen[2].second, "Sprachausgabe (Piper) (1 von 2): 50 %");
  // Piper weighs 22 MiB, the voice 61: half of Piper is 11 of 83.
  EXPECT_DOUBLE_EQ(gesehen[2].first, 11.0 / 83.0);
  for (std::size_t i = 0; i + 1 < gesehen.size(); ++i) EXPECT_LE(gesehen[i].first, 0.999);
  EXPECT_EQ(gesehen.back(), (std::pair<double, std::string>{1.0, "Alles ist geladen."}));
  EXPECT_EQ(teile[1], "piper laedt -1.000000");
  EXPECT_EQ(teile[3], "piper fertig 1.000000");
  EXPECT_TRUE(abgelegt);
}

TEST_F(LadenTest, AbbruchUndPlatz) {
  alles_da();
  env_.pop_back();
  LadeOptionen o;
  o.schritte["stimme"] = [this](const SchrittMeldung& cb) {
    abbruch_.set();
    cb(1, 2);
  };
  bool abgelegt = false;
  o.lizenzen_ablegen = [&](const fs::path&) { abgelegt = true; };
  try {
    laden(bausteine(), "cpu", {[](double, const std::string&) {}, {}}, abbruch_, Json(), o);
    ADD_FAILURE();
  } catch (const DiscordBotFehler& f) {
    EXPECT_EQ(f.code(), "abgebrochen");
  }
  EXPECT_FALSE(abgelegt);

  core::CancelEvent frisch;
  platform::set_statvfs([](const char*, struct statvfs* aus) {
    std::memset(aus, 0, sizeof *aus);
    aus->f_bsize = aus->f_frsize = 4096;
    aus->f_bavail = 10;
    return 0;
  });
  try {
    laden(bausteine(), "cpu", {[](double, const std::string&) {}, {}}, frisch, Json(), o);
    ADD_FAILURE();
  } catch (const DiscordBotFehler& f) {
    EXPECT_EQ(f.code(), "platz");
    EXPECT_NE(f.text().find(" Es fehlen etwa "), std::string::npos);
  }
}

TEST_F(LadenTest, PaketAusEinemZipUndUnvollstaendig) {
  const auto zip = work() / "paket.zip";
  int fehler = 0;
  zip_t* z = zip_open(zip.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &fehler);
  zip_file_add(z, "node.exe", zip_source_buffer(z, "n", 1, 0), 0);
  ASSERT_EQ(zip_close(z), 0);
  testing::ScopedEnv env(std::string(pfade::ENV_PAKET), zip.string());
  auto b = bausteine();
  try {
    lade_paket(b, {}, [](std::int64_t, std::int64_t) {}, abbruch_);
    ADD_FAILURE();
  } catch (const DiscordBotFehler& f) {
    EXPECT_EQ(f.text(), "Das Bot-Programm ist unvollständig. Versuche es noch einmal.");
  }
  EXPECT_EQ(testing::read_file(pfade_->paket() / "installed.ok"), "lokal\n");
}

}  // namespace
}  // namespace quorvel::discord_bot::bausteine
