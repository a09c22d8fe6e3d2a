#include <gtest/gtest.h>

#include <cstring>

#include "platform/linux/core_audio.h"
#include "platform/linux/pulse.h"
#include "platform/utf16.h"
#include "ton_server.h"

// A render endpoint's loopback stream through Core Audio, answered by a real
// sound server of the test's own.
namespace quorvel::platform::linux_audio {
namespace {

com::Guid g(std::string_view text) {
  com::Guid id;
  com::CLSIDFromString(to_utf16(text), &id);
  return id;
}

std::uint32_t feld(const std::uint8_t* b, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= std::uint32_t{b[at + static_cast<std::size_t>(i)]} << (8 * i);
  return v;
}

TEST(CoreAudioLoopback, TheDefaultOutputsMonitorIsALoopbackStreamInTheMixFormat) {
  std::string warum;
  auto server = quorvel::testing::TonServer::start(warum);
  QUORVEL_SKIP_WITHOUT_TON_SERVER(server, warum);
  const auto api = core_audio(server->verbindung());
  com::Ref<com::IMMDeviceEnumerator> aufzaehler;
  ASSERT_EQ(api->CoCreateInstance(g(com::ids::CLSID_MMDeviceEnumerator), nullptr, com::CLSCTX_ALL,
                                  g(com::ids::IMMDeviceEnumerator), aufzaehler.put_void()),
            com::COM_S_OK);
  com::Ref<com::IMMDevice> geraet;
  ASSERT_EQ(aufzaehler->GetDefaultAudioEndpoint(com::eRender, com::eConsole, geraet.put()), com::COM_S_OK);
  com::Ref<com::IAudioClient> klient;
  ASSERT_EQ(geraet->Activate(g(com::ids::IAudioClient), com::CLSCTX_ALL, nullptr, klient.put_void()), com::COM_S_OK);

  std::uint8_t* mix = nullptr;
  ASSERT_EQ(klient->GetMixFormat(&mix), com::COM_S_OK);
  const auto senken = server->verbindung()->senken();
  ASSERT_TRUE(senken && !senken->empty());
  const auto& ohr = senken->front();
  EXPECT_EQ(feld(mix, 0, 2), 0xFFFEu);
  EXPECT_EQ(feld(mix, 2, 2), ohr.kanaele);
  EXPECT_EQ(feld(mix, 4, 4), ohr.rate);
  EXPECT_EQ(feld(mix, 12, 2), 4u * ohr.kanaele);
  EXPECT_EQ(feld(mix, 14, 2), 32u);
  EXPECT_EQ(feld(mix, 24, 4), 3u);  // the float subformat

  void* fang_roh = nullptr;
  EXPECT_EQ(klient->GetService(g(com::ids::IAudioCaptureClient), &fang_roh), com::AUDCLNT_E_NOT_INITIALIZED);
  // Only the loopback of what it plays can be recorded from an output.
  EXPECT_EQ(klient->Initialize(com::AUDCLNT_SHAREMODE_SHARED, 0, 0, 0, mix, nullptr), com::AUDCLNT_E_WRONG_ENDPOINT_TYPE);
  ASSERT_EQ(klient->Initialize(com::AUDCLNT_SHAREMODE_SHARED, com::AUDCLNT_STREAMFLAGS_LOOPBACK, 0, 0, mix, nullptr),
            com::COM_S_OK);
  EXPECT_EQ(klient->Initialize(com::AUDCLNT_SHAREMODE_SHARED, com::AUDCLNT_STREAMFLAGS_LOOPBACK, 0, 0, mix, nullptr),
            com::AUDCLNT_E_ALREADY_INITIALIZED);
  api->CoTaskMemFree(mix);
  com::Ref<com::IAudioCaptureClient> fang;
  ASSERT_EQ(klient->GetService(g(com::ids::IAudioCaptureClient), fang.put_void()), com::COM_S_OK);
  ASSERT_EQ(klient->Start(), com::COM_S_OK);

  auto ton = server->ton("spieler", 440.0, 30.0);
  std::uint32_t groesse = 0;
  ASSERT_TRUE(quorvel::testing::ton_bis([&] { return fang->GetNextPacketSize(&groesse) == com::COM_S_OK && groesse > 0; }));
  const std::uint8_t* daten = nullptr;
  std::uint32_t rahmen = 0, flags = 0;
  std::uint64_t pos = 0, qpc = 0;
  ASSERT_EQ(fang->GetBuffer(&daten, &rahmen, &flags, &pos, &qpc), com::COM_S_OK);
  EXPECT_EQ(rahmen, groesse);
  EXPECT_NE(daten, nullptr);
  EXPECT_EQ(fang->ReleaseBuffer(rahmen), com::COM_S_OK);
  EXPECT_EQ(klient->Stop(), com::COM_S_OK);
}

}  // namespace
}  // namespace quorvel::platform::linux_audio
