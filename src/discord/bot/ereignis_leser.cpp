#include "discord/bot/ereignis_leser.h"

#include <nlohmann/json.hpp>
#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/cancel_event.h"
#include "core/http_client.h"
#include "discord/bot_kern/fehler.h"

namespace quorvel::discord_bot::ereignis_leser {
namespace {

using nlohmann::ordered_json;

struct Geteilt {
  int port;
  std::string token;
  laufteile::Ereignisruf ruf;
  std::function<bool()> sende_erlaubt;
  core::CancelEvent halt;
  core::CancelEvent fertig;
};

void zustellen(Geteilt& g, const std::string& block) {
  const auto e = ereignis(block);
  if (!e) return;
  try {
    g.ruf(*e);
  } catch (...) {
    // A listener's fault costs it this event, not the stream.
  }
}

void lesen(const std::shared_ptr<Geteilt>& g) {
  ::pthread_setname_np(::pthread_self(), "discord-bot-ere");
  while (!g->halt.is_set()) {
    if (!g->sende_erlaubt || g->sende_erlaubt()) {
      std::string puffer;
      http::Anfrage a;
      a.url = "http://127.0.0.1:" + std::to_string(g->port) + "/events";
      a.kopf = {{"Authorization", "Bearer " + g->token}, {"Accept", "text/event-stream"}};
      a.frist_s = 5.0;
      a.gesamt_s = 1e9;
      a.stille_s = 1e9;
      a.abbrechen = [g] { return g->halt.is_set(); };
      a.stueckweise = [&](std::string_view teil) {
        puffer.append(teil);
        for (auto ende = puffer.find("\n\n"); ende != std::string::npos; ende = puffer.find("\n\n")) {
          zustellen(*g, puffer.substr(0, ende));
          puffer.erase(0, ende + 2);
        }
        if (puffer.size() > EREIGNIS_MAX) puffer.clear();
      };
      try {
        http::senden(a);
      } catch (...) {
        // Broken or refused: the next round connects again.
      }
    }
    g->halt.wait_for(std::chrono::duration<double>(NEU_VERBINDEN_S));
  }
  g->fertig.set();
}

class SseLeser final : public laufteile::EreignisLeser {
 public:
  explicit SseLeser(std::shared_ptr<Geteilt> g) : g_(std::move(g)) {}
  ~SseLeser() override { stoppen(); }
  void starten() override {
    std::call_once(gestartet_, [this] {
      // The thread holds only the shared state, so a reader that is gone
      // leaves it nothing dangling.
      faden_ = std::thread([g = g_] { lesen(g); });
    });
  }
  void stoppen() noexcept override {
    g_->halt.set();
    if (faden_.joinable()) {
      if (g_->fertig.wait_for(std::chrono::duration<double>(STOPP_WARTEN_S))) {
        faden_.join();
      } else {
        faden_.detach();  // it holds only the shared state and ends at its next check
      }
    }
  }

 private:
  std::shared_ptr<Geteilt> g_;
  std::once_flag gestartet_;
  std::thread faden_;
};

}  // namespace

std::optional<ordered_json> ereignis(const std::string& block) {
  std::string art = "message", daten;
  std::size_t pos = 0;
  while (pos <= block.size()) {
    auto ende = block.find('\n', pos);
    if (ende == std::string::npos) ende = block.size();
    std::string zeile = block.substr(pos, ende - pos);
    if (!zeile.empty() && zeile.back() == '\r') zeile.pop_back();
    const auto wert = [&](std::size_t n) {
      std::string w = zeile.substr(n);
      if (!w.empty() && w.front() == ' ') w.erase(0, 1);
      return w;
    };
    if (zeile.starts_with("event:")) art = wert(6);
    if (zeile.starts_with("data:")) daten += (daten.empty() ? "" : "\n") + wert(5);
    pos = ende + 1;
  }
  auto nutzlast = ordered_json::parse(daten, nullptr, false);
  if (!nutzlast.is_object()) return std::nullopt;
  ordered_json e = nutzlast;
  e["art"] = art;
  if (!e.contains("text") || !e["text"].is_string()) e["text"] = "";
  if ((art == "transcript" || art == "answer") && (!e.contains("userName") || !e["userName"].is_string())) {
    e["userName"] = "";
  }
  for (auto& [k, v] : e.items()) {
    if (v.is_string()) v = fehler::ohne_schluessel(v.get<std::string>());
  }
  return e;
}

std::shared_ptr<laufteile::EreignisLeser> neu(int port, std::string token, laufteile::Ereignisruf ruf,
                                             std::function<bool()> sende_erlaubt) {
  auto g = std::make_shared<Geteilt>();
  g->port = port;
  g->token = std::move(token);
  g->ruf = std::move(ruf);
  g->sende_erlaubt = std::move(sende_erlaubt);
  return std::make_shared<SseLeser>(std::move(g));
}

}  // namespace quorvel::discord_bot::ereignis_leser
