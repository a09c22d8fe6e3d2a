#include "discord/bot_kern/job_objekt.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <sstream>

#include "discord/bot_kern/kind.h"
#include "helper_process.h"
#include "platform/kill_job.h"

namespace quorvel::discord_bot::job_objekt {
namespace {

// Waits for the child behind `pidfd` to end without reaping it, so its owner
// still reads its exit; false when it has not ended within `ms`.
bool endet(int pidfd, int ms) {
  pollfd p{pidfd, POLLIN, 0};
  int r = 0;
  while ((r = ::poll(&p, 1, ms)) < 0 && errno == EINTR) {
  }
  return r == 1;
}

// Run as a helper process: a job, one child that starts a grandchild, both
// ids on the pipe, then an end as in a crash, without any clean-up.
const bool helfer = [] {
  const char* fd = std::getenv("QUORVEL_BOTJOB_HELFER");
  if (!fd) return false;
  static JobObjekt job;
  static std::string ids;
  static std::mutex m;
  static std::condition_variable cv;
  kind::Optionen o;
  o.job = std::shared_ptr<JobObjekt>(&job, [](JobObjekt*) {});
  o.on_zeile = [](const std::string& z) {
    std::lock_guard lock(m);
    ids = z;
    cv.notify_all();
  };
  static kind::Kind k("mini", {"/bin/sh", "-c", "sleep 600 & echo $!; exec sleep 600"}, o);
  k.start();
  std::unique_lock lock(m);
  cv.wait(lock, [] { return !ids.empty(); });
  std::string zeile = std::to_string(k.pid()) + " " + ids + " ";
  [[maybe_unused]] auto n = ::write(std::atoi(fd), zeile.data(), zeile.size());
  ::raise(SIGKILL);
  return true;
}();

TEST(JobObjekt, FrischesIstAktivUndSchliessenEndetSeineKinder) {
  JobObjekt job;
  EXPECT_TRUE(job.aktiv());
  EXPECT_EQ(job.fehler(), "");
  EXPECT_FALSE(job.zuweisen(0));
  kind::Optionen o;
  o.job = std::shared_ptr<JobObjekt>(&job, [](JobObjekt*) {});
  std::mutex m;
  std::condition_variable cv;
  std::string enkel;
  o.on_zeile = [&](const std::string& z) {
    std::lock_guard lock(m);
    enkel = z;
    cv.notify_all();
  };
  testing::WaisenAuffangen auffangen;
  ASSERT_TRUE(auffangen.ok());
  kind::Kind k("k", {"/bin/sh", "-c", "sleep 600 & echo $!; exec sleep 600"}, o);
  k.start();
  {
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return !enkel.empty(); });
  }
  const int kind_fd = static_cast<int>(::syscall(SYS_pidfd_open, k.pid(), 0));
  ASSERT_GE(kind_fd, 0);
  job.schliessen();
  job.schliessen();
  EXPECT_FALSE(job.aktiv());
  // The kill reaches the child and the grandchild at once, but the grandchild
  // is ours to reap only once its parent has ended: until then a wait for it
  // finds no such child.
  ASSERT_TRUE(endet(kind_fd, 30000));
  ::close(kind_fd);
  int s = 0;
  ASSERT_EQ(::waitpid(std::stoi(enkel), &s, 0), std::stoi(enkel));
  EXPECT_TRUE(WIFSIGNALED(s) && WTERMSIG(s) == SIGKILL);
  k.stoppen();
  EXPECT_EQ(k.code(), 128 + SIGKILL);
  EXPECT_FALSE(job.zuweisen(::getpid()));
}

TEST(JobObjekt, EinGescheitertesEinrichtenLaesstNichtsOffen) {
  const auto offen = platform::open_job_count();
  platform::set_job_fault_injector([](platform::JobStep s) { return s == platform::JobStep::SetInformation ? 87u : 0u; });
  JobObjekt job;
  platform::set_job_fault_injector({});
  EXPECT_FALSE(job.aktiv());
  EXPECT_EQ(job.fehler(), "SetInformationJobObject 87");
  EXPECT_EQ(platform::open_job_count(), offen);
  job.schliessen();
  EXPECT_EQ(job.fehler(), "SetInformationJobObject 87");
}

TEST(JobObjekt, EinGetoeteterElternteilNimmtKindUndEnkelMit) {
  testing::WaisenAuffangen auffangen;
  ASSERT_TRUE(auffangen.ok());
  int rohr[2];
  ASSERT_EQ(::pipe(rohr), 0);
  ::fcntl(rohr[0], F_SETFD, FD_CLOEXEC);
  pid_t helfer_pid = testing::helfer_starten("QUORVEL_BOTJOB_HELFER=" + std::to_string(rohr[1]));
  ::close(rohr[1]);
  ASSERT_GT(helfer_pid, 0);
  char puffer[128] = {};
  ASSERT_GT(::read(rohr[0], puffer, sizeof puffer - 1), 0);
  ::close(rohr[0]);
  int status = 0;
  ::waitpid(helfer_pid, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status));
  std::istringstream ids(puffer);
  int gezaehlt = 0;
  for (int pid; ids >> pid; ++gezaehlt) {
    int s = 0;
    ASSERT_EQ(::waitpid(pid, &s, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(s) && WTERMSIG(s) == SIGKILL);
  }
  EXPECT_EQ(gezaehlt, 2);
}

}  // namespace
}  // namespace quorvel::discord_bot::job_objekt
