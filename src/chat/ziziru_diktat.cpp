#include "chat/ziziru_diktat.h"

#include <algorithm>

namespace quorvel::ui_qml::ziziru_diktat {
namespace {

std::string gepruefter_code(std::string_view code) {
  if (std::find(FEHLERCODES.begin(), FEHLERCODES.end(), code) == FEHLERCODES.end()) {
    throw std::invalid_argument("no chat microphone error code");
  }
  return std::string(code);
}

}  // namespace

DiktatFehler::DiktatFehler(std::string_view code) : std::runtime_error(gepruefter_code(code)), code_(code) {}

}  // namespace quorvel::ui_qml::ziziru_diktat
