#pragma once

#include <sys/types.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <condition_variable>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace quorvel::core {
class CancelEvent;
}
namespace quorvel::platform {
class Child;
class Clock;
struct ChildRequest;
}  // namespace quorvel::platform

// One outside program of the voice bot as a child process: started without
// a console in the run's kill-on-close job, its output read line by line on
// a thread of its own into a redacted log, its last lines kept, stopped in
// two stages.
namespace quorvel::discord_bot::logdatei {
class Logdatei;
}
namespace quorvel::discord_bot::job_objekt {
class JobObjekt;
}

namespace quorvel::discord_bot::kind {

inline constexpr std::size_t LETZTE_MAX = 40;
// A longer output line is split: a child that never ends its line must not
// grow our memory without bound.
inline constexpr std::size_t ZEILE_MAX = 64 * 1024;

struct Optionen {
  // The child's whole environment; none: ours.
  std::optional<std::map<std::string, std::string>> env;
  std::optional<std::filesystem::path> cwd;
  std::shared_ptr<logdatei::Logdatei> log;
  std::shared_ptr<job_objekt::JobObjekt> job;
  // Called on the reader thread with every line, unredacted; what it throws
  // is dropped.
  std::function<void(const std::string&)> on_zeile;
  bool hohe_prioritaet = false;
  bool stdin_pipe = false;
  // Creates the process from the request the child is started with (its
  // pipes already in place); empty: the system's. An owner may substitute
  // the program this way. Whatever it raises is a StartFehler with its text.
  std::function<std::shared_ptr<platform::Child>(const platform::ChildRequest&)> popen;
};

// A program that cannot be started.
class StartFehler : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Kind {
 public:
  Kind(std::string name, std::vector<std::string> args, Optionen optionen);
  // Stops the child and its reader.
  ~Kind();
  Kind(const Kind&) = delete;
  Kind& operator=(const Kind&) = delete;

  const std::string& name() const { return name_; }
  // Starts the child and its reader and returns at once; StartFehler when
  // the program cannot be started (the object then answers as never
  // started). Only once.
  void start();
  int pid() const;
  bool lebt() const;
  // The exit code once ended (128 + signal for a signalled end).
  std::optional<long long> code() const;
  bool port_belegt() const;
  std::vector<std::string> letzte() const;
  // Writes to the child's standard input (with stdin_pipe); false when it
  // cannot.
  bool eingeben(std::string_view bytes);
  // Asks the child to end, kills it after `warten` s, then waits up to 2 s
  // for its output to end before the reader lets go of it (a grandchild may
  // still hold it). Never raises; again or before start it does nothing more.
  void stoppen(double warten = 3.0) noexcept;

 private:
  void lesen(int stopp);
  void zeile(std::string_view roh);
  void loggen(const std::string& text);

  std::string name_;
  std::vector<std::string> args_;
  Optionen optionen_;
  std::shared_ptr<platform::Child> proc_;
  int eingabe_ = -1;
  int lese_ende_ = -1;
  int stopp_fd_ = -1;

  mutable std::mutex mutex_;
  std::condition_variable fertig_cv_;
  bool leser_fertig_ = false;
  std::deque<std::string> letzte_;
  std::mutex stopp_mutex_;
  std::thread leser_;
};

// A TCP port that was free on 127.0.0.1 just now. Raises std::system_error.
int freier_port();

// Asks `bedingung` until it holds or `frist` s have passed (then once more),
// sleeping `takt` s between; false as soon as `abbruch` is set. The
// condition is always asked before the flag.
bool warten_bis(const std::function<bool()>& bedingung, double frist, double takt = 0.1,
                const core::CancelEvent* abbruch = nullptr, platform::Clock* uhr = nullptr);

}  // namespace quorvel::discord_bot::kind
