#pragma once

#include <condition_variable>
#include <functional>
#include <list>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace quorvel::sprachnotizen::dienst {

// The one-off jobs of the service, each on a thread "sprachnotizen-<job>"
// that the service owns: nothing outlives it, and a job's failure ends in
// `bei_absturz`, never in std::terminate.
class Hintergrund {
 public:
  using Absturz = std::function<void(const std::string& name, const std::string& grund)>;
  explicit Hintergrund(Absturz bei_absturz = {});
  ~Hintergrund();
  Hintergrund(const Hintergrund&) = delete;
  Hintergrund& operator=(const Hintergrund&) = delete;

  // False once closed: the job does not run.
  bool starten(const std::string& job, std::function<void(std::stop_token)> arbeit);
  // Full thread names of the jobs still running.
  std::vector<std::string> laufende() const;
  // Refuses new jobs, asks the running ones to stop and waits up to
  // `frist_s` (none at ≤ 0); whether all had ended.
  bool schliessen(double frist_s);

 private:
  struct Job {
    std::string name;
    bool fertig = false;
    std::jthread faden;
  };
  void aufraeumen_locked();

  Absturz bei_absturz_;
  mutable std::mutex lock_;
  std::condition_variable ende_;
  std::list<Job> jobs_;
  bool zu_ = false;
};

}  // namespace quorvel::sprachnotizen::dienst
