#include "phone/annahme/annahme.h"

#include <gtest/gtest.h>

#include "core/atomic_file.h"
#include "data_folders.h"
#include "log_fang.h"
#include "phone/handy/schluessel.h"
#include "test_files.h"

namespace quorvel::handy::annahme {
namespace {
namespace fs = std::filesystem;
using nlohmann::ordered_json;

const std::string K(32, '\x11');
const std::string K2(32, '\x22');

std::string uuid(int n) {
  char text[40];
  std::snprintf(text, sizeof text, "%08x-0000-4000-8000-%012x", n, n);
  return text;
}

class Kette : public testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    geraete = std::make_unique<geraete::Geraeteliste>(work());
    ablage = std::make_unique<ablage::Ablage>(work());
    a = geraete->fuege_hinzu("Anna", "android", K)->geraet_id;
    b = geraete->fuege_hinzu("Bert", "ios", K2)->geraet_id;
    logging::get("quorvel.handy").add_handler(fang);
  }
  void TearDown() override {
    logging::get("quorvel.handy").remove_handler(fang);
    atomic_file::set_fault_injector({});
    DataFolderTest::TearDown();
  }
  Annahme& kette(Optionen o = {}) {
    if (!o.uhr) o.uhr = [this] { return jetzt; };
    if (!o.callback) o.callback = [this](const ablage::Eintrag& e) { neue.push_back(e); };
    annahme = std::make_unique<Annahme>(*geraete, *ablage, std::move(o));
    return *annahme;
  }
  std::string notiz(const std::string& geraet, int n, const std::string& k = K, std::string_view audio = "AUDIO") {
    return umschlag::baue(k, geraet, uuid(n), 1700000000000 + n, 1000, "audio/mp4", audio);
  }
  std::string steuer(const std::string& inhalt, int n = 900) {
    return umschlag::baue(K, a, uuid(n), 1700000000999, 0, umschlag::STEUER_MIME, inhalt);
  }
  std::size_t zeilen_mit(const std::string& text) {
    std::size_t n = 0;
    for (const auto& z : fang->zeilen()) n += z == text;
    return n;
  }

  double jetzt = 1000.0;
  std::unique_ptr<geraete::Geraeteliste> geraete;
  std::unique_ptr<ablage::Ablage> ablage;
  std::unique_ptr<Annahme> annahme;
  std::vector<ablage::Eintrag> neue;
  std::string a, b;
  std::shared_ptr<testing::LogFang> fang = std::make_shared<testing::LogFang>();
};

Antwort ok(const std::string& id) { return {200, ordered_json{{"status", "angekommen"}, {"notiz_id", id}}}; }

TEST_F(Kette, AcceptsANoteOnceAndAnswersItsDuplicateTheSame) {
  auto& k = kette();
  const std::string u = notiz(a, 1);
  EXPECT_EQ(k.nimm(u, std::nullopt), ok(uuid(1)));
  EXPECT_EQ(k.nimm(u, umschlag::lies_kopf(u)), ok(uuid(1)));
  ASSERT_EQ(neue.size(), 1u);
  EXPECT_EQ(neue[0]["geraet_name"], "Anna");
  EXPECT_EQ(testing::read_file(ablage->ordner() / "ton" / (uuid(1) + ".m4a")), "AUDIO");
  EXPECT_EQ(k.bremse_fuer(a).anzahl(), 1u);

  // The same id from the other phone never replaces the stored audio.
  EXPECT_EQ(k.nimm(umschlag::baue(K2, b, uuid(1), 1, 1, "audio/ogg", "FREMD"), std::nullopt), fehler(400, "umschlag"));
  EXPECT_EQ(testing::read_file(ablage->ordner() / "ton" / (uuid(1) + ".m4a")), "AUDIO");
}

TEST_F(Kette, RefusesInTheOrderThatCostsStrangersLeast) {
  auto& k = kette();
  std::string genau(umschlag::MAX_UMSCHLAG, 'x');
  EXPECT_EQ(k.nimm(genau, std::nullopt), fehler(400, "umschlag"));
  genau.push_back('x');
  EXPECT_EQ(k.nimm(genau, std::nullopt), fehler(413, "zu_gross"));
  EXPECT_EQ(k.nimm("QVN1 kaputt", std::nullopt), fehler(400, "umschlag"));
  EXPECT_EQ(k.nimm(notiz(schluessel::b64u(std::string(16, '\x33')), 2), std::nullopt), fehler(401, "geraet"));
  EXPECT_EQ(k.bremsen(), 0u);

  std::string veraendert = notiz(a, 3);
  veraendert.back() ^= 1;
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(k.nimm(notiz(a, 4, K2), std::nullopt), fehler(403, "echtheit"));
  EXPECT_EQ(k.nimm(veraendert, std::nullopt), fehler(403, "echtheit"));
  EXPECT_EQ(k.bremse_fuer(a).anzahl(), 0u);
  EXPECT_TRUE(ablage->liste().empty());
  EXPECT_TRUE(neue.empty());
}

TEST_F(Kette, AFullWindowRefusesEverythingOfThatPhoneAndNothingElse) {
  auto& k = kette({.notizen_je_stunde = 3});
  for (int n = 1; n <= 3; ++n) ASSERT_EQ(k.nimm(notiz(a, n), std::nullopt).first, 200);
  EXPECT_EQ(k.nimm(notiz(a, 9), std::nullopt), fehler(429, "zu_viele"));
  EXPECT_EQ(k.nimm(notiz(a, 1), std::nullopt), fehler(429, "zu_viele"));
  EXPECT_EQ(k.nimm(steuer(R"({"anbieter": "gdrive"})"), std::nullopt), fehler(429, "zu_viele"));
  EXPECT_EQ(k.nimm(notiz(b, 5, K2), std::nullopt).first, 200);
  jetzt += 3600;
  EXPECT_EQ(k.nimm(notiz(a, 9), std::nullopt).first, 200);
}

TEST_F(Kette, AStoreFailureIsPassingAndAFailingCallbackIsNot) {
  auto& k = kette();
  atomic_file::set_fault_injector(
      [](atomic_file::Step, const fs::path&) { return std::make_error_code(std::errc::no_space_on_device); });
  EXPECT_EQ(k.nimm(notiz(a, 1), std::nullopt), fehler(500, "intern"));
  EXPECT_EQ(zeilen_mit("Handy-Empfang: Ablage fehlgeschlagen"), 1u);
  EXPECT_EQ(k.bremse_fuer(a).anzahl(), 0u);
  EXPECT_TRUE(neue.empty());
  atomic_file::set_fault_injector({});

  auto& k2 = kette({.callback = [](const ablage::Eintrag&) { throw std::runtime_error("x"); }});
  EXPECT_EQ(k2.nimm(notiz(a, 1), std::nullopt), ok(uuid(1)));
  EXPECT_EQ(zeilen_mit("Handy-Empfang: Rueckruf 'neue Notiz'"), 1u);
  EXPECT_TRUE(ablage->finde(uuid(1)));
}

TEST_F(Kette, ControlNotesAreCleanedOrRefusedAndNeverStored) {
  struct Fall {
    std::string inhalt;
    bool gut;
    std::string anbieter = {}, konto = {}, server = {};
  };
  const Fall faelle[] = {
      {"{\"anbieter\": \"  GDrive \", \"konto\": \"a\\tb \"}", true, "gdrive", "ab", ""},
      {std::string(4097, ' '), false},
      {"[]", false},
      {R"({"konto": "x"})", false},
      {R"({"anbieter": "g-drive"})", false},
      {R"({"anbieter": "x", "konto": 5})", false},
      {R"({"anbieter": "x", "server": 5})", false},
      {R"({"anbieter": "x", "server": "http://192.168.1.2/"})", false},
      {R"({"anbieter": "x", "server": "ftp://example.org/"})", false},
      {R"({"anbieter": "x", "server": "https:///pfad"})", false},
      {R"({"anbieter": "x", "server": "example.org"})", false},
      {"{\"anbieter\": \"\xff\"}", false},
      {R"({"anbieter": "x", "server": "http://LOCALHOST:8080/nc"})", true, "x", "", "http://LOCALHOST:8080/nc"},
      {R"({"anbieter": "x", "server": "https://nc.example"})", true, "x", "", "https://nc.example"},
      {R"({"anbieter": ""})", true, "", "", ""},
      {R"({"anbieter": "NäXtcloud"})", true, "näxtcloud", "", ""},
      {"{\"anbieter\": \"" + std::string(25, 'a') + "\", \"konto\": \"" + std::string(150, 'k') + "\"}", true,
       std::string(20, 'a'), std::string(120, 'k'), ""},
      {"{\"anbieter\": \"x\", \"server\": \"https://h/" + std::string(300, 'p') + "\"}", true, "x", "",
       "https://h/" + std::string(190, 'p')},
  };
  std::vector<std::vector<std::string>> gesehen;
  auto& k = kette({.bei_steuer = [&](const std::string& g, const std::string& an, const std::string& ko,
                                     std::int64_t erstellt, const std::string& s) {
    EXPECT_EQ(g, a);
    EXPECT_EQ(erstellt, 1700000000999);
    gesehen.push_back({an, ko, s});
  }});
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.inhalt.substr(0, 80));
    gesehen.clear();
    const auto antwort = k.nimm(steuer(f.inhalt), std::nullopt);
    if (!f.gut) {
      EXPECT_EQ(antwort, fehler(400, "umschlag"));
      EXPECT_TRUE(gesehen.empty());
      continue;
    }
    EXPECT_EQ(antwort, ok(uuid(900)));
    ASSERT_EQ(gesehen.size(), 1u);
    EXPECT_EQ(gesehen[0], (std::vector<std::string>{f.anbieter, f.konto, f.server}));
  }
  // Exactly 4096 bytes is still a control note.
  std::string rand = R"({"anbieter": "x"})";
  rand.append(4096 - rand.size(), ' ');
  EXPECT_EQ(k.nimm(steuer(rand), std::nullopt).first, 200);
  EXPECT_TRUE(ablage->liste().empty());
  EXPECT_EQ(k.bremse_fuer(a).anzahl(), 0u);
}

TEST_F(Kette, AFailingControlHandlerMakesThePhoneSendAgain) {
  int aufrufe = 0;
  auto& k = kette({.bei_steuer = [&](auto&&...) {
    ++aufrufe;
    throw std::runtime_error("x");
  }});
  const std::string s = steuer(R"({"anbieter": "dropbox"})");
  EXPECT_EQ(k.nimm(s, std::nullopt), fehler(500, "intern"));
  EXPECT_EQ(k.nimm(s, std::nullopt), fehler(500, "intern"));
  EXPECT_EQ(aufrufe, 2);
  EXPECT_EQ(zeilen_mit("Handy-Empfang: Steuer-Notiz nicht verarbeitet"), 2u);
}

TEST(Bremse, SlidesItsWindowOnTheInjectedClock) {
  double t = 0;
  Bremse b(3, 10, [&] { return t; });
  for (double z : {0.0, 1.0, 2.0}) {
    t = z;
    EXPECT_TRUE(b.versuche());
  }
  t = 5;
  EXPECT_FALSE(b.versuche());
  EXPECT_EQ(b.anzahl(), 3u);
  t = 10;
  EXPECT_TRUE(b.versuche());
  b.zaehle();
  EXPECT_EQ(b.anzahl(), 4u);
  t = 11.5;
  EXPECT_TRUE(b.voll());
  t = 12;
  EXPECT_FALSE(b.voll());

  Bremse null(0, 10, [&] { return t; });
  EXPECT_TRUE(null.voll());
  EXPECT_FALSE(null.versuche());
}

}  // namespace
}  // namespace quorvel::handy::annahme
