// Code outside a waiting bar's scope still moves a bar: one that does
// nothing, so no caller has to ask whether one is open.
#include <memory>

#include "app/controller/controller.h"
#include "app/fenster/wartebalken.h"

namespace quorvel::controller {

std::shared_ptr<fenster::Balken> Controller::_balken_von() const {
  static const auto ohne = std::make_shared<fenster::LeererBalken>();
  if (auto balken = balken_.load()) return balken;
  return ohne;
}

}  // namespace quorvel::controller
