#include "sessions/audio/desktop_audio_daza/endpunkt.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/clock.h"
#include "platform/sim/core_audio.h"

// The endpoint loopback over the simulated Core Audio engine.
namespace quorvel::desktop_audio_daza {
namespace {

namespace com = platform::com;
using platform::sim::CorePacket;

std::string floats(std::size_t n, float v) {
  std::vector<float> x(n, v);
  return std::string(reinterpret_cast<const char*>(x.data()), n * 4);
}

platform::sim::CoreEndpointSpec ausgang(std::string id, std::string name, std::vector<std::uint8_t> mix = {}) {
  platform::sim::CoreEndpointSpec e;
  e.id = std::move(id);
  e.name = std::move(name);
  e.mix_format = std::move(mix);
  return e;
}

struct Maschine {
  std::shared_ptr<platform::VirtualClock> uhr = std::make_shared<platform::VirtualClock>();
  platform::sim::SimCoreAudio api{uhr};
  Maschine() {
    api.CoInitializeEx(nullptr, com::COINIT_MULTITHREADED);
    api.add_endpoint(ausgang("{a}", "Lautsprecher"));
    // Listed as the other callers list endpoints, by their leading fields.
    api.add_endpoint({"{b}", "Kopfhoerer", com::eRender, com::DEVICE_STATE_ACTIVE, std::nullopt});
    api.set_default(com::eRender, "{a}");
  }
  ~Maschine() { api.CoUninitialize(); }
  // Nothing handed out stays behind once a capture is given back.
  void sauber() const {
    EXPECT_EQ(api.ledger().references, 0);
    EXPECT_EQ(api.ledger().blocks, 0);
  }
};

TEST(EndpunktMitschnitt, DrainsTheDefaultOutputsScriptedPacketsInOrder) {
  Maschine m;
  m.api.add_packets("{a}", {
                               {floats(4, 0.5f), 2, 0, std::chrono::microseconds(1000)},
                               {"", 3, PAKET_STILLE, std::chrono::microseconds(2000)},
                               // announced, but the buffer is empty: the rest waits for the next poll
                               {"", 4, 0, std::chrono::microseconds(3000), true},
                               {floats(2, 0.25f), 1, PAKET_ZEIT_UNSICHER, std::chrono::microseconds(4000)},
                           });
  auto cap = endpunkt_mitschnitt(m.api, "");
  EXPECT_EQ(cap->format(), (QuellFormat{48000, 2, 32, true, 8, 3}));
  EXPECT_EQ(cap->name(), "Lautsprecher");
  EXPECT_EQ(cap->geraet(), "{a}");
  cap->start();
  const auto erst = cap->lies();
  ASSERT_EQ(erst.size(), 2u);
  EXPECT_EQ(erst[0].rahmen, 2);
  EXPECT_EQ(erst[0].qpc, 10'000u);
  EXPECT_EQ(erst[0].roh, floats(4, 0.5f));
  EXPECT_EQ(erst[1].rahmen, 3);
  EXPECT_FALSE(erst[1].roh.has_value());
  const auto dann = cap->lies();
  ASSERT_EQ(dann.size(), 1u);
  EXPECT_EQ(dann[0].flags, PAKET_ZEIT_UNSICHER);
  EXPECT_EQ(dann[0].qpc, 40'000u);
  EXPECT_TRUE(cap->lies().empty());
  cap->stop();
  cap->frei();
  m.sauber();
}

TEST(EndpunktMitschnitt, ANamedEndpointIsOpenedAndAMissingOneIsNoOutput) {
  Maschine m;
  auto b = endpunkt_mitschnitt(m.api, "{b}");
  EXPECT_EQ(b->name(), "Kopfhoerer");
  b->frei();
  try {
    endpunkt_mitschnitt(m.api, "{fehlt}");
    FAIL();
  } catch (const MitschnittFehler& e) {
    EXPECT_EQ(e.hr(), KEIN_AUSGANG);
  }
  m.api.set_default(com::eRender, "");
  EXPECT_THROW(endpunkt_mitschnitt(m.api, ""), MitschnittFehler);
  m.sauber();
}

// A call that fails names itself and its code, and leaves nothing held.
TEST(EndpunktMitschnitt, AFailingCallIsReportedWithItsNameAndCode) {
  struct Fall {
    const char* methode;
    std::uint32_t hr;
    const char* text;
    bool weg;
  };
  const Fall faelle[] = {
      {"Activate", 0x80004005, "Activate: 0x80004005", false},
      {"GetMixFormat", 0x88890004, "GetMixFormat: 0x88890004", true},
      {"Initialize", 0x88890008, "Initialize: 0x88890008", false},
      {"GetService", 0x80004005, "GetService: 0x80004005", false},
      {"Start", 0x88890004, "Start: 0x88890004", true},
      {"GetNextPacketSize", 0x80004005, "GetNextPacketSize: 0x80004005", false},
      {"GetBuffer", 0x88890004, "GetBuffer: 0x88890004", true},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.methode);
    Maschine m;
    m.api.add_packets("{a}", {{floats(2, 0.5f), 1, 0, std::chrono::microseconds(10)}});
    m.api.fail_call(f.methode, com::hr(f.hr));
    try {
      auto cap = endpunkt_mitschnitt(m.api, "");
      cap->start();
      cap->lies();
      FAIL() << "no failure";
    } catch (const MitschnittFehler& e) {
      EXPECT_STREQ(e.what(), f.text);
      EXPECT_EQ(e.geraet_weg(), f.weg);
    }
    m.sauber();
  }
}

TEST(EndpunktMitschnitt, AnInvalidatedEndpointIsAGoneOutputMidCapture) {
  Maschine m;
  auto cap = endpunkt_mitschnitt(m.api, "");
  cap->start();
  EXPECT_TRUE(cap->lies().empty());
  m.api.invalidate("{a}");
  try {
    cap->lies();
    FAIL();
  } catch (const MitschnittFehler& e) {
    EXPECT_TRUE(e.geraet_weg());
  }
  cap->stop();
  cap->frei();
  m.sauber();
}

TEST(EndpunktMitschnitt, AMixFormatNeitherPcmNorFloatIsRefusedAtOpen) {
  Maschine m;
  // 16-bit ADPCM-tagged (2), stereo 48 kHz
  m.api.add_endpoint(ausgang("{c}", "Alt", {2, 0, 2, 0, 0x80, 0xBB, 0, 0, 0, 0xEE, 0x02, 0, 4, 0, 16, 0, 0, 0}));
  try {
    endpunkt_mitschnitt(m.api, "{c}");
    FAIL();
  } catch (const MitschnittFehler& e) {
    EXPECT_EQ(e.hr(), AUDCLNT_E_UNSUPPORTED_FORMAT);
  }
  m.sauber();
}

}  // namespace
}  // namespace quorvel::desktop_audio_daza
