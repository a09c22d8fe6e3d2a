#include "watch/qt/sichtbarkeit.h"

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/backend.h"
#include "platform/gui_api.h"
#include "platform/window_api.h"

namespace quorvel::sichtbarkeit {
namespace {

std::mutex api_lock;
std::optional<Api> api_test;

Api api() {
  std::lock_guard lock(api_lock);
  return api_test ? *api_test : plattform_api();
}

std::mutex stand_lock;
std::map<std::uintptr_t, bool> letzter_stand;
std::set<std::uintptr_t> laeuft;

bool gespeichert(std::uintptr_t h) {
  auto it = letzter_stand.find(h);
  return it == letzter_stand.end() || it->second;
}

// A few threads that take queries off one queue. They belong to a pool that
// is never destroyed: a thread stuck on a frozen foreign window must not
// hold up the end of the process.
class Helfer {
 public:
  explicit Helfer(int anzahl) {
    for (int i = 0; i < std::max(1, anzahl); ++i) {
      faeden_.emplace_back([this](std::stop_token stop) { schleife(stop); });
      pthread_setname_np(faeden_.back().native_handle(), ("sichtbarkeit_" + std::to_string(i)).c_str());
    }
  }
  void submit(std::function<void()> arbeit) {
    {
      std::lock_guard lock(lock_);
      auftraege_.push_back(std::move(arbeit));
    }
    da_.notify_one();
  }

 private:
  void schleife(std::stop_token stop) {
    while (true) {
      std::function<void()> arbeit;
      {
        std::unique_lock lock(lock_);
        if (!da_.wait(lock, stop, [this] { return !auftraege_.empty(); })) return;
        arbeit = std::move(auftraege_.front());
        auftraege_.pop_front();
      }
      try {
        arbeit();
      } catch (...) {
      }
    }
  }

  std::mutex lock_;
  std::condition_variable_any da_;
  std::deque<std::function<void()>> auftraege_;
  std::vector<std::jthread> faeden_;
};

Helfer& helfer() {
  static auto* pool = new Helfer(HELFER_ANZAHL);
  return *pool;
}

struct Aufruf {
  std::mutex lock;
  std::condition_variable fertig_cv;
  bool fertig = false;
  std::optional<bool> kasten;
};

// A desktop without the facility raises, which the query takes as seen.
template <class T>
std::shared_ptr<T> da(std::shared_ptr<T> api) {
  if (!api) throw std::runtime_error("no desktop");
  return api;
}

}  // namespace

Api plattform_api() {
  Api a;
  a.is_window_visible = [](std::uintptr_t h) { return da(platform::window_api())->is_window_visible(h).value; };
  a.is_iconic = [](std::uintptr_t h) { return da(platform::window_api())->is_iconic(h).value; };
  a.get_window_rect = [](std::uintptr_t h) -> std::optional<Rechteck> {
    auto r = da(platform::gui_api())->get_window_rect(h);
    if (!r.ok()) return std::nullopt;
    return Rechteck{r.value.left, r.value.top, r.value.right, r.value.bottom};
  };
  a.open_input_desktop = [](std::uint32_t access) -> std::uintptr_t {
    return da(platform::window_api())->open_input_desktop(0, false, access).value;
  };
  a.close_desktop = [](std::uintptr_t d) { da(platform::window_api())->close_desktop(d); };
  a.window_from_point = [](Punkt) -> std::uintptr_t { throw std::runtime_error("no point query on this desktop"); };
  return a;
}

void api_setzen(std::optional<Api> neu) {
  std::lock_guard lock(api_lock);
  api_test = std::move(neu);
}

std::vector<Punkt> raster_punkte(const Rechteck& rect, const std::vector<double>& raster) {
  std::vector<Punkt> punkte;
  double w = static_cast<double>(rect.right) - rect.left;
  double h = static_cast<double>(rect.bottom) - rect.top;
  if (w <= 0 || h <= 0) return punkte;
  for (double fy : raster)
    for (double fx : raster)
      punkte.emplace_back(static_cast<std::int32_t>(rect.left + w * fx), static_cast<std::int32_t>(rect.top + h * fy));
  return punkte;
}

bool entscheiden(const Lage& lage) {
  if (lage.gesperrt || !lage.sichtbar || lage.minimiert || lage.verborgen) return false;
  if (!lage.rect) return true;
  for (const Punkt& p : raster_punkte(*lage.rect))
    if (lage.gehoert_uns(p)) return true;
  return false;
}

bool ist_verborgen(std::uintptr_t hwnd) noexcept {
  try {
    if (hwnd == 0) return false;
    Api a = api();
    if (!a.dwm_cloaked) return false;
    auto [hr, wert] = a.dwm_cloaked(hwnd);
    return hr == 0 && wert != 0;
  } catch (...) {
    return false;
  }
}

bool sitzung_gesperrt() noexcept {
  try {
    Api a = api();
    std::uintptr_t desk = a.open_input_desktop(DESKTOP_SWITCHDESKTOP);
    if (desk == 0) return true;
    a.close_desktop(desk);
    return false;
  } catch (...) {
    return false;
  }
}

bool im_bild_roh(std::uintptr_t hwnd) noexcept {
  if (hwnd == 0) return true;
  try {
    Api a = api();
    if (!a.is_window_visible(hwnd)) return false;
    std::optional<Rechteck> rect = a.get_window_rect(hwnd);
    bool minimiert = a.is_iconic(hwnd);
    bool verborgen = ist_verborgen(hwnd);
    bool gesperrt = sitzung_gesperrt();
    return entscheiden({.sichtbar = true,
                        .minimiert = minimiert,
                        .verborgen = verborgen,
                        .gesperrt = gesperrt,
                        .rect = rect,
                        .gehoert_uns = [&](Punkt p) {
                          std::uintptr_t oben = a.window_from_point(p);
                          if (oben == 0) return false;
                          std::uintptr_t besitzer = a.get_ancestor ? a.get_ancestor(oben, GA_ROOTOWNER) : 0;
                          return (besitzer ? besitzer : oben) == hwnd;
                        }});
  } catch (...) {
    return true;
  }
}

bool im_bild(std::uintptr_t hwnd, double frist) noexcept {
  if (hwnd == 0) return true;
  try {
    {
      std::lock_guard lock(stand_lock);
      if (laeuft.count(hwnd)) return gespeichert(hwnd);
      laeuft.insert(hwnd);
    }
    auto aufruf = std::make_shared<Aufruf>();
    try {
      helfer().submit([aufruf, hwnd] {
        bool antwort = im_bild_roh(hwnd);
        {
          std::lock_guard lock(aufruf->lock);
          aufruf->kasten = antwort;
        }
        {
          std::lock_guard lock(stand_lock);
          letzter_stand[hwnd] = antwort;
          laeuft.erase(hwnd);
        }
        {
          std::lock_guard lock(aufruf->lock);
          aufruf->fertig = true;
        }
        aufruf->fertig_cv.notify_all();
      });
    } catch (...) {
      std::lock_guard lock(stand_lock);
      laeuft.erase(hwnd);
      return gespeichert(hwnd);
    }
    {
      std::unique_lock lock(aufruf->lock);
      aufruf->fertig_cv.wait_for(lock, std::chrono::duration<double>(std::max(0.0, frist)),
                                 [&] { return aufruf->fertig; });
      if (aufruf->kasten) return *aufruf->kasten;
    }
    std::lock_guard lock(stand_lock);
    return gespeichert(hwnd);
  } catch (...) {
    return true;
  }
}

}  // namespace quorvel::sichtbarkeit
