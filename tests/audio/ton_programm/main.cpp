// quorvel_ton_programm JOURNAL MODUS [job]
// Lowers the other programs' playback in MODUS with the guardian on, writes
// "<JOURNAL>.bereit" once the lowering is done, and waits to be killed; its
// "ton" log lines go to "<JOURNAL>.programm". Started to die with its
// parent it is a member of a job; with "job" that job refuses to let the
// guardian's starter leave.
// Started with "--ton-waechter" it is the guardian, as the program is.
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "audio/ducking/ton.h"
#include "audio/ducking/waechter.h"
#include "core/logging.h"
#include "platform/kill_job.h"
#include "platform/result.h"

namespace {

class Datei final : public quorvel::logging::Handler {
 public:
  explicit Datei(std::string pfad) : pfad_(std::move(pfad)) {}

 protected:
  void emit(const quorvel::logging::Record& record) override { std::ofstream(pfad_, std::ios::app) << record.message << "\n"; }

 private:
  std::string pfad_;
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> argumente(argv + 1, argv + argc);
  if (!argumente.empty() && argumente.front() == "--ton-waechter") return quorvel::ton_waechter::main(argumente);
  if (argumente.size() < 2) return 2;
  const std::filesystem::path journal = argumente[0];
  quorvel::logging::get("ton").add_handler(std::make_shared<Datei>(journal.string() + ".programm"));
  quorvel::logging::get("ton").set_level(quorvel::logging::Level::Info);
  if (argumente.size() > 2 && argumente[2] == "job") {
    quorvel::platform::set_job_fault_injector([](quorvel::platform::JobStep schritt) {
      return schritt == quorvel::platform::JobStep::BreakAway ? quorvel::platform::ERROR_ACCESS_DENIED : 0U;
    });
  }
  quorvel::daempfung::waechter_erlauben();
  quorvel::daempfung::Tonsteuerung ton({.pfad = journal, .uhr = nullptr, .eigene_pid = 0, .waechter = true});
  ton.configure({{"ton_modus", argumente[1]}, {"ton_absenkung", 20}});
  ton.absenken();
  // Queued behind the lowering: answered once it is done.
  ton.geraete_lage(600.0);
  std::ofstream(journal.string() + ".bereit") << "1";
  for (;;) pause();
}
