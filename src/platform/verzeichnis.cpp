#include "platform/verzeichnis.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>

namespace quorvel::platform::verzeichnis {
namespace {

struct Sim {
  std::mutex m;
  std::condition_variable cv;
  std::map<std::string, SimOrdner> ordner;
  bool losgelassen = false;
};

Sim& sim() {
  // Never destroyed: a hanging reader may still wait in it at exit.
  static auto* s = new Sim();
  return *s;
}

unsigned windows_code(int e) {
  switch (e) {
    case EACCES:
    case EPERM: return ERROR_ACCESS_DENIED;
    case ENOENT: return ERROR_PATH_NOT_FOUND;
    case ENOTDIR: return ERROR_DIRECTORY;
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ENETUNREACH:
    case ENETDOWN: return ERROR_BAD_NETPATH;
    case ESTALE:
    case ECONNRESET:
    case ETIMEDOUT: return ERROR_NETNAME_DELETED;
    default: return 31;  // ERROR_GEN_FAILURE
  }
}

Auflistung fehler(int e) {
  Auflistung a;
  a.fehler = windows_code(e);
  a.fehler_text = std::strerror(e);
  return a;
}

}  // namespace

Auflistung lesen(const std::string& ordner, std::size_t hoechstens) {
  {
    std::unique_lock l(sim().m);
    const auto it = sim().ordner.find(ordner);
    if (it != sim().ordner.end()) {
      SimOrdner s = it->second;
      if (s.haengt) sim().cv.wait(l, [] { return sim().losgelassen; });
      Auflistung a;
      a.fehler = s.fehler;
      if (s.fehler != 0) {
        a.fehler_text = "simuliert " + std::to_string(s.fehler);
        return a;
      }
      a.begrenzt = s.eintraege.size() > hoechstens;
      if (a.begrenzt) s.eintraege.resize(hoechstens);
      a.eintraege = std::move(s.eintraege);
      return a;
    }
  }
  DIR* d = ::opendir(ordner.c_str());
  if (d == nullptr) return fehler(errno);
  Auflistung a;
  const int fd = ::dirfd(d);
  errno = 0;
  while (dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    if (a.eintraege.size() == hoechstens) {
      a.begrenzt = true;
      break;
    }
    Eintrag eintrag;
    eintrag.name = name;
    struct stat st {};
    // A link counts as what it points at; a dangling one has no data.
    if (::fstatat(fd, e->d_name, &st, 0) != 0) {
      eintrag.daten = false;
    } else {
      if (S_ISDIR(st.st_mode)) eintrag.attribute |= FILE_ATTRIBUTE_DIRECTORY;
      eintrag.groesse = S_ISDIR(st.st_mode) ? 0 : static_cast<std::uint64_t>(st.st_size);
      eintrag.geaendert = static_cast<double>(st.st_mtim.tv_sec) + st.st_mtim.tv_nsec / 1e9;
    }
    if (name.front() == '.') eintrag.attribute |= FILE_ATTRIBUTE_HIDDEN;
    a.eintraege.push_back(std::move(eintrag));
    errno = 0;
  }
  const int lesefehler = errno;
  ::closedir(d);
  if (lesefehler != 0) return fehler(lesefehler);
  return a;
}

void simulieren(std::map<std::string, SimOrdner> ordner) {
  std::lock_guard l(sim().m);
  sim().ordner = std::move(ordner);
  sim().losgelassen = false;
}

void sim_loslassen() {
  std::lock_guard l(sim().m);
  sim().losgelassen = true;
  sim().cv.notify_all();
}

}  // namespace quorvel::platform::verzeichnis
