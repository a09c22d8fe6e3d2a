#include "dictation/engines/recogniser.h"

#include <gtest/gtest.h>

namespace quorvel::recogniser {
namespace {

// An engine without the segment operation and one with it.
class OhneSegmente : public Recogniser {
 public:
  std::string kind() const override { return "ParakeetEngine"; }
  bool loaded() const override { return geladen; }
  void ensure_loaded() override { geladen = true; }
  std::pair<std::string, std::optional<std::string>> transcribe(std::span<const float>, const Aufruf& a) override {
    ensure_loaded();
    return {"text", a.language};
  }
  void stop() override { geladen = false; }
  bool geladen = false;
};

class MitSegmente : public OhneSegmente {
 public:
  std::string kind() const override { return "QwenEngine"; }
  bool bietet_segmente() const override { return true; }
  Ergebnis transcribe_segmente(std::span<const float>, const Aufruf&) override {
    return {"mit", "en", std::vector<Segment>{}};
  }
  std::optional<std::string> variant() const override { return v; }
  std::string v = "vulkan";
};

TEST(Recogniser, RecogniseOnceUsesTheSegmentOperationWhereOffered) {
  OhneSegmente ohne;
  Aufruf a;
  a.language = "de";
  auto r = erkenne_einmal(ohne, {}, a);
  EXPECT_EQ(r.text, "text");
  EXPECT_EQ(r.language, "de");
  EXPECT_FALSE(r.segmente) << "absent, never an empty list";
  EXPECT_THROW(ohne.transcribe_segmente({}), std::logic_error);
  MitSegmente mit;
  auto s = erkenne_einmal(mit, {}, a);
  ASSERT_TRUE(s.segmente);
  EXPECT_TRUE(s.segmente->empty());
}

TEST(Recogniser, DescriptiveAttributesHaveTolerantDefaults) {
  OhneSegmente e;
  EXPECT_TRUE(e.ready());
  EXPECT_EQ(e.letzter_code(), "");
  EXPECT_TRUE(e.NUTZT_INITIAL_PROMPT());
  EXPECT_FALSE(e.model_name());
  e.stop();
  e.stop();
  EXPECT_FALSE(e.loaded());
  e.transcribe({}, {});
  EXPECT_TRUE(e.loaded());
}

TEST(Recogniser, KindDecidesFamilyAndTemperature) {
  MitSegmente qwen;
  EXPECT_EQ(backend_familie(qwen), "whispercpp");
  qwen.v = "cpu";
  EXPECT_EQ(backend_familie(qwen), "cpu");
  OhneSegmente parakeet;
  EXPECT_EQ(backend_familie(parakeet), "");
  EXPECT_FALSE(kennt_temperatur(parakeet));
  EXPECT_FALSE(kennt_temperatur(qwen));
}

TEST(Recogniser, BeamWidthOfACall) {
  EXPECT_EQ(beam_width(3, 5), 3);
  EXPECT_EQ(beam_width(0, 4), 4);
  EXPECT_EQ(beam_width(std::nullopt, 0), 5);
  EXPECT_EQ(beam_width(std::nullopt, std::nullopt), 5);
}

}  // namespace
}  // namespace quorvel::recogniser
