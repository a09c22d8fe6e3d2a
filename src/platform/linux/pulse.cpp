#include "platform/linux/pulse.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/ext-stream-restore.h>
#include <pulse/introspect.h>
#include <pulse/subscribe.h>
#include <pulse/thread-mainloop.h>
#include <pulse/volume.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace quorvel::platform::pulse {

struct Verbindung::Warten {
  Verbindung* v = nullptr;
  bool fertig = false;
  bool ok = false;
  bool weg = false;

  // Called on the main loop's thread once the answer is complete.
  void ende(bool erfolg) {
    std::lock_guard l(v->mutex_);
    ok = erfolg;
    fertig = true;
    v->cv_.notify_all();
  }
};

namespace {

std::string text(const char* s) { return s == nullptr ? std::string() : std::string(s); }

double anteil(const pa_cvolume& vol) {
  return static_cast<double>(pa_cvolume_avg(&vol)) / static_cast<double>(PA_VOLUME_NORM);
}

std::uint32_t als_pid(const char* s) {
  if (s == nullptr || *s == '\0') return 0;
  char* ende = nullptr;
  const unsigned long wert = std::strtoul(s, &ende, 10);
  return (*ende == '\0' && wert <= UINT32_MAX) ? static_cast<std::uint32_t>(wert) : 0;
}

template <class Info>
Geraet geraet_aus(const Info& i, bool hardware, bool monitor) {
  Geraet g;
  g.index = i.index;
  g.name = text(i.name);
  g.beschreibung = text(i.description);
  g.bus = text(pa_proplist_gets(i.proplist, "device.bus"));
  g.bauform = text(pa_proplist_gets(i.proplist, "device.form_factor"));
  g.hardware = hardware;
  g.ist_monitor = monitor;
  g.kanaele = i.volume.channels;
  g.pegel = anteil(i.volume);
  g.stumm = i.mute != 0;
  g.rate = i.sample_spec.rate;
  return g;
}

Strom strom_aus(const pa_sink_input_info& i) {
  Strom s;
  s.index = i.index;
  s.senke = i.sink;
  s.pid = als_pid(pa_proplist_gets(i.proplist, "application.process.id"));
  s.gekorkt = i.corked != 0;
  s.kanaele = i.volume.channels;
  s.pegel = anteil(i.volume);
  s.stumm = i.mute != 0;
  s.merk_id = text(pa_proplist_gets(i.proplist, "module-stream-restore.id"));
  return s;
}

}  // namespace

std::uint32_t einheiten(double pegel) {
  if (!(pegel > 0.0)) return PA_VOLUME_MUTED;
  const double roh = std::nearbyint(pegel * static_cast<double>(PA_VOLUME_NORM));
  return roh >= static_cast<double>(PA_VOLUME_MAX) ? PA_VOLUME_MAX : static_cast<std::uint32_t>(roh);
}

void zustand_cb(pa_context* c, void* ud) {
  auto* v = static_cast<Verbindung*>(ud);
  const pa_context_state_t z = pa_context_get_state(c);
  std::lock_guard l(v->mutex_);
  if (z == PA_CONTEXT_READY) v->bereit_ = true;
  if (z == PA_CONTEXT_FAILED || z == PA_CONTEXT_TERMINATED) v->tot_ = true;
  v->cv_.notify_all();
}

void Verbindung::merke_lage(const ServerLage& lage) {
  std::lock_guard l(mutex_);
  if (gemeldet_ && *gemeldet_ != lage.standard_senke) ++wechsel_;
  gemeldet_ = lage.standard_senke;
  cv_.notify_all();
}

// A change of the server's defaults: its new state is asked for at once,
// answered in order on the loop's thread, so the last answer is the newest.
void abo_cb(pa_context* c, pa_subscription_event_type_t ereignis, std::uint32_t, void* ud) {
  if ((ereignis & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) != PA_SUBSCRIPTION_EVENT_SERVER) return;
  auto* v = static_cast<Verbindung*>(ud);
  auto antwort = [](pa_context*, const pa_server_info* i, void* ud) {
    if (i != nullptr) static_cast<Verbindung*>(ud)->merke_lage({text(i->default_sink_name), text(i->default_source_name)});
  };
  if (pa_operation* op = pa_context_get_server_info(c, antwort, v)) pa_operation_unref(op);
}

Verbindung::Verbindung() = default;

std::shared_ptr<Verbindung> Verbindung::oeffnen(std::string* fehler) {
  std::shared_ptr<Verbindung> v(new Verbindung());
  v->schleife_ = pa_threaded_mainloop_new();
  if (v->schleife_ == nullptr) {
    if (fehler) *fehler = "main loop";
    return nullptr;
  }
  v->kontext_ = pa_context_new(pa_threaded_mainloop_get_api(v->schleife_), "Quorvel");
  if (v->kontext_ == nullptr) {
    if (fehler) *fehler = "context";
    return nullptr;
  }
  pa_context_set_state_callback(v->kontext_, &zustand_cb, v.get());
  if (pa_context_connect(v->kontext_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    if (fehler) *fehler = pa_strerror(pa_context_errno(v->kontext_));
    return nullptr;
  }
  if (pa_threaded_mainloop_start(v->schleife_) < 0) {
    if (fehler) *fehler = "main loop start";
    return nullptr;
  }
  std::unique_lock l(v->mutex_);
  const bool antwort = v->cv_.wait_for(l, FRIST, [&] { return v->bereit_ || v->tot_; });
  if (!antwort || v->tot_) {
    l.unlock();
    if (fehler) {
      pa_threaded_mainloop_lock(v->schleife_);
      *fehler = antwort ? pa_strerror(pa_context_errno(v->kontext_)) : "no answer in time";
      pa_threaded_mainloop_unlock(v->schleife_);
    }
    return nullptr;
  }
  l.unlock();
  // Pending answers are cancelled with the context, before the object goes.
  pa_threaded_mainloop_lock(v->schleife_);
  pa_context_set_subscribe_callback(v->kontext_, &abo_cb, v.get());
  if (pa_operation* op = pa_context_subscribe(v->kontext_, PA_SUBSCRIPTION_MASK_SERVER, nullptr, nullptr)) {
    pa_operation_unref(op);
  }
  pa_threaded_mainloop_unlock(v->schleife_);
  // The first state after the subscription, so no change falls between.
  v->lage();
  return v;
}

Verbindung::~Verbindung() {
  if (schleife_ != nullptr && kontext_ != nullptr) {
    pa_threaded_mainloop_lock(schleife_);
    pa_context_set_state_callback(kontext_, nullptr, nullptr);
    pa_context_set_subscribe_callback(kontext_, nullptr, nullptr);
    pa_context_disconnect(kontext_);
    pa_threaded_mainloop_unlock(schleife_);
  }
  if (schleife_ != nullptr) pa_threaded_mainloop_stop(schleife_);
  if (kontext_ != nullptr) pa_context_unref(kontext_);
  if (schleife_ != nullptr) pa_threaded_mainloop_free(schleife_);
}

bool Verbindung::lebt() const {
  std::lock_guard l(mutex_);
  return bereit_ && !tot_;
}

template <class Start>
bool Verbindung::rufe(Warten& w, Start start) {
  w.v = this;
  pa_threaded_mainloop_lock(schleife_);
  pa_operation* op = nullptr;
  if (pa_context_get_state(kontext_) == PA_CONTEXT_READY) op = start(kontext_);
  pa_threaded_mainloop_unlock(schleife_);
  if (op == nullptr) return false;
  std::unique_lock l(mutex_);
  cv_.wait_for(l, FRIST, [&] { return w.fertig || tot_; });
  const bool fertig = w.fertig;
  l.unlock();
  // Cancelled under the loop's lock, the callback cannot run any more, so
  // the answer block on our stack is never touched after we return.
  pa_threaded_mainloop_lock(schleife_);
  if (!fertig) pa_operation_cancel(op);
  pa_operation_unref(op);
  pa_threaded_mainloop_unlock(schleife_);
  std::lock_guard g(mutex_);
  return w.fertig && w.ok;
}

namespace {

struct ErfolgWarten : Verbindung::Warten {};

void erfolg_cb(pa_context*, int erfolg, void* ud) { static_cast<ErfolgWarten*>(ud)->ende(erfolg != 0); }

}  // namespace

std::optional<ServerLage> Verbindung::lage() {
  struct W : Warten {
    ServerLage lage;
  } w;
  const bool ok = rufe(w, [&](pa_context* c) {
    return pa_context_get_server_info(
        c,
        [](pa_context*, const pa_server_info* i, void* ud) {
          auto* w = static_cast<W*>(ud);
          if (i != nullptr) {
            w->lage = {text(i->default_sink_name), text(i->default_source_name)};
            w->v->merke_lage(w->lage);
          }
          w->ende(i != nullptr);
        },
        &w);
  });
  if (!ok) return std::nullopt;
  return w.lage;
}

std::optional<std::string> Verbindung::gemeldete_senke() const {
  std::lock_guard l(mutex_);
  return gemeldet_;
}

std::uint64_t Verbindung::senken_wechsel() const {
  std::lock_guard l(mutex_);
  return wechsel_;
}

std::optional<std::vector<Geraet>> Verbindung::senken() {
  struct W : Warten {
    std::vector<Geraet> liste;
  } w;
  const bool ok = rufe(w, [&](pa_context* c) {
    return pa_context_get_sink_info_list(
        c,
        [](pa_context*, const pa_sink_info* i, int eol, void* ud) {
          auto* w = static_cast<W*>(ud);
          if (eol != 0) return w->ende(eol > 0);
          w->liste.push_back(geraet_aus(*i, (i->flags & PA_SINK_HARDWARE) != 0, false));
          w->liste.back().monitor = text(i->monitor_source_name);
        },
        &w);
  });
  if (!ok) return std::nullopt;
  return w.liste;
}

std::optional<std::vector<Geraet>> Verbindung::quellen() {
  struct W : Warten {
    std::vector<Geraet> liste;
  } w;
  const bool ok = rufe(w, [&](pa_context* c) {
    return pa_context_get_source_info_list(
        c,
        [](pa_context*, const pa_source_info* i, int eol, void* ud) {
          auto* w = static_cast<W*>(ud);
          if (eol != 0) return w->ende(eol > 0);
          w->liste.push_back(geraet_aus(*i, (i->flags & PA_SOURCE_HARDWARE) != 0,
                                        i->monitor_of_sink != PA_INVALID_INDEX));
        },
        &w);
  });
  if (!ok) return std::nullopt;
  return w.liste;
}

std::optional<std::vector<Strom>> Verbindung::stroeme() {
  struct W : Warten {
    std::vector<Strom> liste;
  } w;
  const bool ok = rufe(w, [&](pa_context* c) {
    return pa_context_get_sink_input_info_list(
        c,
        [](pa_context*, const pa_sink_input_info* i, int eol, void* ud) {
          auto* w = static_cast<W*>(ud);
          if (eol != 0) return w->ende(eol > 0);
          w->liste.push_back(strom_aus(*i));
        },
        &w);
  });
  if (!ok) return std::nullopt;
  return w.liste;
}

std::optional<Strom> Verbindung::strom(std::uint32_t index, bool* weg) {
  struct W : Warten {
    std::optional<Strom> s;
  } w;
  const bool ok = rufe(w, [&](pa_context* c) {
    return pa_context_get_sink_input_info(
        c, index,
        [](pa_context*, const pa_sink_input_info* i, int eol, void* ud) {
          auto* w = static_cast<W*>(ud);
          if (eol == 0) {
            w->s = strom_aus(*i);
            return;
          }
          // An index the server no longer knows ends the list with an error.
          w->weg = eol < 0;
          w->ende(eol > 0);
        },
        &w);
  });
  if (weg != nullptr) *weg = !ok && w.weg;
  if (!ok || !w.s) return std::nullopt;
  return w.s;
}

std::optional<Verbindung::Eintrag> Verbindung::gedaechtnis(const std::string& merk_id) {
  struct W : Warten {
    std::string name;
    std::optional<Eintrag> eintrag;
  } w;
  w.name = merk_id;
  const bool gelesen = rufe(w, [&](pa_context* c) {
    return pa_ext_stream_restore_read(
        c,
        [](pa_context*, const pa_ext_stream_restore_info* i, int eol, void* ud) {
          auto* w = static_cast<W*>(ud);
          if (eol != 0) return w->ende(eol > 0);
          if (i->name == nullptr || w->name != i->name) return;
          Eintrag e;
          e.name = i->name;
          e.geraet = text(i->device);
          e.karte = i->channel_map;
          e.vol = i->volume;
          e.stumm = i->mute != 0;
          w->eintrag = std::move(e);
        },
        &w);
  });
  if (!gelesen) return std::nullopt;
  if (!w.eintrag) return Eintrag{};
  return w.eintrag;
}

void Verbindung::gedaechtnis_zurueck(const Eintrag& vorher) {
  // The server stores the changed value right after its answer to the
  // change; a request sent after that answer is handled after the store.
  ErfolgWarten s;
  if (!vorher.vorhanden()) return;
  if (vorher.name.empty()) return;
  pa_ext_stream_restore_info neu{};
  neu.name = vorher.name.c_str();
  neu.device = vorher.geraet.empty() ? nullptr : vorher.geraet.c_str();
  neu.channel_map = vorher.karte;
  neu.volume = vorher.vol;
  neu.mute = vorher.stumm ? 1 : 0;
  rufe(s, [&](pa_context* c) { return pa_ext_stream_restore_write(c, PA_UPDATE_REPLACE, &neu, 1, 0, &erfolg_cb, &s); });
}

void Verbindung::gedaechtnis_loeschen(const std::string& merk_id) {
  ErfolgWarten s;
  const char* namen[] = {merk_id.c_str(), nullptr};
  rufe(s, [&](pa_context* c) { return pa_ext_stream_restore_delete(c, namen, &erfolg_cb, &s); });
}

template <class Setzen>
bool Verbindung::setze_strom(std::uint32_t index, bool* weg, Setzen setzen) {
  bool fehlt = false;
  const auto vorher = strom(index, &fehlt);
  if (weg != nullptr) *weg = fehlt;
  if (!vorher) return false;
  // What the server remembers for this program before the change: a program
  // that ends while lowered starts at its own volume next time, in this
  // process or after the guardian's restore.
  std::optional<Eintrag> gemerkt;
  if (!vorher->merk_id.empty()) gemerkt = gedaechtnis(vorher->merk_id);
  const bool ok = setzen(*vorher);
  if (!ok) {
    if (weg != nullptr) strom(index, weg);
    return false;
  }
  if (gemerkt) {
    if (gemerkt->vorhanden()) {
      gedaechtnis_zurueck(*gemerkt);
    } else {
      gedaechtnis_loeschen(vorher->merk_id);
    }
  }
  return true;
}

bool Verbindung::setze_strom_pegel(std::uint32_t index, double pegel, bool* weg) {
  return setze_strom(index, weg, [&](const Strom& s) {
    pa_cvolume vol;
    pa_cvolume_set(&vol, s.kanaele, einheiten(pegel));
    ErfolgWarten w;
    return rufe(w, [&](pa_context* c) { return pa_context_set_sink_input_volume(c, index, &vol, &erfolg_cb, &w); });
  });
}

bool Verbindung::setze_strom_stumm(std::uint32_t index, bool stumm, bool* weg) {
  return setze_strom(index, weg, [&](const Strom&) {
    ErfolgWarten w;
    return rufe(w,
                [&](pa_context* c) { return pa_context_set_sink_input_mute(c, index, stumm ? 1 : 0, &erfolg_cb, &w); });
  });
}

std::optional<double> Verbindung::gemerkter_pegel(const std::string& merk_id) {
  const auto e = gedaechtnis(merk_id);
  if (!e || !e->vorhanden() || e->vol.channels == 0) return std::nullopt;
  return anteil(e->vol);
}

bool Verbindung::setze_senke_pegel(const std::string& name, double pegel) {
  const auto alle = senken();
  if (!alle) return false;
  for (const Geraet& g : *alle) {
    if (g.name != name) continue;
    pa_cvolume vol;
    pa_cvolume_set(&vol, g.kanaele, einheiten(pegel));
    ErfolgWarten w;
    return rufe(w, [&](pa_context* c) {
      return pa_context_set_sink_volume_by_name(c, name.c_str(), &vol, &erfolg_cb, &w);
    });
  }
  return false;
}

bool Verbindung::setze_senke_stumm(const std::string& name, bool stumm) {
  ErfolgWarten w;
  return rufe(w, [&](pa_context* c) {
    return pa_context_set_sink_mute_by_name(c, name.c_str(), stumm ? 1 : 0, &erfolg_cb, &w);
  });
}

}  // namespace quorvel::platform::pulse
