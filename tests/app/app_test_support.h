#pragma once

#include <QApplication>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/crash_nets.h"
#include "app/nachbarn.h"
#include "core/config_appdata.h"
#include "data_folders.h"

namespace quorvel::testing {

// The widget application of this test binary, made on first need; it is the
// program's own, with the net in its event delivery.
inline QApplication& widget_app() {
  static int argc = 1;
  static char name[] = "app_tests";
  static char* argv[] = {name, nullptr};
  if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) return *existing;
  static QApplication* instance = new start::NetzApplication(argc, argv);
  return *instance;
}

inline std::string datei_lesen(const std::filesystem::path& pfad) {
  std::ifstream in(pfad, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline std::size_t vorkommen(const std::string& text, const std::string& stueck) {
  std::size_t n = 0;
  for (auto pos = text.find(stueck); pos != std::string::npos; pos = text.find(stueck, pos + 1)) ++n;
  return n;
}

// Fresh data folders and the neighbours' least behaviour for every test.
class StartTest : public DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    config::config_path_neu_bestimmen();
    start::nachbarn::zuruecksetzen();
  }
  void TearDown() override {
    start::nachbarn::zuruecksetzen();
    DataFolderTest::TearDown();
  }
  std::string crash_log() const { return datei_lesen(config::appdata_dir() / "crash.log"); }
};

}  // namespace quorvel::testing
