#include "notes/sprachnotizen/nachholen/nachholen.h"

#include "core/file_ops.h"
#include "core/os_fehler.h"
#include "notes/sprachnotizen/ablage.h"
#include "notes/sprachnotizen/wav.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace quorvel::sprachnotizen::nachholen {
namespace fs = std::filesystem;
namespace {

constexpr std::size_t STEMPEL = 25;

bool ziffer(char c) { return c >= '0' && c <= '9'; }

bool vorhanden(const fs::path& p) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(p, ec));
}

void ordner_anlegen(const fs::path& ordner) {
  if (auto ec = file_ops::create_directories(ordner)) throw core::OsFehler(ec, file_ops::reason(ec), "nachholen");
}

// Exclusive creation: a name that exists is reported, never reused.
std::error_code neu_schreiben(const fs::path& ziel, std::string_view text) {
  const int fd = ::open(ziel.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return {errno, std::generic_category()};
  std::error_code fehler;
  for (std::size_t ab = 0; ab < text.size();) {
    const ssize_t n = ::write(fd, text.data() + ab, text.size() - ab);
    if (n < 0) {
      if (errno == EINTR) continue;
      fehler = {errno, std::generic_category()};
      break;
    }
    ab += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0 && !fehler) fehler = {errno, std::generic_category()};
  return fehler;
}

}  // namespace

std::string sicherungsname(std::string_view iso, long long spur) {
  std::string name;
  name.reserve(iso.size() + 8);
  for (std::size_t i = 0; i < iso.size(); ++i) {
    const char c = iso[i];
    if (c == ':') name += '-';
    else if (i == 19 && c == '+') name += 'p';
    else if (i == 19 && c == '-') name += 'm';
    else name += c;
  }
  return name + "-" + std::to_string(spur) + ".wav";
}

std::optional<std::string> zeit_aus_namen(std::string_view name) {
  if (name.size() < STEMPEL) return std::nullopt;
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18, 20, 21, 23, 24}) {
    if (!ziffer(name[i])) return std::nullopt;
  }
  for (std::size_t i : {4, 7, 13, 16, 22}) {
    if (name[i] != '-') return std::nullopt;
  }
  if (name[10] != 'T' || (name[19] != 'p' && name[19] != 'm')) return std::nullopt;
  std::string zeit(name.substr(0, 19));
  zeit[13] = ':';
  zeit[16] = ':';
  zeit += name[19] == 'p' ? '+' : '-';
  zeit += name.substr(20, 2);
  zeit += ':';
  zeit += name.substr(23, 2);
  return zeit;
}

std::string stamm_von(std::string_view name) {
  std::string_view rest = name;
  if (rest.size() >= 4) {
    const std::string_view ende = rest.substr(rest.size() - 4);
    bool wav = ende[0] == '.';
    for (std::size_t i = 1; i < 4 && wav; ++i) wav = (ende[i] | 0x20) == ".wav"[i];
    if (wav) rest.remove_suffix(4);
  }
  const auto strich = rest.rfind('-');
  if (strich == std::string_view::npos) return std::string(rest);
  const std::string_view vorn = rest.substr(0, strich);
  const std::string_view hinten = rest.substr(strich + 1);
  bool nur_ziffern = !hinten.empty();
  for (char c : hinten) nur_ziffern = nur_ziffern && ziffer(c);
  return std::string(!vorn.empty() && nur_ziffern ? vorn : rest);
}

std::string mit_suffix(std::string_view name, std::string_view suffix) {
  return std::string(name) + "." + std::string(suffix);
}

std::string freier_name(const fs::path& ordner, std::string_view iso) {
  for (long long nummer = 1;; nummer += 10) {
    const std::string name = sicherungsname(iso, nummer);
    if (!vorhanden(ordner / name) && !vorhanden(ordner / mit_suffix(name, IN_ARBEIT)) &&
        !vorhanden(ordner / mit_suffix(name, LAUFEND))) {
      return name;
    }
  }
}

std::vector<fs::path> sichern(const fs::path& ordner, const std::vector<Spur>& spuren,
                              const std::optional<std::string>& iso) {
  ordner_anlegen(ordner);
  const std::string zeit = iso && !iso->empty() ? *iso : ablage::jetzt_iso();
  std::string letzter_fehler = "keine Spur";
  std::error_code letzter_code = std::make_error_code(std::errc::io_error);
  std::vector<fs::path> geschrieben;
  for (std::size_t i = 0; i < spuren.size(); ++i) {
    auto nummer = static_cast<long long>(i) + 1;
    // The running file is not counted: its recording is the one saved here,
    // and the caller discards it right after.
    while (vorhanden(ordner / sicherungsname(zeit, nummer)) ||
           vorhanden(ordner / mit_suffix(sicherungsname(zeit, nummer), IN_ARBEIT))) {
      nummer += 10;
    }
    const fs::path ziel = ordner / sicherungsname(zeit, nummer);
    try {
      wav::schreibe_wav(ziel, spuren[i].audio, wav::ABTASTRATE);
      geschrieben.push_back(ziel);
    } catch (const std::system_error& e) {
      letzter_code = e.code();
      letzter_fehler = e.what();
    } catch (const wav::WertFehler& e) {
      letzter_code = std::make_error_code(std::errc::invalid_argument);
      letzter_fehler = e.what();
    }
  }
  if (geschrieben.empty()) {
    throw core::OsFehler(letzter_code, "Aufnahme nicht gesichert: " + letzter_fehler, "nicht_gesichert");
  }
  return geschrieben;
}

fs::path text_sichern(const fs::path& ordner, std::string_view text) {
  ordner_anlegen(ordner);
  std::string stempel = ablage::jetzt_iso();
  for (char& c : stempel) {
    if (c == ':') c = '-';
    else if (c == '+') c = 'p';
  }
  for (long long n = 1;; ++n) {
    const fs::path ziel =
        ordner / ("nicht-gespeichert-" + stempel + (n == 1 ? "" : "-" + std::to_string(n)) + ".txt");
    const auto ec = neu_schreiben(ziel, text);
    if (ec == std::errc::file_exists) continue;
    if (ec) throw core::OsFehler(ec, file_ops::reason(ec), "nachholen");
    return ziel;
  }
}

int aufraeumen(const fs::path& ordner, double alter_s) {
  std::error_code ec;
  fs::directory_iterator it(ordner, ec);
  if (ec) return 0;
  const auto jetzt = fs::file_time_type::clock::now();
  int geloescht = 0;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::error_code fehler;
    if (!it->is_regular_file(fehler) || fehler) continue;
    const auto zeit = it->last_write_time(fehler);
    if (fehler) continue;
    const double alter = std::chrono::duration<double>(jetzt - zeit).count();
    if (alter > alter_s && !file_ops::remove(it->path())) ++geloescht;
  }
  return geloescht;
}

}  // namespace quorvel::sprachnotizen::nachholen
