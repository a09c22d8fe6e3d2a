#include "platform/kill_job.h"

#include <gtest/gtest.h>

#include "platform/child_process.h"

namespace quorvel::platform {
namespace {

TEST(KillJob, OnlyOurKillOnCloseChildrenJoinAndClosingEndsThem) {
  auto job = create_job_object();
  ASSERT_TRUE(job.ok());
  auto mit = start_child({"/bin/sleep", {"30"}, {}, nullptr, true, false, true});
  auto ohne = start_child({"/bin/sleep", {"30"}, {}, nullptr, true});
  EXPECT_EQ(assign_process_to_job_object(job.value, {mit.value->pid()}).last_error, ERROR_INVALID_PARAMETER)
      << "no limit set yet";
  ASSERT_TRUE(set_kill_on_job_close(job.value).ok());
  EXPECT_TRUE(assign_process_to_job_object(job.value, open_process_for_job(mit.value->pid()).value).ok());
  EXPECT_EQ(assign_process_to_job_object(job.value, open_process_for_job(ohne.value->pid()).value).last_error,
            ERROR_ACCESS_DENIED);
  EXPECT_EQ(job_members(job.value), std::vector<int>{mit.value->pid()});
  close_job(job.value);
  EXPECT_TRUE(mit.value->wait(std::chrono::seconds(5)));
  EXPECT_FALSE(ohne.value->exit_code());
  ohne.value->kill();
  EXPECT_EQ(open_process_for_job(mit.value->pid()).last_error, ERROR_INVALID_PARAMETER);
}

TEST(KillJob, FaultsAreInjectedPerStep) {
  set_job_fault_injector([](JobStep s) { return s == JobStep::Create ? 1450u : 0u; });
  EXPECT_EQ(create_job_object().last_error, 1450u);
  set_job_fault_injector({});
  EXPECT_TRUE(create_job_object().ok());
}

}  // namespace
}  // namespace quorvel::platform
