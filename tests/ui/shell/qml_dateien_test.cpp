// Every QML file the build ships loads without a single warning in an engine
// fitted like the main window's, and everything it names is there.
#include <gtest/gtest.h>

#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QRegularExpression>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "sessions/screen/vorschau_qt/vorschau_element.h"
#include "ui/shell/engine_bestuecken.h"
#include "widgets_app.h"

namespace fs = std::filesystem;

namespace quorvel::ui_qml {
namespace {

std::vector<fs::path> qml_dateien(const fs::path& ordner) {
  std::vector<fs::path> dateien;
  for (const auto& e : fs::recursive_directory_iterator(ordner)) {
    if (e.is_regular_file() && e.path().extension() == ".qml") dateien.push_back(e.path());
  }
  std::sort(dateien.begin(), dateien.end());
  return dateien;
}

std::string text_von(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

const fs::path BUILD = QUORVEL_QML_BUILD;
const fs::path QUELLE = fs::path(QUORVEL_TEST_SOURCE_ROOT) / "qml";

TEST(QmlDateien, TheBuildShipsEverySourceFile) {
  for (const fs::path& datei : qml_dateien(QUELLE)) {
    const fs::path kopie = BUILD / datei.lexically_relative(QUELLE);
    ASSERT_TRUE(fs::exists(kopie)) << kopie;
    EXPECT_EQ(text_von(kopie), text_von(datei)) << kopie;
  }
}

TEST(QmlDateien, EveryFileLoadsWithoutWarnings) {
  testing::widgets_app();
  QObject backend;
  QQmlApplicationEngine engine;
  QList<QQmlError> warnungen;
  QObject::connect(&engine, &QQmlEngine::warnings,
                   [&](const QList<QQmlError>& w) { warnungen.append(w); });
  engine_bestuecken(engine, backend);
  // The screen preview's type, which the program registers with its
  // sources before any file loads.
  bildschirm_vorschau::registriere();
  const auto dateien = qml_dateien(BUILD);
  ASSERT_FALSE(dateien.empty());
  for (const fs::path& datei : dateien) {
    QQmlComponent komponente(&engine, QUrl::fromLocalFile(QString::fromStdString(datei.string())));
    ASSERT_TRUE(komponente.isReady()) << datei << komponente.errorString().toStdString();
    std::unique_ptr<QObject> objekt(komponente.create());
    EXPECT_NE(objekt, nullptr) << datei;
  }
  for (const QQmlError& w : warnungen) ADD_FAILURE() << w.toString().toStdString();
}

TEST(QmlDateien, EverythingAFileNamesIsPresent) {
  const QRegularExpression ordner_import(QStringLiteral(R"re(^\s*import\s+"([^"]+)")re"),
                                         QRegularExpression::MultilineOption);
  const QRegularExpression datei_verweis(QStringLiteral(R"re("([A-Za-z0-9_./]+\.(?:qml|js))")re"));
  const QRegularExpression icon(QStringLiteral(R"re(image://lucide/([A-Za-z0-9_-]+))re"));
  const fs::path icons = fs::path(QUORVEL_TEST_SOURCE_ROOT) / "assets" / "icons";
  for (const fs::path& datei : qml_dateien(BUILD)) {
    const QString text = QString::fromStdString(text_von(datei));
    for (const auto& [muster, basis] : {std::pair{&ordner_import, datei.parent_path()},
                                        std::pair{&datei_verweis, datei.parent_path()}}) {
      for (auto it = muster->globalMatch(text); it.hasNext();) {
        const fs::path ziel = basis / it.next().captured(1).toStdString();
        EXPECT_TRUE(fs::exists(ziel)) << datei << " -> " << ziel;
      }
    }
    for (auto it = icon.globalMatch(text); it.hasNext();) {
      const std::string name = it.next().captured(1).toStdString();
      EXPECT_TRUE(fs::exists(icons / (name + ".svg"))) << datei << " -> " << name;
    }
  }
}

}  // namespace
}  // namespace quorvel::ui_qml
