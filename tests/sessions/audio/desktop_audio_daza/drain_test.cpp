#include "sessions/audio/desktop_audio_daza/drain.h"

#include <gtest/gtest.h>

#include <deque>
#include <optional>

namespace quorvel::desktop_audio_daza {
namespace {

namespace com = platform::com;

struct Skript {
  std::uint32_t groesse;            // what GetNextPacketSize answers
  com::HRESULT groesse_hr = 0;
  com::HRESULT puffer_hr = 0;       // what GetBuffer answers
  std::uint32_t rahmen = 0, flags = 0;
  std::uint64_t qpc = 0;
  bool daten = true;
};

// A capture client that plays a script and counts its returns.
class SkriptKlient final : public com::IAudioCaptureClient {
 public:
  explicit SkriptKlient(std::deque<Skript> s) : skript_(std::move(s)) {}
  com::HRESULT QueryInterface(const com::Guid&, void**) override { return com::COM_E_NOINTERFACE; }
  std::uint32_t AddRef() override { return 1; }
  std::uint32_t Release() override { return 1; }
  com::HRESULT GetNextPacketSize(std::uint32_t* f) override {
    if (skript_.empty()) {
      *f = 0;
      return 0;
    }
    *f = skript_.front().groesse;
    return skript_.front().groesse_hr;
  }
  com::HRESULT GetBuffer(const std::uint8_t** d, std::uint32_t* f, std::uint32_t* fl, std::uint64_t* pos,
                         std::uint64_t* qpc) override {
    const Skript s = skript_.front();
    skript_.pop_front();
    if (s.puffer_hr != 0) return s.puffer_hr;
    *d = s.daten ? bytes_.data() : nullptr;
    *f = s.rahmen;
    *fl = s.flags;
    *pos = 0;
    *qpc = s.qpc;
    ++genommen;
    return 0;
  }
  com::HRESULT ReleaseBuffer(std::uint32_t f) override {
    freigegeben.push_back(f);
    return 0;
  }
  int genommen = 0;
  std::vector<std::uint32_t> freigegeben;

 private:
  std::deque<Skript> skript_;
  std::vector<std::uint8_t> bytes_ = std::vector<std::uint8_t>(4096, 0x11);
};

TEST(Drain, PacketsSilentPacketsAndAnEmptyBuffer) {
  SkriptKlient k({{480, 0, 0, 480, 0, 100}, {480, 0, 0, 480, PAKET_STILLE, 200}, {7, 0, 0, 7, 0, 300, false},
                  {480, 0, static_cast<com::HRESULT>(0x08890001u)}});
  const auto p = lies(k, 8);
  ASSERT_EQ(p.size(), 3u);
  EXPECT_EQ(p[0].roh->size(), 480u * 8);
  EXPECT_EQ(p[0].qpc, 100u);
  EXPECT_FALSE(p[1].roh);
  EXPECT_EQ(p[1].rahmen, 480);
  EXPECT_EQ(p[1].flags & PAKET_STILLE, PAKET_STILLE);
  EXPECT_FALSE(p[2].roh);  // no data pointer
  // every taken buffer handed back with its frames, the empty answer not
  EXPECT_EQ(k.freigegeben, (std::vector<std::uint32_t>{480, 480, 7}));
  EXPECT_TRUE(lies(k, 8).empty());
}

TEST(Drain, AFailureDropsThatCallsPackets) {
  for (bool beim_puffer : {false, true}) {
    std::deque<Skript> s = {{480, 0, 0, 480, 0, 1}};
    if (beim_puffer) {
      s.push_back({480, 0, static_cast<com::HRESULT>(0x88890004u)});
    } else {
      s.push_back({0, static_cast<com::HRESULT>(0x88890004u)});
    }
    SkriptKlient k(s);
    try {
      lies(k, 8);
      FAIL();
    } catch (const MitschnittFehler& e) {
      EXPECT_TRUE(e.geraet_weg());
      EXPECT_STREQ(e.what(), beim_puffer ? "GetBuffer: 0x88890004" : "GetNextPacketSize: 0x88890004");
    }
    EXPECT_EQ(k.freigegeben.size(), 1u);
  }
}

}  // namespace
}  // namespace quorvel::desktop_audio_daza
