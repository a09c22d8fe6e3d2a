#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QSignalSpy>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/fenster/hauptbruecke.h"
#include "app_test_support.h"
#include "models/models_catalog.h"
#include "test_files.h"
#include "ui/widgets/i18n.h"

namespace quorvel::start {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> feld(const QVariant& liste, const char* key) {
  std::vector<std::string> werte;
  for (const auto& e : liste.toList()) werte.push_back(e.toMap().value(key).toString().toStdString());
  return werte;
}

class BrueckeSprache : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::widget_app();
    sprache_vorher_ = ui::i18n::current();
    dir_ = testing::fresh_directory("locale");
    for (const char* code : {"zh", "fr", "ja", "ar", "xq"}) schreibe(code, R"({"gruss": "?"})");
    schreibe("en", R"({"gruss": "Hello {name}", "nur_en": "English", "zahl": "n={n}"})");
    schreibe("de", R"({"gruss": "Hallo {name}"})");
    schreibe("pt", R"({"gruss": "Olá {name}"})");
    ui::i18n::_set_locale_dir_for_tests(dir_);
    ui::i18n::set_language("en");
    b_ = std::make_unique<fenster::Hauptbruecke>();
  }
  void TearDown() override {
    b_.reset();
    ui::i18n::_set_locale_dir_for_tests(fs::path(QUORVEL_TEST_SOURCE_ROOT) / "assets" / "locale");
    // The language the tests before met, not English: the process has one.
    ui::i18n::set_language(sprache_vorher_);
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
  }
  void schreibe(const std::string& code, const std::string& json) {
    testing::write_file(dir_ / (code + ".json"), json);
  }

  fs::path dir_;
  std::string sprache_vorher_;
  std::unique_ptr<fenster::Hauptbruecke> b_;
};

TEST_F(BrueckeSprache, SwitchingCountsEverySwitchAndOnlyArabicTurnsTheLayout) {
  QSignalSpy sprache(b_.get(), &fenster::Hauptbruecke::languageChanged);
  QSignalSpy stile(b_.get(), &fenster::Hauptbruecke::stylesChanged);
  QSignalSpy konto(b_.get(), &fenster::Hauptbruecke::accountChanged);
  QSignalSpy stand(b_.get(), &fenster::Hauptbruecke::statsChanged);
  struct Fall {
    const char* eingabe;
    const char* gilt;
    bool rtl;
  };
  int n = 0;
  for (const Fall& f : {Fall{"pt-BR", "pt", false}, Fall{"", "en", false}, Fall{"xx", "en", false},
                        Fall{"en", "en", false}, Fall{"AR", "ar", true}, Fall{"fa", "en", false}}) {
    SCOPED_TRACE(f.eingabe);
    b_->setLanguage(f.eingabe);
    ++n;
    EXPECT_EQ(b_->_get_lang_rev(), n) << "the same language again counts too";
    EXPECT_EQ(b_->_get_ui_language().toStdString(), f.gilt);
    EXPECT_EQ(b_->_get_is_rtl(), f.rtl);
    EXPECT_EQ(QGuiApplication::layoutDirection(), f.rtl ? Qt::RightToLeft : Qt::LeftToRight);
  }
  EXPECT_EQ(sprache.count(), n);
  EXPECT_EQ(stile.count(), n);
  EXPECT_EQ(konto.count(), n);
  EXPECT_EQ(stand.count(), n) << "the pages are recomputed";
}

// QML reaches `tr` by its QString signature; C++ callers name it so too.
TEST_F(BrueckeSprache, TextsAndPlaceholders) {
  b_->setLanguage("de");
  EXPECT_EQ(b_->tr(QStringLiteral("gruss")), "Hallo {name}");
  EXPECT_EQ(b_->tr(QStringLiteral("nur_en")), "English") << "the English base";
  EXPECT_EQ(b_->tr(QStringLiteral("gibt_es_nicht")), "gibt_es_nicht");
  EXPECT_TRUE(b_->hatText("nur_en"));
  EXPECT_FALSE(b_->hatText("gibt_es_nicht"));
  EXPECT_EQ(b_->trv("gruss", QVariantMap{{"name", "Anna"}}), "Hallo Anna");
  EXPECT_EQ(b_->trv("zahl", QVariantMap{{"n", 5}}), "n=5");
  EXPECT_EQ(b_->trv("gruss", QVariant(5)), "Hallo {name}") << "no map: no placeholders";
  EXPECT_EQ(b_->trv("gruss", QVariant()), "Hallo {name}");
}

TEST_F(BrueckeSprache, ThePickersLists) {
  const QVariant sprachen = b_->availableLanguages();
  // Ranked first, then by lower-case name; a code without a name by its code.
  EXPECT_EQ(feld(sprachen, "code"), (std::vector<std::string>{"de", "en", "fr", "pt", "xq", "ar", "zh", "ja"}));
  const auto liste = sprachen.toList();
  EXPECT_TRUE(liste[0].toMap().value("rec").toBool());
  EXPECT_TRUE(liste[1].toMap().value("rec").toBool());
  EXPECT_FALSE(liste[2].toMap().value("rec").toBool());
  EXPECT_TRUE(liste[5].toMap().value("rtl").toBool());
  EXPECT_EQ(liste[4].toMap().value("name").toString(), "xq");
  EXPECT_EQ(liste[2].toMap().value("name").toString(), QString::fromUtf8("Français"));

  // Dictation: the interface order where the model catalogue has the
  // language, then the catalogue's others by code.
  const auto diktat = feld(b_->availableDictationLanguages(), "code");
  std::vector<std::string> katalog = models_catalog::languages();
  ASSERT_EQ(diktat.size(), katalog.size());
  EXPECT_EQ(std::vector<std::string>(diktat.begin(), diktat.begin() + 2), (std::vector<std::string>{"de", "en"}));
  EXPECT_EQ(std::find(diktat.begin(), diktat.end(), "xq"), diktat.end());
  const auto rest_anfang = std::find_if(diktat.begin(), diktat.end(), [](const std::string& c) {
    return c != "de" && c != "en" && c != "fr" && c != "pt" && c != "ar" && c != "ja" && c != "zh";
  });
  EXPECT_TRUE(std::is_sorted(rest_anfang, diktat.end()));

  const QVariant stt = b_->sttLanguages();
  const auto stt_codes = feld(stt, "code");
  ASSERT_EQ(stt_codes.size(), 99u);
  EXPECT_EQ(stt_codes.front(), "en");
  EXPECT_EQ(stt_codes.back(), "ht");
  int hervor = 0;
  for (const auto& e : stt.toList()) hervor += e.toMap().value("opt").toBool() ? 1 : 0;
  EXPECT_EQ(hervor, 2);
}

}  // namespace
}  // namespace quorvel::start
