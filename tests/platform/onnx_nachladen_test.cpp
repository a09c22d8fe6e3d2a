#include "platform/onnx_nachladen.h"

#include <gtest/gtest.h>

namespace quorvel::platform {
namespace {

// A file that cannot be loaded, or is no ONNX Runtime, sets up nothing and
// says so; the program's own library is had, and the verdict is kept.
TEST(OnnxNachladen, ALibraryThatCannotBeHadSetsUpNothing) {
  for (const char* datei : {"/no/such/folder/libonnxruntime.so.1", "libm.so.6"}) {
    EXPECT_FALSE(onnx_laden(datei)) << datei;
  }
  EXPECT_TRUE(onnx_bereit());
  EXPECT_TRUE(onnx_bereit());
}

}  // namespace
}  // namespace quorvel::platform
