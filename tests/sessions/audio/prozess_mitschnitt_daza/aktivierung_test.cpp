#include "sessions/audio/prozess_mitschnitt_daza/aktivierung.h"

#include <gtest/gtest.h>

#include <thread>

#include "sessions/audio/desktop_audio_daza/format.h"

namespace quorvel::prozess_mitschnitt_daza {
namespace {

namespace com = platform::com;
using desktop_audio_daza::MitschnittFehler;

com::Guid guid(std::string_view text) {
  com::Guid g;
  com::CLSIDFromString(std::u16string(text.begin(), text.end()), &g);
  return g;
}

// An object that counts its references, standing in for the audio client.
struct Zaehlend final : com::IUnknown {
  std::atomic<int> refs{1};
  com::HRESULT QueryInterface(const com::Guid&, void**) override { return com::COM_E_NOINTERFACE; }
  std::uint32_t AddRef() override { return static_cast<std::uint32_t>(++refs); }
  std::uint32_t Release() override { return static_cast<std::uint32_t>(--refs); }
};

struct Operation final : com::IActivateAudioInterfaceAsyncOperation {
  com::HRESULT ergebnis = 0;
  com::IUnknown* client = nullptr;
  std::atomic<int> refs{1};
  com::HRESULT QueryInterface(const com::Guid&, void**) override { return com::COM_E_NOINTERFACE; }
  std::uint32_t AddRef() override { return static_cast<std::uint32_t>(++refs); }
  std::uint32_t Release() override { return static_cast<std::uint32_t>(--refs); }
  com::HRESULT GetActivateResult(com::HRESULT* r, com::IUnknown** c) override {
    *r = ergebnis;
    *c = client;
    return 0;
  }
};

// A simulated system: completes on a thread of its own, or never, or fails.
struct SimSystem {
  enum class Art { antwortet, nie, scheitert_frueh } art = Art::antwortet;
  Operation op;
  Zaehlend client;
  int gerufen = 0;
  std::uint32_t pid = 0;
  bool ausschliessen = false;
  std::jthread fertigmelder;
  com::IActivateAudioInterfaceCompletionHandler* handler = nullptr;

  AktivierungsSystem system(int build = 19041) {
    AktivierungsSystem s;
    s.windows_build = build;
    s.activate = [this](std::u16string_view pfad, const com::Guid&, std::uint32_t p, bool aus,
                        com::IActivateAudioInterfaceCompletionHandler* h, com::IActivateAudioInterfaceAsyncOperation** o) {
      ++gerufen;
      EXPECT_EQ(pfad, GERAET_PFAD);
      pid = p;
      ausschliessen = aus;
      handler = h;
      if (art == Art::scheitert_frueh) return com::COM_E_FAIL;
      *o = &op;
      op.client = &client;
      // As the system does: its own reference while it may still answer.
      h->AddRef();
      if (art == Art::antwortet) {
        fertigmelder = std::jthread([h, this] {
          h->ActivateCompleted(&op);
          h->Release();
        });
      }
      return com::COM_S_OK;
    };
    return s;
  }
};

TEST(Rueckruf, AnswersItsThreeInterfacesAndSignalsCompletion) {
  auto* zeiger = new Rueckruf();
  Rueckruf& r = *zeiger;
  void* aus = nullptr;
  for (auto id : {com::ids::IUnknown, com::ids::IAgileObject, com::ids::IActivateAudioInterfaceCompletionHandler}) {
    EXPECT_EQ(r.QueryInterface(guid(id), &aus), com::COM_S_OK);
    EXPECT_EQ(aus, static_cast<com::IActivateAudioInterfaceCompletionHandler*>(&r));
  }
  EXPECT_EQ(r.zaehler(), 4u);
  EXPECT_EQ(r.QueryInterface(guid(com::ids::IAudioClient), &aus), com::COM_E_NOINTERFACE);
  EXPECT_EQ(aus, nullptr);
  EXPECT_EQ(r.QueryInterface(guid(com::ids::IUnknown), nullptr), com::COM_E_POINTER);
  for (int i = 0; i < 3; ++i) r.Release();
  EXPECT_EQ(r.zaehler(), 1u);
  EXPECT_FALSE(r.warte(0.0));
  r.ActivateCompleted(nullptr);
  EXPECT_TRUE(r.warte(0.0));
  EXPECT_TRUE(r.warte(0.0));  // stays signalled
  EXPECT_EQ(r.Release(), 0u);  // the last reference frees it
}

TEST(Aktivierung, CompletesOnAnotherThreadAndHandsOverTheClient) {
  _verwaiste_beiseite();
  SimSystem sim;
  com::IUnknown* c = _aktiviere(sim.system(), 4242, true, 60.0);
  EXPECT_EQ(c, &sim.client);
  EXPECT_EQ(sim.client.refs, 1);  // the one reference the caller now owns
  EXPECT_EQ(sim.op.refs, 0);      // the operation was given back
  EXPECT_EQ(sim.pid, 4242u);
  EXPECT_TRUE(sim.ausschliessen);
  EXPECT_EQ(verwaiste(), 0u);
}

TEST(Aktivierung, TooOldOrWithoutTheEntryPointIsNotAvailable) {
  SimSystem sim;
  EXPECT_FALSE(verfuegbar(sim.system(19040)));
  EXPECT_TRUE(verfuegbar(sim.system(19041)));
  AktivierungsSystem ohne;
  ohne.windows_build = 22000;
  EXPECT_FALSE(verfuegbar(ohne));
  try {
    _aktiviere(sim.system(19040), 1, true);
    FAIL();
  } catch (const MitschnittFehler& e) {
    EXPECT_STREQ(e.what(), "Prozess-Loopback fehlt: 0x80004001");
  }
  EXPECT_EQ(sim.gerufen, 0);
}

TEST(Aktivierung, FailuresOfTheResultAreChecked) {
  _verwaiste_beiseite();
  SimSystem sim;
  sim.op.ergebnis = static_cast<com::HRESULT>(0x88890008u);
  try {
    _aktiviere(sim.system(), 1, false, 60.0);
    FAIL();
  } catch (const MitschnittFehler& e) {
    EXPECT_STREQ(e.what(), "Aktivierung: 0x88890008");
  }
  EXPECT_EQ(verwaiste(), 0u);
}

// An early failure (no operation) closes the handler; a time-out keeps it,
// and past the cap nothing more is asked of the system.
TEST(Aktivierung, TimeOutsKeepTheirHandlersUpToTheCap) {
  _verwaiste_beiseite();
  {
    SimSystem frueh;
    frueh.art = SimSystem::Art::scheitert_frueh;
    EXPECT_THROW(_aktiviere(frueh.system(), 1, true, 60.0), MitschnittFehler);
    EXPECT_EQ(verwaiste(), 0u);
  }
  std::vector<std::unique_ptr<SimSystem>> nie;
  for (std::size_t i = 0; i < VERWAIST_MAX; ++i) {
    nie.push_back(std::make_unique<SimSystem>());
    nie.back()->art = SimSystem::Art::nie;
    try {
      _aktiviere(nie.back()->system(), 1, true, 0.01);
      FAIL();
    } catch (const MitschnittFehler& e) {
      EXPECT_STREQ(e.what(), "Aktivierung antwortet nicht: 0x800705B4");
    }
    EXPECT_EQ(verwaiste(), i + 1);
  }
  SimSystem danach;
  EXPECT_THROW(_aktiviere(danach.system(), 1, true, 60.0), MitschnittFehler);
  EXPECT_EQ(danach.gerufen, 0);
  // A late completion still finds its handler alive, and the system's
  // Release afterwards frees nothing the owner still holds.
  for (auto& s : nie) {
    s->handler->ActivateCompleted(&s->op);
    EXPECT_EQ(s->handler->Release(), 1u);
  }
  _verwaiste_beiseite();
}

}  // namespace
}  // namespace quorvel::prozess_mitschnitt_daza
