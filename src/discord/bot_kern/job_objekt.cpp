#include "discord/bot_kern/job_objekt.h"

#include <exception>
#include <typeinfo>

#include "platform/kill_job.h"

namespace quorvel::discord_bot::job_objekt {

JobObjekt::JobObjekt() {
  try {
    auto job = platform::create_job_object();
    if (!job.ok()) {
      fehler_ = "CreateJobObject " + std::to_string(job.last_error);
      return;
    }
    auto limit = platform::set_kill_on_job_close(job.value);
    if (!limit.ok()) {
      fehler_ = "SetInformationJobObject " + std::to_string(limit.last_error);
      platform::close_job(job.value);
      return;
    }
    auto gruppe = platform::job_process_group(job.value);
    handle_ = job.value;
    gruppe_ = gruppe.ok() ? gruppe.value : 0;
  } catch (const std::exception& e) {
    fehler_ = typeid(e).name();
  } catch (...) {
    fehler_ = "unbekannt";
  }
}

JobObjekt::~JobObjekt() { schliessen(); }

bool JobObjekt::aktiv() const {
  std::lock_guard lock(mutex_);
  return handle_ != 0;
}

int JobObjekt::gruppe() const {
  std::lock_guard lock(mutex_);
  return handle_ ? gruppe_ : 0;
}

bool JobObjekt::zuweisen(int pid) {
  try {
    std::lock_guard lock(mutex_);
    if (!handle_ || pid <= 0) return false;
    auto prozess = platform::open_process_for_job(pid);
    if (!prozess.ok()) return false;
    return platform::assign_process_to_job_object(handle_, prozess.value).ok();
  } catch (...) {
    return false;
  }
}

void JobObjekt::schliessen() noexcept {
  unsigned long long handle = 0;
  {
    std::lock_guard lock(mutex_);
    handle = handle_;
    handle_ = 0;
  }
  if (handle) {
    try {
      platform::close_job(handle);
    } catch (...) {
    }
  }
}

}  // namespace quorvel::discord_bot::job_objekt
