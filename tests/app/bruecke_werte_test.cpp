#include <gtest/gtest.h>

#include <QJSEngine>
#include <QJSValue>
#include <QVariantList>
#include <QVariantMap>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "app/fenster/bruecke_werte.h"
#include "app/fenster/downloads_ordner.h"
#include "app_test_support.h"
#include "data_folders.h"

namespace quorvel::start {
namespace {

namespace fs = std::filesystem;

TEST(BrueckeWerte, ScriptArraysAndObjectsBecomePlainListsAndMaps) {
  testing::widget_app();
  QJSEngine js;
  const QVariant liste = fenster::_qml_wert(QVariant::fromValue(js.evaluate("[{a: 1, b: ['x']}, {a: 2}]")));
  ASSERT_EQ(liste.metaType(), QMetaType::fromType<QVariantList>());
  const QVariantList eintraege = liste.toList();
  ASSERT_EQ(eintraege.size(), 2);
  ASSERT_EQ(eintraege[0].metaType(), QMetaType::fromType<QVariantMap>());
  EXPECT_EQ(eintraege[0].toMap().value("a").toInt(), 1);
  EXPECT_EQ(eintraege[0].toMap().value("b").toList(), QVariantList{"x"});
  EXPECT_EQ(eintraege[1].toMap().value("a").toInt(), 2);

  // A script value inside a list QML built is converted too.
  const QVariant innen = fenster::_qml_wert(QVariantList{QVariant::fromValue(js.evaluate("({k: 'v'})"))});
  EXPECT_EQ(innen.toList().value(0).toMap().value("k").toString(), "v");

  EXPECT_EQ(fenster::qml_json(QVariant::fromValue(js.evaluate("({n: [1, 'z']})"))), (nlohmann::ordered_json{{"n", {1, "z"}}}));
  // And back, as QML reads it.
  const nlohmann::ordered_json karte = {{"text", "Grüße"}, {"liste", {1, 2.5, nullptr}}, {"ja", true}};
  const QVariant zurueck = fenster::als_qml(karte);
  EXPECT_EQ(zurueck.toMap().value("text").toString(), "Grüße");
  EXPECT_EQ(zurueck.toMap().value("liste").toList().value(1).toDouble(), 2.5);
  EXPECT_EQ(nlohmann::json(fenster::qml_json(zurueck)), nlohmann::json(karte));
}

TEST(BrueckeWerte, OtherValuesAndFailedConversionsPassUnchanged) {
  testing::widget_app();
  QJSEngine js;
  for (const QVariant& wert : {QVariant("text"), QVariant(42), QVariant(2.5), QVariant(true), QVariant()}) {
    EXPECT_EQ(fenster::_qml_wert(wert), wert) << wert.typeName();
  }
  // A function has no plain form.
  const QVariant funktion = QVariant::fromValue(js.evaluate("(function () { return 1; })"));
  const QVariant aus = fenster::_qml_wert(funktion);
  ASSERT_EQ(aus.metaType(), QMetaType::fromType<QJSValue>());
  EXPECT_TRUE(aus.value<QJSValue>().isCallable());
  EXPECT_TRUE(fenster::qml_json(QVariant()).is_null());
}

class DownloadsOrdner : public testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    for (const char* name : {"USERPROFILE", "HOME"}) {
      const char* w = std::getenv(name);
      vorher_.emplace_back(name, w ? std::optional<std::string>(w) : std::nullopt);
    }
  }
  void TearDown() override {
    for (const auto& [name, wert] : vorher_) setzen(name, wert);
    DataFolderTest::TearDown();
  }
  static void setzen(const char* name, const std::optional<std::string>& wert) {
    if (wert) ::setenv(name, wert->c_str(), 1);
    else ::unsetenv(name);
  }
  std::vector<std::pair<const char*, std::optional<std::string>>> vorher_;
};

TEST_F(DownloadsOrdner, TheFirstSetProfileFolderDecides) {
  const fs::path profil = work() / "profil";
  const fs::path heim = work() / "heim";
  fs::create_directories(profil);
  fs::create_directories(heim / "Downloads");
  struct Fall {
    std::optional<std::string> userprofile;
    std::optional<std::string> home;
    bool profil_downloads;
    fs::path erwartet;
  };
  const Fall faelle[] = {
      {profil.string(), heim.string(), true, profil / "Downloads"},
      // The profile folder without its Downloads folder: HOME is not asked.
      {profil.string(), heim.string(), false, profil},
      {std::string(), heim.string(), false, heim / "Downloads"},
      {std::nullopt, heim.string(), false, heim / "Downloads"},
      {std::nullopt, std::nullopt, false, fs::current_path()},
      {std::string(), std::string(), false, fs::current_path()},
  };
  for (const Fall& f : faelle) {
    fs::remove_all(profil / "Downloads");
    if (f.profil_downloads) fs::create_directories(profil / "Downloads");
    setzen("USERPROFILE", f.userprofile);
    setzen("HOME", f.home);
    EXPECT_EQ(fenster::_downloads_dir(), f.erwartet) << f.userprofile.value_or("-") << " / " << f.home.value_or("-");
  }
}

}  // namespace
}  // namespace quorvel::start
