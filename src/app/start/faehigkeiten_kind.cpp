#include "app/start/faehigkeiten_kind.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "app/anlauf/entscheidung.h"
#include "platform/child_process.h"

namespace quorvel::start {
namespace {

using Uhr = std::chrono::steady_clock;

// The last line of `ausgabe` that reads as capabilities: the child's
// standard error shares the pipe, and a library may write there first.
std::optional<konverter::ziele::Faehigkeiten> letzte_zeile(const std::string& ausgabe) {
  std::size_t ende = ausgabe.size();
  while (ende > 0) {
    const std::size_t anfang = ausgabe.rfind('\n', ende - 1);
    const std::size_t von = anfang == std::string::npos ? 0 : anfang + 1;
    if (auto f = konverter::ziele::faehigkeiten_aus_text(std::string_view(ausgabe).substr(von, ende - von))) return f;
    if (anfang == std::string::npos) break;
    ende = anfang;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> eigenes_startprogramm() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || !std::filesystem::is_regular_file(exe.parent_path() / anlauf::OHNE_QT_DATEI, ec)) return std::nullopt;
  return exe;
}

std::optional<konverter::ziele::Faehigkeiten> faehigkeiten_im_kind(const std::filesystem::path& programm,
                                                                    std::chrono::milliseconds frist) {
  int rohr[2];
  if (::pipe2(rohr, O_CLOEXEC) != 0) return std::nullopt;
  platform::ChildRequest auftrag;
  auftrag.program = programm;
  auftrag.arguments = {std::string(anlauf::FAEHIGKEITEN_SCHALTER)};
  auftrag.input_null = true;
  auftrag.die_with_parent = true;
  auftrag.output_descriptor = rohr[1];
  auto kind = platform::start_child(auftrag);
  ::close(rohr[1]);
  if (!kind.ok()) {
    ::close(rohr[0]);
    return std::nullopt;
  }
  const auto schluss = Uhr::now() + frist;
  std::string ausgabe;
  bool offen = true;
  // A few hundred bytes are expected; more is no probe of ours.
  while (offen && ausgabe.size() < 64 * 1024) {
    const auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(schluss - Uhr::now()).count();
    if (rest <= 0) break;
    pollfd p{rohr[0], POLLIN, 0};
    const int bereit = ::poll(&p, 1, static_cast<int>(rest));
    if (bereit < 0 && errno == EINTR) continue;
    if (bereit <= 0) break;
    char puffer[4096];
    const ssize_t n = ::read(rohr[0], puffer, sizeof puffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) offen = false;
    else ausgabe.append(puffer, static_cast<std::size_t>(n));
  }
  ::close(rohr[0]);
  const auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(schluss - Uhr::now());
  if (offen || !kind.value->wait(std::max(rest, std::chrono::milliseconds(0)))) {
    kind.value->kill();
    kind.value->wait(std::chrono::milliseconds(1000));
    return std::nullopt;
  }
  if (kind.value->exit_code() != 0) return std::nullopt;
  return letzte_zeile(ausgabe);
}

}  // namespace quorvel::start
