// The controller's tests build the real main window; its QML files lie in
// the build's program folder, not beside the test binary.
#include "ui/shell/window.h"

namespace {

const bool qml_ordner_gesetzt = [] {
  quorvel::ui_qml::_set_qml_dir_for_tests(std::filesystem::path(QUORVEL_QML_BUILD));
  return true;
}();

}  // namespace
