#include "sessions/sitzung_kind/start.h"

#include <cerrno>
#include <system_error>

#include "core/logging.h"
#include "platform/child_process.h"
#include "platform/process.h"

namespace quorvel::sitzung_kind {

std::vector<std::string> kind_befehl() { return {platform::own_executable().string(), FLAG}; }

void abgekoppelt(const std::vector<std::string>& argv, const std::vector<std::pair<std::string, std::string>>& env) {
  if (argv.empty()) throw std::system_error(EINVAL, std::generic_category(), "kein Programm");
  platform::ChildRequest r;
  r.program = argv.front();
  r.arguments.assign(argv.begin() + 1, argv.end());
  r.input_null = true;
  r.new_session = true;
  r.set_environment = env;
  auto kind = platform::start_child(r);
  if (!kind.ok()) throw std::system_error(ENOENT, std::generic_category(), kind.error_text);
  // Dropped at once: the platform reaps it once it has ended.
}

int starter(const std::string& port, const std::string& kennung) noexcept {
  try {
    auto argv = kind_befehl();
    argv.insert(argv.end(), {ROLLE_LAUF, port, kennung});
    abgekoppelt(argv);
    return 0;
  } catch (const std::exception& e) {
    logging::get("sitzung_kind").error("Aufnahmeprozess startet nicht: {}", e.what());
    return 3;
  }
}

}  // namespace quorvel::sitzung_kind
