#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/audio_device.h"

namespace quorvel::platform::audio {
namespace {

TEST(PortAudioTest, RecordsFromTheDefaultInputWhereOneExists) {
  std::string fehler;
  auto sys = portaudio_system(&fehler);
  if (!sys) GTEST_SKIP() << "PortAudio not available: " << fehler;
  const int device = sys->default_input();
  if (device < 0) GTEST_SKIP() << "no audio input device on this machine";
  auto info = sys->device(device);
  ASSERT_TRUE(info.ok());
  std::atomic<std::size_t> frames{0};
  auto opened = sys->open_input({device, info.value.default_sample_rate, 1},
                                [&frames](const float*, std::size_t n, int, StatusFlags) {
                                  frames += n;
                                });
  if (!opened.ok()) GTEST_SKIP() << "input device cannot be opened: " << opened.error_text;
  auto& stream = opened.value;
  ASSERT_TRUE(stream->start().ok());
  // A real device needs real time; this waits for the first blocks only.
  for (int i = 0; i < 200 && frames.load() == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_FALSE(sys->geraete_neu_lesen()) << "never while a stream is open";
  stream->stop();
  stream->close();
  EXPECT_TRUE(sys->geraete_neu_lesen());
  EXPECT_GT(frames.load(), 0u);
  EXPECT_GT(stream->actual_sample_rate(), 0.0);
}

TEST(PortAudioTest, StartsAfreshForANewDeviceScanWhileNoStreamIsOpen) {
  std::string fehler;
  auto sys = portaudio_system(&fehler);
  if (!sys) GTEST_SKIP() << "PortAudio not available: " << fehler;
  const int vorher = sys->device_count();
  EXPECT_TRUE(sys->geraete_neu_lesen());
  EXPECT_EQ(sys->device_count(), vorher) << "the same machine lists the same devices";
}

}  // namespace
}  // namespace quorvel::platform::audio
