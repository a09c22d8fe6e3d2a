#include "platform/cpu_info.h"

#include <gtest/gtest.h>

#include "data_folders.h"
#include "test_files.h"

namespace quorvel::platform {
namespace {

class CpuInfoTest : public ::testing::Test {
 protected:
  void TearDown() override { set_cpu_table({}); }
  std::filesystem::path tafel(const std::string& inhalt) {
    auto pfad = testing::fresh_directory("cpu") / "cpuinfo";
    testing::write_file(pfad, inhalt);
    return pfad;
  }
};

TEST_F(CpuInfoTest, TheKernelsTableIsRead) {
  EXPECT_GT(logical_cores(), 0);
  EXPECT_LE(physical_cores(), logical_cores());
}

TEST_F(CpuInfoTest, CoresCountOncePerPackageAndTheirSecondThreadsNot) {
  std::string inhalt;
  // Two packages of two cores with two threads each; core ids repeat across
  // packages.
  for (int p = 0; p < 8; ++p) {
    inhalt += "processor\t: " + std::to_string(p) + "\nphysical id\t: " + std::to_string(p / 4) +
              "\ncore id\t\t: " + std::to_string((p / 2) % 2) + "\nflags\t\t: fpu sse2 avx avx2 fma\n\n";
  }
  set_cpu_table(tafel(inhalt));
  EXPECT_EQ(physical_cores(), 4);
  EXPECT_EQ(logical_cores(), 8);
  EXPECT_TRUE(cpu_has_avx2());
}

TEST_F(CpuInfoTest, MissingFieldsAndAMissingTableAnswerNothing) {
  // A virtual machine that names no cores, and a flag that only starts alike.
  set_cpu_table(tafel("processor\t: 0\nflags\t\t: sse avx avx2x\n\nprocessor\t: 1\nflags\t\t: sse avx\n"));
  EXPECT_EQ(physical_cores(), 0);
  EXPECT_EQ(logical_cores(), 2);
  EXPECT_FALSE(cpu_has_avx2());
  set_cpu_table(testing::fresh_directory("cpu") / "fehlt");
  EXPECT_EQ(physical_cores(), 0);
  EXPECT_EQ(logical_cores(), 0);
  EXPECT_FALSE(cpu_has_avx2());
}

TEST_F(CpuInfoTest, OneReadingGivesEveryFactAndTheFirstNamedModel) {
  set_cpu_table(tafel("processor\t: 0\nmodel name\t:\nphysical id\t: 0\ncore id\t\t: 0\nflags\t\t: avx2\n\n"
                      "processor\t: 1\nmodel name\t: Rechenwerk 9 : zweite Ausgabe\nphysical id\t: 0\n"
                      "core id\t\t: 1\n\n"
                      "processor\t: 2\nmodel name\t: Anderes Werk\nphysical id\t: 0\ncore id\t\t: 1\n\n"));
  const CpuFacts fakten = cpu_facts();
  EXPECT_EQ(fakten.physical_cores, 2);
  EXPECT_EQ(fakten.logical_cores, 3);
  EXPECT_TRUE(fakten.avx2);
  // An empty name counts as none; a colon inside the name stays.
  EXPECT_EQ(fakten.model_name, "Rechenwerk 9 : zweite Ausgabe");
  set_cpu_table(testing::fresh_directory("cpu") / "fehlt");
  EXPECT_EQ(cpu_facts().model_name, "");
}

}  // namespace
}  // namespace quorvel::platform
