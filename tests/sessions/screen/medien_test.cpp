#include <gtest/gtest.h>

#include "sessions/screen/bild_aufnahme_daza/fehler.h"
#include "sessions/screen/bild_aufnahme_daza/medien.h"
#include "sessions/screen/bild_aufnahme_daza/schreiber.h"
#include "medien_hilfe.h"
#include "test_files.h"

namespace quorvel::bild_aufnahme_daza {
namespace {

using namespace testhilfe;
using MedienBausteine = MedienTest;

TEST_F(MedienBausteine, ReadersGiveTheirDefaultsAndValuesRoundTrip) {
  auto a = _attribute();
  _setze_zahl(*a, mf::MF_MT_AVG_BITRATE, (std::int64_t{1} << 32) + 5);
  _setze_paar(*a, mf::MF_MT_FRAME_RATE, 30, 1);
  EXPECT_EQ(_lies_zahl(*a, mf::MF_MT_AVG_BITRATE), 5u);
  std::uint64_t roh = 0;
  ASSERT_EQ(a->GetUINT64(mf::MF_MT_FRAME_RATE, &roh), 0);
  EXPECT_EQ(roh, (std::uint64_t{30} << 32) + 1);
  EXPECT_EQ(_lies_paar(*a, mf::MF_MT_FRAME_RATE), std::make_pair(30u, 1u));
  // Missing keys and items of another kind read as the default.
  EXPECT_EQ(_lies_zahl(*a, mf::MF_MT_SUBTYPE, 7), 7u);
  EXPECT_EQ(_lies_zahl(*a, mf::MF_MT_FRAME_RATE, 9), 9u);
  EXPECT_EQ(_lies_paar(*a, mf::MF_MT_FRAME_SIZE), std::make_pair(0u, 0u));
  EXPECT_EQ(_lies_text(*a, mf::MFT_FRIENDLY_NAME_Attribute), "");
  a->SetString(mf::MFT_FRIENDLY_NAME_Attribute, u"Kodierer \u00e4");
  EXPECT_EQ(_lies_text(*a, mf::MFT_FRIENDLY_NAME_Attribute), "Kodierer \xc3\xa4");
}

TEST_F(MedienBausteine, AudioTypesCarryBlockAlignmentOnlyForPcm) {
  const auto pcm = _ton_typ(mf::MFAudioFormat_PCM, 48000, 2, 192000);
  const auto aac = _ton_typ(mf::MFAudioFormat_AAC, 48000, 2, 24000);
  EXPECT_EQ(_lies_zahl(*pcm, mf::MF_MT_AUDIO_BLOCK_ALIGNMENT), 4u);
  EXPECT_FALSE(aac->has(mf::MF_MT_AUDIO_BLOCK_ALIGNMENT));
  EXPECT_EQ(_lies_zahl(*aac, mf::MF_MT_AUDIO_BITS_PER_SAMPLE), 16u);
  const auto bild = _bild_typ(mf::MFVideoFormat_H264, 1921, 1081, 15);
  EXPECT_EQ(_lies_paar(*bild, mf::MF_MT_FRAME_SIZE), std::make_pair(1921u, 1081u));
}

TEST_F(MedienBausteine, WriterAttributesHoldOnlyWhatIsAsked) {
  EXPECT_EQ(_schreiber_attribute(false)->GetCount(), 1u);
  const auto voll = _schreiber_attribute(true, std::make_shared<int>(1));
  EXPECT_EQ(voll->GetCount(), 3u);
  EXPECT_EQ(_lies_zahl(*voll, mf::MF_READWRITE_ENABLE_HARDWARE_TRANSFORMS), 1u);
  EXPECT_EQ(_schreiber_attribute(false, nullptr)->has(mf::MF_SINK_WRITER_D3D_MANAGER), false);
}

TEST_F(MedienBausteine, AFailedCreationIsACaptureErrorWithItsStep) {
  auto sim = simuliere();
  sim->fail_step["MFCreateSample"] = 1;
  try {
    _probe_aus(_puffer(4), 0, 1);
    FAIL();
  } catch (const BildFehler& e) {
    EXPECT_EQ(e.hr(), 0x80004005u);
    EXPECT_NE(std::string(e.what()).find("MFCreateSample"), std::string::npos);
  }
}

TEST_F(MedienBausteine, FragmentedWayReplacesAnExistingFileEvenWhenTheSinkFails) {
  auto sim = simuliere();
  sim->no_fragmented_sink = true;
  const auto p = datei("alt.mp4");
  quorvel::testing::write_file(p, "alter Inhalt");
  const auto typ = _bild_typ(mf::MFVideoFormat_H264, 64, 48, 10);
  EXPECT_THROW(_neuer_fmp4_schreiber(p, false, nullptr, *typ), BildFehler);
  EXPECT_EQ(std::filesystem::file_size(p), 0u);
}

TEST(Bitrate, FollowsSizeAndRateWithinItsBounds) {
  struct Fall {
    int b, h, fps;
    std::int64_t erwartet;
  };
  for (const auto& f : std::vector<Fall>{{1920, 1080, 15, 1'555'200},
                                         {1280, 720, 30, 1'382'400},
                                         {640, 480, 15, 600'000},
                                         {3840, 2160, 30, 8'000'000},
                                         {1366, 768, 13, 681'907}}) {
    EXPECT_EQ(bitrate_fuer(f.b, f.h, f.fps), f.erwartet) << f.b << "x" << f.h << "@" << f.fps;
  }
}

}  // namespace
}  // namespace quorvel::bild_aufnahme_daza
