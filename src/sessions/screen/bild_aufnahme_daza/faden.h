#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

// A capture thread's set-up and the system libraries the capture core loads
// by name on first use, so that a system without the media libraries still
// starts and lists its monitors; only the operations that need them fail.
namespace quorvel::bild_aufnahme_daza {

using HR = std::int32_t;

// What set-up answered: the COM start's result and whether the media
// framework was started. Each mark gets exactly one beende().
struct Marke {
  HR com = 0;
  bool mf = false;
  bool operator==(const Marke&) const = default;
};

// The system side of a capture thread; tests put a scripted one in place.
class Systemdienste {
 public:
  virtual ~Systemdienste() = default;
  virtual HR co_init();
  virtual void co_uninit();
  // The library, or null with the loader's own wording in `fehler`.
  virtual void* lade(const std::string& name, std::string& fehler);
  virtual void* eintrag(void* bibliothek, const char* funktion);
  virtual void senke_prioritaet();
};

// Null restores the machine's own.
void setze_systemdienste(std::shared_ptr<Systemdienste> dienste);

// A library that lacks an entry point: no capture error, so handlers that
// take only BildFehler let it pass.
class EinsprungFehlt : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Loaded once per name and kept for the life of the process; a failed load
// raises BildFehler 0x8007007E whatever the loader's own cause, and caches
// nothing, so the next use tries again.
void* _lade(const std::string& name);

// The entry point `funktion` of `bibliothek`, typed by the caller.
// Raises EinsprungFehlt when the library has no such entry point.
void* _einsprung(void* bib, const std::string& bibliothek, const char* funktion);

template <class F>
F* _mfdll(const std::string& bibliothek, const char* funktion) {
  return reinterpret_cast<F*>(_einsprung(_lade(bibliothek), bibliothek, funktion));
}

template <class F>
F* _mf(const char* funktion) {
  return _mfdll<F>("mfplat", funktion);
}
template <class F>
F* _mfrw(const char* funktion) {
  return _mfdll<F>("mfreadwrite", funktion);
}

inline constexpr unsigned long MF_VERSION = 0x00020070;
inline constexpr HR RPC_E_CHANGED_MODE = static_cast<HR>(0x80010106u);

// COM in the multithreaded apartment, the media framework started and the
// thread one priority step down, so sound goes before picture. When the
// media framework cannot start, the COM start is undone before the error
// leaves.
Marke beginne();
// Never raises.
void beende(const Marke& marke);

}  // namespace quorvel::bild_aufnahme_daza
