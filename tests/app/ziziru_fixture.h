#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "chat/ziziru_diktat_quelle.h"
#include "platform/backend.h"
#include "platform/sim/desktop.h"
#include "start_fixture.h"
#include "test_engine.h"
#include "warten.h"

// The controller on the simulated microphone world with a chat window whose
// microphone bridge takes the source, and an engine that answers from a
// script, may fail or hold a pass until the test lets it go.
namespace quorvel::start::testing_ziziru {

namespace zd = ui_qml::ziziru_diktat;
namespace zq = ziziru_diktat_quelle;

struct SkriptErkenner final : ::quorvel::testing::TestEngine {
  explicit SkriptErkenner(controller::Controller* const& c) : TestEngine("WhisperCppEngine"), c_(c) {}
  std::pair<std::string, std::optional<std::string>> transcribe(std::span<const float>,
                                                                const recogniser::Aufruf& aufruf) override {
    std::unique_lock l(m_);
    ++durchgaenge;
    gesperrt = c_ && c_->infer_lock().locked();
    prompt = aufruf.initial_prompt;
    sprache = aufruf.language;
    in_arbeit = true;
    cv_.wait(l, [this] { return !halten; });
    in_arbeit = false;
    if (bricht) throw std::runtime_error("geheimer Fremdtext");
    if (antworten.empty()) return {"", std::nullopt};
    std::string text = antworten.front();
    if (antworten.size() > 1) antworten.pop_front();
    return {text, "de"};
  }
  void ensure_loaded() override {
    beim_laden_gesperrt = c_ && c_->infer_lock().locked();
    ++ladungen;
    an = true;
  }
  void loslassen() {
    {
      std::lock_guard l(m_);
      halten = false;
    }
    cv_.notify_all();
  }

  std::deque<std::string> antworten{"guten morgen zusammen"};
  std::atomic<int> durchgaenge{0};
  std::atomic<bool> gesperrt{false};
  std::atomic<bool> in_arbeit{false};
  std::atomic<int> ladungen{0};
  std::atomic<bool> beim_laden_gesperrt{false};
  bool bricht = false;
  bool halten = false;
  std::optional<std::string> prompt, sprache;

 private:
  controller::Controller* const& c_;
  std::mutex m_;
  std::condition_variable cv_;
};

// The chat window's microphone bridge as far as the hook-up reaches it.
struct ChatBruecke final : zd::ZiziruDiktat {
  using zd::ZiziruDiktat::ZiziruDiktat;
  void setze_quelle(zd::QuellePtr q) override {
    if (bricht) throw std::runtime_error("Bruecke kaputt");
    quelle = std::move(q);
  }
  bool bricht = false;
  zd::QuellePtr quelle;
};

// What the bridge's callbacks received, from whichever thread.
struct Antworten {
  zd::Rueckruf fertig() {
    return [this](const std::string& t) { merken(texte, t); };
  }
  zd::Rueckruf fehler() {
    return [this](const std::string& c) { merken(codes, c); };
  }
  std::size_t anzahl() const {
    std::lock_guard l(m);
    return texte.size() + codes.size();
  }
  void merken(std::vector<std::string>& in, const std::string& wert) {
    std::lock_guard l(m);
    in.push_back(wert);
  }
  mutable std::mutex m;
  std::vector<std::string> texte, codes;
};

class ZiziruFixture : public testing_ctl::StartFixture {
 protected:
  void SetUp() override {
    StartFixture::SetUp();
    b.verwaltung.build_engine = [this](const config::Quelle&) {
      auto e = std::make_unique<SkriptErkenner>(gebaut);
      erkenner = e.get();
      return e;
    };
    b.fenster = [this](controller::Controller&) {
      return std::make_unique<fenster::Hauptfenster>(nullptr, [this](ui_qml::Werkzeuge& w) {
        if (!mit_chat) return;
        w.ziziru_app = [this](QObject* eltern, QObject&, QObject&) {
          auto* app = new QObject(eltern);
          bruecke = new ChatBruecke(app);
          bruecke->bricht = bruecke_bricht;
          app->setProperty("diktat", QVariant::fromValue<QObject*>(bruecke));
          return app;
        };
      });
    };
  }
  void TearDown() override {
    if (auto q = quelle()) q->beenden();
    StartFixture::TearDown();
  }
  // Built on the USB microphone with the interface up.
  void bereit() {
    bauen_mit(gewaehlt(usb, "Mikrofon (USB)"));
    gebaut = c.get();
    c->mark_ui_ready();
  }
  std::shared_ptr<zq::ZiziruDiktatQuelle> quelle() const {
    return bruecke ? std::dynamic_pointer_cast<zq::ZiziruDiktatQuelle>(bruecke->quelle) : nullptr;
  }
  // Listens, hears `bloecke` blocks and stops.
  void diktieren(std::size_t bloecke = 40) {
    quelle()->starte();
    sys->liefern(bloecke);
    quelle()->stoppe(antworten.fertig(), antworten.fehler());
  }
  bool antwort_da(std::size_t n = 1) {
    return ::quorvel::testing::warte_bis([&] { return antworten.anzahl() >= n; });
  }

  std::shared_ptr<platform::sim::Desktop> desk = std::make_shared<platform::sim::Desktop>();
  platform::SimulatedDesktopScope scope{desk};
  bool mit_chat = true;
  bool bruecke_bricht = false;
  ChatBruecke* bruecke = nullptr;
  SkriptErkenner* erkenner = nullptr;
  controller::Controller* gebaut = nullptr;
  Antworten antworten;
};

}  // namespace quorvel::start::testing_ziziru
