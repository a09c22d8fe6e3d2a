#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "data_folders.h"
#include "files/eingaenge/explorer_umwandeln/prozess.h"
#include "files/konverter/ausfuehrung.h"

#include <thread>

namespace ex = quorvel::eingaenge::explorer_umwandeln;
namespace fs = std::filesystem;

namespace {

class Kopflos : public quorvel::testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    fs::create_directories(work());
    fs::create_directories(temp());
    opt.temp_ordner = temp();
    opt.config = appdata() / "config.json";
  }
  fs::path temp() const { return root() / "temp"; }
  fs::path schreiben(const fs::path& p, const std::string& inhalt) {
    std::ofstream(p, std::ios::binary) << inhalt;
    return p;
  }
  ex::ProzessOptionen opt;
};

}  // namespace

TEST_F(Kopflos, CommandLineGrammar) {
  const std::string w = work().string();
  schreiben(work() / "--seltsam.txt", "");
  const fs::path vorher = fs::current_path();
  fs::current_path(work());
  struct Fall {
    std::vector<std::string> argv;
    std::optional<ex::Anfrage> erwartet;
  };
  const Fall faelle[] = {
      {{"--umwandeln-nach"}, std::nullopt},
      {{"x.wav"}, std::nullopt},
      {{"--umwandeln-nach", " MP3 ", "/a.wav"}, ex::Anfrage{"mp3", {"/a.wav"}}},
      {{"--umwandeln-nach", "mp3!", "/a.wav"}, std::nullopt},
      {{"--umwandeln-nach", "abcdefghijklmnopq", "/a.wav"}, std::nullopt},
      {{"--umwandeln-nach", "mp3"}, ex::Anfrage{"mp3", {}}},
      {{"--umwandeln-nach", "mp3", "/a.wav", "--liste"}, ex::Anfrage{"mp3", {"/a.wav"}}},
      {{"--umwandeln-nach", "mp3", "--liste", "--ohne-fenster", "/b.wav"}, ex::Anfrage{"mp3", {"/b.wav"}}},
      {{"--umwandeln-nach", "mp3", "--gibtsnicht", "-x", "--seltsam.txt"},
       ex::Anfrage{"mp3", {w + "/-x", w + "/--seltsam.txt"}}},
  };
  for (const auto& f : faelle) {
    EXPECT_EQ(ex::argumente_lesen(f.argv, opt), f.erwartet) << f.argv.size() << " " << f.argv.back();
  }
  fs::current_path(vorher);
}

TEST_F(Kopflos, OnlyTheOwnListFileInTheTemporaryFolderIsDeleted) {
  const std::string inhalt = "\xEF\xBB\xBF\"/a/eins.wav\"\r\n\r\n  \n/a/zwei.wav\r/a/drei.wav\n";
  const std::vector<std::string> pfade{"\"/a/eins.wav\"", "/a/zwei.wav", "/a/drei.wav"};
  fs::create_directories(work() / "anders");
  struct Fall {
    fs::path pfad;
    bool geloescht;
  };
  const Fall faelle[] = {
      {temp() / "Quorvel-umwandeln-a_1-B.txt", true},
      {work() / "anders" / "Quorvel-umwandeln-a_1-B.txt", false},
      {temp() / "quorvel-umwandeln-a.txt", false},
      {temp() / "Quorvel-umwandeln-.txt", false},
      {temp() / "Quorvel-umwandeln-a.b.txt", false},
  };
  for (const auto& f : faelle) {
    schreiben(f.pfad, inhalt);
    EXPECT_EQ(ex::liste_lesen(f.pfad, opt), pfade) << f.pfad;
    EXPECT_EQ(!fs::exists(f.pfad), f.geloescht) << f.pfad;
  }
  // A link of the own name to a file elsewhere is read, never deleted.
  const auto ziel = schreiben(work() / "ziel.txt", inhalt);
  fs::create_symlink(ziel, temp() / "Quorvel-umwandeln-link.txt");
  EXPECT_EQ(ex::liste_lesen(temp() / "Quorvel-umwandeln-link.txt", opt), pfade);
  EXPECT_TRUE(fs::exists(temp() / "Quorvel-umwandeln-link.txt"));

  // UTF-16 and broken UTF-8 give nothing and stay.
  for (const std::string& fremd : {std::string("\xFF\xFE/\0a\0\n\0", 8), std::string("/a\0b\n", 5), std::string("/a\xC3\n")}) {
    const auto p = schreiben(temp() / "Quorvel-umwandeln-fremd.txt", fremd);
    EXPECT_TRUE(ex::liste_lesen(p, opt).empty());
    EXPECT_TRUE(fs::exists(p));
  }
  EXPECT_TRUE(ex::liste_lesen(temp() / "Quorvel-umwandeln-fehlt.txt", opt).empty());
}

TEST_F(Kopflos, ListFilePathsStandWhereTheirSwitchStood) {
  const auto liste = schreiben(work() / "liste.txt", "/l/1.wav\n/l/2.wav\n");
  const auto a = ex::argumente_lesen({"--umwandeln-nach", "mp3", "/v.wav", "--liste", liste.string(), "/h.wav"}, opt);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->dateien, (std::vector<std::string>{"/v.wav", "/l/1.wav", "/l/2.wav", "/h.wav"}));
}

TEST_F(Kopflos, NothingToDoEndsWithTwo) {
  for (const auto& argv : std::vector<std::vector<std::string>>{
           {"--umwandeln-nach"}, {"--umwandeln-nach", "mp3"}, {"--umwandeln-nach", "m-p3", "/a"}, {"--umwandeln-nach", "mp3", " ", "\"\""}}) {
    EXPECT_EQ(ex::main(argv, opt), 2);
  }
}

TEST_F(Kopflos, SettingsAndLanguage) {
  auto [leer, sprache] = ex::einstellungen(opt);
  EXPECT_TRUE(leer.empty());
  EXPECT_FALSE(sprache.empty());
  schreiben(*opt.config, R"({"ui_language": "fr", "konverter/qualitaet": "beste"})");
  auto [daten, fr] = ex::einstellungen(opt);
  EXPECT_EQ(fr, "fr");
  EXPECT_EQ(ex::qualitaet_aus(daten), quorvel::konverter::ziele::Qualitaet::BESTE);
  // Unreadable: no settings at all, and nothing is written.
  schreiben(*opt.config, "[1, 2");
  auto [kaputt, s2] = ex::einstellungen(opt);
  EXPECT_TRUE(kaputt.empty());
  std::ifstream in(*opt.config);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "[1, 2");
}

TEST_F(Kopflos, TheProbeReportIsOneLineOrNothing) {
  ex::Lauf lauf("en");
  const auto bericht = work() / "bericht.jsonl";
  ::setenv("QUORVEL_UMWANDELN_BERICHT", ("  " + bericht.string() + " ").c_str(), 1);
  ex::bericht_schreiben(lauf);
  ex::bericht_schreiben(lauf);
  ::setenv("QUORVEL_UMWANDELN_BERICHT", (work() / "fehlt" / "b.jsonl").c_str(), 1);
  ex::bericht_schreiben(lauf);
  ::setenv("QUORVEL_UMWANDELN_BERICHT", "   ", 1);
  ex::bericht_schreiben(lauf);
  ::unsetenv("QUORVEL_UMWANDELN_BERICHT");
  std::ifstream in(bericht, std::ios::binary);
  const std::string zeile = "{\"pid\": " + std::to_string(::getpid()) + ", \"posten\": []}\r\n";
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), zeile + zeile);
  EXPECT_FALSE(fs::exists(work() / "fehlt"));
}

TEST_F(Kopflos, EveryHandOverDuringTheRunOnIsEitherConvertedOrRefused) {
  ex::LaufOptionen lo;
  lo.umwandler = [](const quorvel::konverter::ausfuehrung::Auftrag& a, const quorvel::konverter::ausfuehrung::Fortschritt&,
                    const quorvel::konverter::fehler::Abbruch&) {
    quorvel::konverter::ausfuehrung::Ergebnis e;
    e.quelle = a.quelle;
    e.ausgabe = a.quelle.string() + ".out";
    std::ofstream(e.ausgabe) << "ok";
    return e;
  };
  ex::Lauf lauf("de", std::move(lo));
  const std::string name = "\\\\.\\pipe\\quorvel-nachlauf-" + std::to_string(::getpid());
  ex::Sammelstelle st(name, [&](const ex::Anfrage& a) { return lauf.hinzu(a); });
  ASSERT_TRUE(st.starten());
  ASSERT_TRUE(lauf.hinzu(ex::Anfrage{"html", {schreiben(work() / "eigen.txt", "x").string()}}));
  std::jthread warten([&] { ex::warten_ohne_fenster(lauf, &st, 0.2); });
  std::vector<std::pair<std::string, bool>> abgaben;
  for (int i = 0; i < 30; ++i) {
    const auto f = schreiben(work() / ("spaet" + std::to_string(i) + ".txt"), "x").string();
    abgaben.emplace_back(f, ex::abgeben(ex::Anfrage{"html", {f}}, name, 1.0));
  }
  warten.join();
  const auto posten = lauf.posten();
  for (const auto& [f, ok] : abgaben) {
    const auto it = std::find_if(posten.begin(), posten.end(), [&](const ex::Posten& p) { return p.quelle == f; });
    if (ok) {
      ASSERT_NE(it, posten.end()) << f;
      EXPECT_EQ(it->status, "fertig") << f;
    } else {
      EXPECT_EQ(it, posten.end()) << f;
    }
  }
  EXPECT_TRUE(lauf.fertig());
}
