#include "notes/sprachnotizen/dienst/umgebung.h"

#include "core/paths.h"
#include "notes/sprachnotizen/hoeren/lauf.h"
#include "scoped_env.h"

#include <gtest/gtest.h>

namespace quorvel::sprachnotizen::dienst {
namespace {

const std::string MARKE(paths::TESTLAUF_MARKE);

TEST(DienstUmgebung, TestRunIsAMarkWithAValueAndRealOperationNeedsNoSource) {
  {
    testing::ScopedEnv lauf(MARKE, std::string("A.b"));
    EXPECT_TRUE(im_test());
    EXPECT_FALSE(echter_betrieb(Umgebung{}));
  }
  // Between tests the runner leaves the mark empty.
  testing::ScopedEnv weg(MARKE, std::string());
  EXPECT_FALSE(im_test());
  EXPECT_TRUE(echter_betrieb(Umgebung{}));
  Umgebung mit_quelle;
  mit_quelle.quelle = [] { return std::shared_ptr<hoeren::Audioquelle>(); };
  EXPECT_FALSE(echter_betrieb(mit_quelle));
}

TEST(DienstUmgebung, EachRecordHasItsOwnExtras) {
  Umgebung a;
  Umgebung b;
  a.extra["verbrauch_quelle"] = 1;
  EXPECT_TRUE(b.extra.empty());
  EXPECT_EQ(b.pflege_takt_s, 1.0);
}

TEST(DienstUmgebung, ReasonSentences) {
  EXPECT_EQ(grund_text(GRUND_ENGINE), "Die Spracherkennung von Quorvel ist noch nicht eingerichtet");
  EXPECT_EQ(grund_text(GRUND_MODELL), "Das Sprachmodell des Diktats fehlt");
  EXPECT_EQ(grund_text(""), "");
}

TEST(DienstUmgebung, LocalAddresses) {
  const std::pair<const char*, bool> faelle[] = {
      {"http://127.0.0.1:11434", true},
      {"http://LOCALHOST:11434/v1", true},
      {"http://[::1]:11434", true},
      {"https://user:pw@localhost/x", true},
      {"http://192.168.1.5:11434", false},
      {"http://localhost.example.org", false},
      {"http://127.0.0.1@evil.example:80", false},
      {"localhost:11434", false},
      {"http://[::1:11434", false},
      {"", false},
  };
  for (const auto& [adresse, lokal] : faelle) EXPECT_EQ(lokale_adresse(adresse), lokal) << adresse;
}

TEST(DienstUmgebung, TitleBaseAddress) {
  const std::pair<const char*, const char*> faelle[] = {
      {"http://127.0.0.1:11434/v1", "http://127.0.0.1:11434"},
      {"http://127.0.0.1:11434/v1/", "http://127.0.0.1:11434"},
      {"  http://127.0.0.1:11434//  ", "http://127.0.0.1:11434"},
      {"http://127.0.0.1:11434/v1/v1", "http://127.0.0.1:11434/v1"},
      {"", ""},
  };
  for (const auto& [roh, basis] : faelle) EXPECT_EQ(titel_basis(roh), basis) << roh;
}

}  // namespace
}  // namespace quorvel::sprachnotizen::dienst
