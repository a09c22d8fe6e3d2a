#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QVariantList>
#include <QVariantMap>

#include <filesystem>
#include <memory>
#include <string>

#include "account/konto_stand.h"
#include "app/fenster/bruecke_werte.h"
#include "app/fenster/hauptbruecke.h"
#include "app/verdrahtung/nachbarn.h"
#include "app_test_support.h"
#include "bruecke_konto_fixture.h"
#include "core/config.h"
#include "dictation/textrules/dictionary_store.h"
#include "records/history/history.h"
#include "records/stats.h"
#include "watch/qt/dialog_vorn.h"

namespace quorvel::start {
namespace {

using Json = nlohmann::ordered_json;
namespace fs = std::filesystem;

class BrueckeWoerterbuch : public testing_bruecke::BrueckeKontoTest {
 protected:
  void SetUp() override {
    BrueckeKontoTest::SetUp();
    b_ = std::make_unique<fenster::Hauptbruecke>();
    b_->set_config(&cfg_);
    cfg_.set("cleanup", Json{{"blockwords_enabled", true}, {"blockwords_mode", "omit"}, {"capitalize", false}});
  }
  void TearDown() override {
    b_.reset();
    dictionary::set_account("");
    BrueckeKontoTest::TearDown();
  }
  std::string anmelden(const std::string& name) {
    const auto st = angemeldet(name);
    account::save_state(st);
    const std::string key = account::account_key(st.email);
    dictionary::set_account(key);
    return key;
  }
  static QVariantMap seite(const std::string& konto) {
    return fenster::als_qml(Json{{"accountId", konto},
                        {"replacements", Json::array({{{"source", " a "}, {"target", " b "}},
                                                      {{"source", "  "}, {"target", "x"}},
                                                      {{"source", "A"}, {"target", "c"}},
                                                      {{"source", "a"}, {"target", "d"}},
                                                      {{"source", "e"}, {"target", ""}},
                                                      "keine Zeile"})},
                        {"terms", Json::array({" Quorvel ", "", "   ", "Quorvel"})},
                        {"blockwords", Json::array({"mist"})},
                        {"blockwordsMode", ""}})
        .toMap();
  }

  config::Config cfg_;
};

TEST_F(BrueckeWoerterbuch, SignedOutThePageIsEmptyAndCannotBeSaved) {
  dictionary::Record lokal = dictionary::empty_record();
  lokal["terms"] = Json::array({"geheim"});
  dictionary::save(lokal);
  const QVariantMap wert = b_->loadDictionary().toMap();
  EXPECT_EQ(wert.value("accountId").toString(), "");
  EXPECT_TRUE(wert.value("terms").toList().isEmpty()) << "the device-local dictionary is never shown";
  EXPECT_TRUE(wert.value("blockwordsEnabled").toBool());
  EXPECT_EQ(wert.value("blockwordsMode").toString(), "omit");
  EXPECT_FALSE(b_->saveDictionary(wert));
  EXPECT_FALSE(b_->saveDictionary(seite("")));
  EXPECT_EQ(b_->exportDictionary(), "");
  EXPECT_FALSE(b_->importDictionary());
  EXPECT_EQ(dictionary::load()["terms"], Json::array({"geheim"}));
}

TEST_F(BrueckeWoerterbuch, ASaveStoresTheNormalisedRowsAndTheBlockWordSwitch) {
  const std::string key = anmelden("anna");
  EXPECT_EQ(b_->loadDictionary().toMap().value("accountId").toString().toStdString(), key);
  QSignalSpy gespeichert(b_.get(), &fenster::Hauptbruecke::dictionarySaved);
  ASSERT_TRUE(b_->saveDictionary(seite(key)));
  const Json erwartet{{"replacements", {{"a", "d"}, {"A", "c"}, {"e", ""}}},
                      {"terms", Json::array({"Quorvel", "Quorvel"})},
                      {"blockwords", Json::array({"mist"})}};
  EXPECT_EQ(dictionary::load(), erwartet);
  ASSERT_EQ(gespeichert.count(), 1);
  // A map as QML gets it: the same content, its keys sorted.
  EXPECT_EQ(nlohmann::json::parse(fenster::qml_json(gespeichert.front().front()).dump()),
            nlohmann::json::parse(erwartet.dump()));
  EXPECT_EQ(cfg_.get("cleanup"),
            (Json{{"blockwords_enabled", false}, {"blockwords_mode", "mask"}, {"capitalize", false}}));

  const QVariantMap wieder = b_->loadDictionary().toMap();
  const QVariantList zeilen = wieder.value("replacements").toList();
  ASSERT_EQ(zeilen.size(), 3);
  EXPECT_EQ(zeilen[1].toMap().value("source").toString(), "A");
  EXPECT_FALSE(wieder.value("blockwordsEnabled").toBool());
}

// A page value of another account, or one saved during an account switch,
// writes nothing.
TEST_F(BrueckeWoerterbuch, AStaleOwnerOrASwitchRefusesTheSave) {
  const std::string anna = anmelden("anna");
  const QVariantMap alt = b_->loadDictionary().toMap();
  const std::string berta = anmelden("berta");
  QSignalSpy gespeichert(b_.get(), &fenster::Hauptbruecke::dictionarySaved);
  EXPECT_FALSE(b_->saveDictionary(seite(anna)));
  b_->begin_account_transition();
  EXPECT_FALSE(b_->saveDictionary(seite(berta)));
  EXPECT_EQ(b_->exportDictionary(), "");
  EXPECT_FALSE(b_->importDictionary());
  b_->end_account_transition();
  EXPECT_EQ(gespeichert.count(), 0);
  EXPECT_TRUE(dictionary::load()["replacements"].empty());
  EXPECT_EQ(alt.value("accountId").toString().toStdString(), anna);
}

TEST_F(BrueckeWoerterbuch, ExportAndImportGoThroughOneFileAndOneDialog) {
  const std::string key = anmelden("anna");
  ASSERT_TRUE(b_->saveDictionary(seite(key)));
  const QString pfad = b_->exportDictionary();
  ASSERT_FALSE(pfad.isEmpty());
  EXPECT_EQ(fs::path(pfad.toStdString()).filename(), "quorvel-woerterbuch.csv");
  EXPECT_EQ(b_->exportDictionary(), pfad) << "the same file each time";

  QString gewaehlt;
  QString filter;
  b_->set_datei_dialog([&](const QString&, const QString&, const QString& f) {
    filter = f;
    return gewaehlt;
  });
  EXPECT_FALSE(b_->importDictionary()) << "cancelled";
  EXPECT_EQ(filter, "CSV (*.csv)");

  gewaehlt = pfad;
  dictionary::Record leer = dictionary::empty_record();
  dictionary::save(leer);
  QSignalSpy neu(b_.get(), &fenster::Hauptbruecke::dictionaryReloaded);
  const bool besetzt = dialog_wache::einzeln([&] { return b_->importDictionary(); }, true, "andere");
  EXPECT_FALSE(besetzt) << "another dialog is open";
  EXPECT_EQ(neu.count(), 0);
  ASSERT_TRUE(b_->importDictionary());
  ASSERT_EQ(neu.count(), 1);
  const Json zurueck = dictionary::load()["replacements"];
  EXPECT_EQ(zurueck.value("a", ""), "d");
  EXPECT_EQ(zurueck.value("A", ""), "c");
}

TEST_F(BrueckeWoerterbuch, TheTermsWorkWithEveryRecogniserButParakeet) {
  for (const auto& [backend, wirkt] : std::vector<std::pair<Json, bool>>{
           {"parakeet", false}, {"whispercpp", true}, {"", true}, {"Parakeet", true}, {nullptr, true}}) {
    cfg_.set("backend", backend);
    EXPECT_EQ(b_->_get_woerterbuch_boost_wirkt(), wirkt) << backend;
  }
}

}  // namespace
}  // namespace quorvel::start
