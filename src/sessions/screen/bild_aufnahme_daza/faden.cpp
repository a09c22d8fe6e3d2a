#include "sessions/screen/bild_aufnahme_daza/faden.h"

#include <dlfcn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>

#include "audio/winaudio/com.h"
#include "platform/media/media.h"
#include "sessions/screen/bild_aufnahme_daza/fehler.h"

namespace quorvel::bild_aufnahme_daza {

namespace {

std::mutex& dienste_sperre() {
  static std::mutex sperre;
  return sperre;
}

std::shared_ptr<Systemdienste>& dienste_platz() {
  static std::shared_ptr<Systemdienste> dienste = std::make_shared<Systemdienste>();
  return dienste;
}

std::shared_ptr<Systemdienste> dienste() {
  std::lock_guard lock(dienste_sperre());
  return dienste_platz();
}

struct Bibliotheken {
  std::mutex sperre;
  std::map<std::string, void*> geladen;
};

Bibliotheken& bib() {
  static Bibliotheken b;
  return b;
}

using MFStartup_t = HR(unsigned long, unsigned long);
using MFShutdown_t = HR();

}  // namespace

HR Systemdienste::co_init() { return ton_daza::co_init(); }
void Systemdienste::co_uninit() { ton_daza::co_uninit(); }

void* Systemdienste::lade(const std::string& name, std::string& fehler) {
  // The media framework's libraries are our own media layer; any other name
  // is looked up as a shared library so a system that offers one can serve it.
  if (void* medien = platform::media::library(name)) return medien;
  const std::string datei = "lib" + name + ".so";
  void* h = dlopen(datei.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h) {
    const char* text = dlerror();
    fehler = text ? text : "unbekannt";
  }
  return h;
}

void* Systemdienste::eintrag(void* bibliothek, const char* funktion) {
  for (const char* name : {"mfplat", "mfreadwrite", "mf"}) {
    if (bibliothek == platform::media::library(name)) return platform::media::entry(bibliothek, funktion);
  }
  return dlsym(bibliothek, funktion);
}

void Systemdienste::senke_prioritaet() {
  const auto faden = static_cast<id_t>(syscall(SYS_gettid));
  errno = 0;
  const int jetzt = getpriority(PRIO_PROCESS, faden);
  if (errno == 0) setpriority(PRIO_PROCESS, faden, jetzt + 1);
}

void setze_systemdienste(std::shared_ptr<Systemdienste> neu) {
  {
    std::lock_guard lock(dienste_sperre());
    dienste_platz() = neu ? std::move(neu) : std::make_shared<Systemdienste>();
  }
  // Libraries of the previous services mean nothing to the new ones.
  std::lock_guard lock(bib().sperre);
  bib().geladen.clear();
}

void* _lade(const std::string& name) {
  auto& b = bib();
  {
    std::lock_guard lock(b.sperre);
    if (const auto it = b.geladen.find(name); it != b.geladen.end()) return it->second;
  }
  // Loaded outside the lock: the loader counts a double load, and a slow
  // load keeps no other thread waiting.
  std::string fehler;
  void* h = dienste()->lade(name, fehler);
  if (!h) {
    try {
      throw std::runtime_error(fehler);
    } catch (...) {
      std::throw_with_nested(BildFehler(name + " fehlt (" + fehler + ")", MOD_NOT_FOUND));
    }
  }
  std::lock_guard lock(b.sperre);
  return b.geladen.emplace(name, h).first->second;
}

void* _einsprung(void* bibliothek_h, const std::string& bibliothek, const char* funktion) {
  void* p = dienste()->eintrag(bibliothek_h, funktion);
  if (!p) throw EinsprungFehlt(bibliothek + " hat keinen Einsprung " + funktion);
  return p;
}

Marke beginne() {
  auto d = dienste();
  const HR com = d->co_init();
  const bool com_gezaehlt = ton_daza::verpflichtet_zu_uninit(com);
  // Undoes the COM start when the media framework does not come up, so a
  // failed set-up leaves the thread as it found it.
  struct Rueckbau {
    Systemdienste& d;
    bool aktiv;
    ~Rueckbau() {
      if (aktiv) d.co_uninit();
    }
  } rueckbau{*d, com_gezaehlt};
  _pruefe("MFStartup", _mf<MFStartup_t>("MFStartup")(MF_VERSION, 0));
  rueckbau.aktiv = false;
  d->senke_prioritaet();
  return Marke{com, true};
}

void beende(const Marke& marke) {
  auto d = dienste();
  if (marke.mf) {
    try {
      _mf<MFShutdown_t>("MFShutdown")();
    } catch (...) {
    }
  }
  if (ton_daza::verpflichtet_zu_uninit(marke.com)) d->co_uninit();
}

}  // namespace quorvel::bild_aufnahme_daza
