#include "platform/machine_guid.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "data_folders.h"

namespace quorvel::platform {
namespace {

class MachineGuidTest : public testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    set_machine_id_file(work() / "machine-id");
  }
  void TearDown() override {
    set_machine_guid_knob(MachineGuidKnob::Answers);
    set_machine_id_file({});
    DataFolderTest::TearDown();
  }
  void id(const std::string& inhalt) { std::ofstream(work() / "machine-id") << inhalt; }
  VirtualClock clock;
};

TEST_F(MachineGuidTest, TheMachineIdInTheGuidsForm) {
  const struct {
    std::string inhalt, guid;
  } faelle[] = {
      {"0F1E2D3C4B5A69788796A5B4C3D2E1F0\n", "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0"},
      {"0f1e2d3c4b5a69788796a5b4c3d2e1f0", "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0"},
      {"", ""},
      {"0f1e2d3c\n", ""},
      {"0f1e2d3c4b5a69788796a5b4c3d2e1fz\n", ""},
      {"0f1e2d3c4b5a69788796a5b4c3d2e1f000\n", ""},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.inhalt);
    id(f.inhalt);
    EXPECT_EQ(machine_guid(clock, std::chrono::seconds(4)), f.guid);
  }
  std::filesystem::remove(work() / "machine-id");
  EXPECT_EQ(machine_guid(clock, std::chrono::seconds(4)), "");
  id("0f1e2d3c4b5a69788796a5b4c3d2e1f0");
  set_machine_guid_knob(MachineGuidKnob::Missing);
  EXPECT_EQ(machine_guid(clock, std::chrono::seconds(4)), "");
  EXPECT_EQ(clock.now(), Micros{0}) << "only a hang costs time";
}

TEST_F(MachineGuidTest, AHangCostsTheWholeDeadlineOrEndsWithTheStop) {
  id("0f1e2d3c4b5a69788796a5b4c3d2e1f0");
  set_machine_guid_knob(MachineGuidKnob::Hangs);
  EXPECT_EQ(machine_guid(clock, std::chrono::seconds(4)), "");
  EXPECT_EQ(clock.now(), std::chrono::seconds(4));

  // On the machine's clock a stop ends the wait long before its deadline.
  SystemClock echt;
  std::stop_source stop;
  std::thread stopper([&] { stop.request_stop(); });
  EXPECT_EQ(machine_guid(echt, std::chrono::hours(1), stop.get_token()), "");
  stopper.join();
}

}  // namespace
}  // namespace quorvel::platform
