#include "platform/sim/process_control.h"

#include <gtest/gtest.h>

#include "platform/sim/desktop.h"

namespace quorvel::platform::sim {
namespace {

class SimProcessControlTest : public ::testing::Test {
 protected:
  Desktop desk;
  SimProcessControl& k = *desk.process_control();
  SimWindows& win = *desk.windows();
};

TEST_F(SimProcessControlTest, SnapshotNamesFilesAndSessions) {
  const Pid a = desk.add_process({.image = "C:\\Apps\\a.exe", .session = 2});
  const Pid b = desk.add_process({.image = "b.exe", .session = std::nullopt});
  const auto snap = k.snapshot_processes();
  ASSERT_TRUE(snap.ok());
  std::map<Pid, std::u16string> namen;
  for (const auto& e : snap.value) namen[e.pid] = e.exe_file;
  EXPECT_EQ(namen.at(a), u"a.exe");
  EXPECT_EQ(namen.at(b), u"b.exe");
  EXPECT_EQ(namen.at(desk.own_pid()), u"Quorvel.exe");
  EXPECT_EQ(k.process_id_to_session_id(a).value, 2u);
  EXPECT_EQ(k.process_id_to_session_id(b).last_error, ERROR_ACCESS_DENIED);
  desk.end_process(a);
  EXPECT_EQ(k.process_id_to_session_id(a).last_error, ERROR_INVALID_PARAMETER);
}

TEST_F(SimProcessControlTest, TheHardEndNeedsItsRight) {
  const Pid p = desk.add_process({.image = "x.exe"});
  const Handle nur_lesen = win.open_process(PROCESS_QUERY_LIMITED_INFORMATION, false, p).value;
  EXPECT_EQ(k.terminate_process(nur_lesen, 1).last_error, ERROR_ACCESS_DENIED);
  EXPECT_EQ(k.wait_for_single_object(nur_lesen, 0).value, WAIT_FAILED);  // no SYNCHRONIZE
  const Handle voll = win.open_process(PROCESS_TERMINATE | SYNCHRONIZE, false, p).value;
  EXPECT_EQ(k.wait_for_single_object(voll, 10).value, WAIT_TIMEOUT);
  ASSERT_TRUE(k.terminate_process(voll, 7).ok());
  EXPECT_EQ(desk.trace().of_kind("terminate").at(0).detail, "process " + std::to_string(p) + " exit code 7");
  // The handle still names the ended process: the wait sees its end.
  EXPECT_EQ(k.wait_for_single_object(voll, 0).value, WAIT_OBJECT_0);
}

TEST_F(SimProcessControlTest, AHandleKeepsNamingItsProcessAfterTheIdIsReused) {
  const Pid p = desk.add_process({.image = "alt.exe"});
  const Handle alt = win.open_process(PROCESS_TERMINATE | SYNCHRONIZE, false, p).value;
  desk.reuse_pid(p, {.image = "neu.exe"});
  EXPECT_EQ(k.wait_for_single_object(alt, 0).value, WAIT_OBJECT_0);
  EXPECT_FALSE(k.terminate_process(alt, 1).ok());
  EXPECT_EQ(desk.trace().count("terminate"), 0u);
  const Handle neu = win.open_process(SYNCHRONIZE, false, p).value;
  EXPECT_EQ(k.wait_for_single_object(neu, 0).value, WAIT_TIMEOUT);
}

TEST_F(SimProcessControlTest, WaitForAnyTakesOneTo64Handles) {
  std::vector<Handle> e;
  for (int i = 0; i < 65; ++i) e.push_back(k.create_event(true, false).value);
  const auto zu_viele = k.wait_for_any(e, 0);
  EXPECT_EQ(zu_viele.value, WAIT_FAILED);
  EXPECT_EQ(zu_viele.last_error, ERROR_INVALID_PARAMETER);
  EXPECT_EQ(k.wait_for_any({}, 0).value, WAIT_FAILED);

  e.pop_back();
  ASSERT_TRUE(k.set_event(e[40]).ok());
  ASSERT_TRUE(k.set_event(e[63]).ok());
  EXPECT_EQ(k.wait_for_any(e, INFINITE).value, WAIT_OBJECT_0 + 40);  // the lowest
  EXPECT_EQ(k.wait_for_any(e, INFINITE).value, WAIT_OBJECT_0 + 40);  // manual reset stays set
  ASSERT_TRUE(k.close_event(e[40]).ok());
  EXPECT_EQ(k.wait_for_any(e, 0).last_error, ERROR_INVALID_HANDLE);
  EXPECT_EQ(k.set_event(e[40]).last_error, ERROR_INVALID_HANDLE);
}

TEST_F(SimProcessControlTest, AnAutoResetEventWakesOneWait) {
  const Handle auto_e = k.create_event(false, true).value;
  const auto start = desk.clock().now();
  EXPECT_EQ(k.wait_for_single_object(auto_e, 500).value, WAIT_OBJECT_0);
  EXPECT_EQ(k.wait_for_single_object(auto_e, 500).value, WAIT_TIMEOUT);
  EXPECT_EQ(desk.clock().now() - start, Micros{500'000});
}

}  // namespace
}  // namespace quorvel::platform::sim
