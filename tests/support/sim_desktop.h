#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "platform/backend.h"
#include "platform/sim/desktop.h"

// A fresh simulated desktop installed for every facility during one test;
// waits on the platform clock run on its virtual clock.
namespace quorvel::testing {

class SimDesktopTest : public ::testing::Test {
 protected:
  std::shared_ptr<platform::sim::Desktop> desktop = std::make_shared<platform::sim::Desktop>();
  platform::sim::Desktop& desk = *desktop;
  platform::SimulatedDesktopScope scope{desktop};

  platform::Micros elapsed_since(platform::Micros start) { return desk.clock().now() - start; }
};

}  // namespace quorvel::testing
