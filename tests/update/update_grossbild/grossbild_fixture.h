#pragma once

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/config_appdata.h"
#include "data_folders.h"
#include "gui_app.h"
#include "qml_fenster.h"
#include "test_files.h"

// A main window of the test's own with an update overlay, and the lines the
// picture wrote to the update log.
namespace quorvel::update_grossbild::testhilfe {

// An overlay standing in its hand-over state, and the program's close cross.
inline constexpr const char* FENSTER_QML = R"(
import QtQuick
import QtQuick.Window
Window {
  width: 320; height: 200; color: "#203040"
  Item {
    objectName: "updateApplyOverlay"
    anchors.fill: parent
    property bool imBild: true
    property bool uebergabe: true
    property real weg: 1
    property Item uebergabeRest: rest
    function uebergabeDaten() { return { grund: "#07080d" } }
    Rectangle { id: rest; anchors.fill: parent; color: "#07080d" }
  }
  Rectangle { objectName: "windowControl_close"; x: 280; y: 4; width: 32; height: 24 }
}
)";

class GrossbildTest : public testing::DataFolderTest {
 protected:
  void SetUp() override {
    testing::gui_app();
    DataFolderTest::SetUp();
  }

  // Built from `qml`, not shown.
  QQuickWindow* fenster_bauen(const char* qml = FENSTER_QML) {
    if (!engine_) engine_ = std::make_unique<QQmlEngine>();
    fenster_ = testing::qml_fenster(*engine_, qml);
    return fenster_.get();
  }
  QQuickItem* overlay() { return fenster_->findChild<QQuickItem*>("updateApplyOverlay"); }

  // The picture's lines of the update log, without their time.
  std::vector<std::string> zeilen() {
    std::vector<std::string> aus;
    std::istringstream in(testing::read_file(config::appdata_dir() / "quorvel.log"));
    for (std::string z; std::getline(in, z);) {
      const auto pos = z.find("grosses bild: ");
      if (pos != std::string::npos) aus.push_back(z.substr(pos + 14));
    }
    return aus;
  }

  std::unique_ptr<QQmlEngine> engine_;
  std::unique_ptr<QQuickWindow> fenster_;
};

}  // namespace quorvel::update_grossbild::testhilfe
