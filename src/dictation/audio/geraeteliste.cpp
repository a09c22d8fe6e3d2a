#include "dictation/audio/geraeteliste.h"

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "core/logging.h"
#include "dictation/audio/ereignis.h"
#include "dictation/audio/geraete_suche.h"

namespace quorvel::audio {
namespace {

struct GerStand {
  std::optional<std::vector<Eingabegeraet>> liste;
  double zeit = 0.0;
  bool laeuft = false;
  long lauf = 0;
};

struct Leser {
  std::jthread faden;
  std::shared_ptr<std::atomic<bool>> fertig;
};

// Process-wide; the reader threads are owned here and joined when the
// process ends, so none outlives the state it writes.
struct Zustand {
  std::mutex _ger_lock;
  GerStand _ger_stand;
  std::vector<std::pair<const void*, GeraeteHoerer>> _ger_hoerer;
  Ereignis _ger_fertig;
  // Told whenever a read ends or the state is reset.
  std::condition_variable _ger_ende;
  std::function<std::vector<Eingabegeraet>()> leser;
  std::function<double()> uhr;
  std::mutex leser_lock;
  std::vector<Leser> fadenliste;
};

Zustand& z() {
  static Zustand s;
  return s;
}

double jetzt() {
  std::function<double()> uhr;
  {
    std::lock_guard l(z()._ger_lock);
    uhr = z().uhr;
  }
  if (uhr) return uhr();
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void arbeit(long lauf) {
  Zustand& s = z();
  std::optional<std::vector<Eingabegeraet>> neu;
  try {
    std::function<std::vector<Eingabegeraet>()> leser;
    {
      std::lock_guard l(s._ger_lock);
      leser = s.leser;
    }
    neu = leser ? leser() : list_input_devices_aufgefrischt();
  } catch (const std::exception& e) {
    logging::get("audio").log(logging::Level::Error, "Geraeteliste lesen fehlgeschlagen", e.what());
  } catch (...) {
    logging::get("audio").log(logging::Level::Error, "Geraeteliste lesen fehlgeschlagen");
  }
  const double zeit = neu ? jetzt() : 0.0;
  std::vector<GeraeteHoerer> rufen;
  {
    std::lock_guard l(s._ger_lock);
    GerStand& st = s._ger_stand;
    if (lauf == st.lauf) {
      st.laeuft = false;
      if (neu) {
        const bool anders = !st.liste || *st.liste != *neu;
        st.liste = std::move(neu);
        st.zeit = zeit;
        if (anders) {
          for (const auto& [id, fn] : s._ger_hoerer) rufen.push_back(fn);
        }
      } else if (!st.liste) {
        st.liste.emplace();
        st.zeit = 0.0;
      }
    }
    s._ger_fertig.setzen();
    s._ger_ende.notify_all();
  }
  for (const auto& fn : rufen) {
    try {
      fn();
    } catch (const std::exception& e) {
      logging::get("audio").log(logging::Level::Error, "Geraeteliste: Hoerer wirft", e.what());
    } catch (...) {
      logging::get("audio").log(logging::Level::Error, "Geraeteliste: Hoerer wirft");
    }
  }
}

bool faden_starten(long lauf) {
  Zustand& s = z();
  std::lock_guard l(s.leser_lock);
  std::erase_if(s.fadenliste, [](const Leser& r) { return r.fertig->load(); });
  try {
    auto fertig = std::make_shared<std::atomic<bool>>(false);
    std::jthread faden([lauf, fertig] {
      arbeit(lauf);
      fertig->store(true);
    });
    pthread_setname_np(faden.native_handle(), "geraeteliste");
    s.fadenliste.push_back({std::move(faden), fertig});
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

bool geraete_auffrischen(bool erzwingen) {
  Zustand& s = z();
  const double t = jetzt();
  long lauf = 0;
  {
    std::lock_guard l(s._ger_lock);
    GerStand& st = s._ger_stand;
    if (st.laeuft) return false;
    if (!erzwingen && st.liste && t - st.zeit < GERAETE_MAX_ALTER_S) return false;
    st.laeuft = true;
    lauf = st.lauf;
  }
  if (faden_starten(lauf)) return true;
  std::lock_guard l(s._ger_lock);
  s._ger_stand.laeuft = false;
  return false;
}

bool geraete_bereit() {
  std::lock_guard l(z()._ger_lock);
  return z()._ger_stand.liste.has_value();
}

std::vector<Eingabegeraet> geraete_zwischenspeicher() {
  Zustand& s = z();
  std::optional<std::vector<Eingabegeraet>> liste;
  {
    std::lock_guard l(s._ger_lock);
    liste = s._ger_stand.liste;
  }
  geraete_auffrischen(false);
  if (!liste) {
    s._ger_fertig.warten(GERAETE_ERSTE_WARTE_S);
    std::lock_guard l(s._ger_lock);
    liste = s._ger_stand.liste;
  }
  return _ger_kopie(liste);
}

std::vector<Eingabegeraet> geraete_jetzt() {
  Zustand& s = z();
  std::function<std::vector<Eingabegeraet>()> leser;
  {
    std::unique_lock l(s._ger_lock);
    s._ger_ende.wait(l, [&s] { return !s._ger_stand.laeuft; });
    leser = s.leser;
  }
  // The clock is read outside the lock, as the reader reads it.
  const double t = jetzt();
  {
    std::lock_guard l(s._ger_lock);
    const GerStand& st = s._ger_stand;
    // A failed read leaves no time: it says nothing about the devices.
    if (st.liste && st.zeit > 0.0 && t - st.zeit < GERAETE_MAX_ALTER_S) return _ger_kopie(st.liste);
  }
  return leser ? leser() : list_input_devices();
}

void geraete_hoerer_an(const void* id, GeraeteHoerer fn) {
  std::lock_guard l(z()._ger_lock);
  for (const auto& [vorhanden, _] : z()._ger_hoerer) {
    if (vorhanden == id) return;
  }
  z()._ger_hoerer.emplace_back(id, std::move(fn));
}

void geraete_hoerer_ab(const void* id) {
  std::lock_guard l(z()._ger_lock);
  std::erase_if(z()._ger_hoerer, [id](const auto& h) { return h.first == id; });
}

void geraete_zwischenspeicher_leeren() {
  std::lock_guard l(z()._ger_lock);
  GerStand& st = z()._ger_stand;
  st.liste.reset();
  st.zeit = 0.0;
  st.laeuft = false;
  st.lauf += 1;
  z()._ger_fertig.loeschen();
  z()._ger_ende.notify_all();
}

void setze_geraete_leser(std::function<std::vector<Eingabegeraet>()> leser) {
  std::lock_guard l(z()._ger_lock);
  z().leser = std::move(leser);
}

void setze_geraete_uhr(std::function<double()> uhr) {
  std::lock_guard l(z()._ger_lock);
  z().uhr = std::move(uhr);
}

void geraete_leser_abwarten() {
  std::vector<Leser> laufend;
  {
    std::lock_guard l(z().leser_lock);
    laufend.swap(z().fadenliste);
  }
  laufend.clear();  // joins
}

}  // namespace quorvel::audio
