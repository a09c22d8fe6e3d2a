#include "platform/thread_priority.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace quorvel::platform {
namespace {

// Linux keeps a nice value per thread, addressed by the thread id.
bool nice_setzen(int wert) noexcept {
  return setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), wert) == 0;
}

}  // namespace

bool thread_below_normal() noexcept { return nice_setzen(5); }

bool thread_background() noexcept {
  sched_param param{};
  param.sched_priority = 0;
  // The idle class also gets the idle disk share from the default I/O
  // scheduler, which follows the processor class.
  if (pthread_setschedparam(pthread_self(), SCHED_IDLE, &param) == 0) return true;
  return nice_setzen(19);
}

}  // namespace quorvel::platform
