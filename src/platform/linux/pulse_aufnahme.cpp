#include "platform/linux/pulse_aufnahme.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>

#include <chrono>
#include <cstring>

namespace quorvel::platform::pulse {

struct AufnahmeRueckruf {
  static void zustand(pa_stream* s, void* ud) {
    auto* a = static_cast<Aufnahme*>(ud);
    const auto z = pa_stream_get_state(s);
    std::lock_guard l(a->mutex_);
    if (z == PA_STREAM_READY) a->bereit_ = true;
    if (z == PA_STREAM_FAILED || z == PA_STREAM_TERMINATED) a->tot_ = true;
    a->cv_.notify_all();
  }
  static void lesen(pa_stream* s, size_t, void* ud) {
    auto* a = static_cast<Aufnahme*>(ud);
    const auto jetzt = std::chrono::duration_cast<std::chrono::microseconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                           .count();
    for (;;) {
      const void* daten = nullptr;
      size_t n = 0;
      if (pa_stream_peek(s, &daten, &n) < 0 || n == 0) return;
      AufnahmeStueck stueck;
      const std::size_t rahmen = n / (sizeof(float) * a->kanaele_);
      stueck.werte.assign(rahmen * a->kanaele_, 0.0f);
      if (daten != nullptr) std::memcpy(stueck.werte.data(), daten, stueck.werte.size() * sizeof(float));
      stueck.angekommen_us = jetzt;
      pa_stream_drop(s);
      if (rahmen == 0) continue;
      std::lock_guard l(a->mutex_);
      a->puffer_.push_back(std::move(stueck));
    }
  }
};

std::unique_ptr<Aufnahme> Aufnahme::oeffnen(std::shared_ptr<Verbindung> v, const AufnahmeWunsch& wunsch,
                                            std::string* fehler) {
  if (!v || !v->lebt()) {
    if (fehler) *fehler = "no sound server";
    return nullptr;
  }
  std::unique_ptr<Aufnahme> a(new Aufnahme());
  a->v_ = v;
  a->kanaele_ = wunsch.kanaele;
  pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, wunsch.rate, wunsch.kanaele};
  pa_channel_map karte;
  pa_channel_map_init_extend(&karte, wunsch.kanaele, PA_CHANNEL_MAP_DEFAULT);
  pa_threaded_mainloop_lock(v->schleife_);
  a->strom_ = pa_stream_new(v->kontext_, "Desktop-Audio", &spec, &karte);
  int rc = -1;
  if (a->strom_ != nullptr) {
    pa_stream_set_state_callback(a->strom_, &AufnahmeRueckruf::zustand, a.get());
    pa_stream_set_read_callback(a->strom_, &AufnahmeRueckruf::lesen, a.get());
    if (wunsch.nur_strom) pa_stream_set_monitor_stream(a->strom_, *wunsch.nur_strom);
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(10000, &spec));
    rc = pa_stream_connect_record(a->strom_, wunsch.quelle.empty() ? nullptr : wunsch.quelle.c_str(), &attr,
                                  static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE));
  }
  const std::string grund = rc < 0 ? pa_strerror(pa_context_errno(v->kontext_)) : "";
  pa_threaded_mainloop_unlock(v->schleife_);
  if (rc < 0) {
    if (fehler) *fehler = grund;
    return nullptr;
  }
  bool ok = false;
  {
    std::unique_lock l(a->mutex_);
    a->cv_.wait_for(l, FRIST, [&] { return a->bereit_ || a->tot_; });
    ok = a->bereit_ && !a->tot_;
  }
  if (!ok) {
    if (fehler) *fehler = "the record stream does not come up";
    return nullptr;
  }
  return a;
}

Aufnahme::~Aufnahme() {
  if (strom_ == nullptr) return;
  pa_threaded_mainloop_lock(v_->schleife_);
  pa_stream_set_state_callback(strom_, nullptr, nullptr);
  pa_stream_set_read_callback(strom_, nullptr, nullptr);
  pa_stream_disconnect(strom_);
  pa_stream_unref(strom_);
  pa_threaded_mainloop_unlock(v_->schleife_);
}

std::vector<AufnahmeStueck> Aufnahme::hole(bool* weg) {
  std::vector<AufnahmeStueck> raus;
  std::lock_guard l(mutex_);
  raus.swap(puffer_);
  if (weg) *weg = tot_ || !v_->lebt();
  return raus;
}

}  // namespace quorvel::platform::pulse
