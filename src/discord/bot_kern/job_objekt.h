#pragma once

#include <mutex>
#include <string>

// The kill-on-close job of one run of the voice bot's children: closing it,
// or this program ending in any way, ends every process in it, and what they
// started themselves. Built on platform/kill_job.h.
namespace quorvel::discord_bot::job_objekt {

class JobObjekt {
 public:
  // Sets the job up; never raises. A failed set-up leaves it inactive with
  // `fehler()` naming the failed step and the system's error number.
  JobObjekt();
  ~JobObjekt();
  JobObjekt(const JobObjekt&) = delete;
  JobObjekt& operator=(const JobObjekt&) = delete;

  bool aktiv() const;
  const std::string& fehler() const { return fehler_; }
  // The process group a child joins before its program runs, so that it is
  // in the job from its first instruction on; 0 when inactive.
  int gruppe() const;
  // Puts the running process `pid` into the job; false without a job, for
  // pid 0, or when it cannot be moved. Never raises.
  bool zuweisen(int pid);
  // Ends every process still in the job; later calls do nothing.
  void schliessen() noexcept;

 private:
  // Guards the handle against a zuweisen that overlaps schliessen.
  mutable std::mutex mutex_;
  unsigned long long handle_ = 0;
  int gruppe_ = 0;
  std::string fehler_;
};

}  // namespace quorvel::discord_bot::job_objekt
