#include "core/formular.h"

#include <gtest/gtest.h>

namespace quorvel::formular {
namespace {

// The exact bytes the recognition servers and cloud services parse: fields in
// the order given, then the file part with its type, the closing delimiter.
TEST(Formular, FieldsInTheirOrderThenTheFile) {
  const std::string inhalt("RI\0FF", 5);
  const Koerper k = bauen({{"b", "2"}, {"a", "1"}}, {.feld = "file", .name = "ton.mp3", .typ = "audio/mpeg", .inhalt = inhalt},
                          "G");
  EXPECT_EQ(k.typ, "multipart/form-data; boundary=G");
  EXPECT_EQ(k.inhalt, "--G\r\nContent-Disposition: form-data; name=\"b\"\r\n\r\n2\r\n"
                      "--G\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n"
                      "--G\r\nContent-Disposition: form-data; name=\"file\"; filename=\"ton.mp3\"\r\n"
                      "Content-Type: audio/mpeg\r\n\r\n" +
                          inhalt + "\r\n--G--\r\n");
}

TEST(Formular, EveryBodyGetsABoundaryOfItsOwn) {
  const std::string a = neue_grenze();
  EXPECT_EQ(a.rfind("----quorvel", 0), 0u);
  EXPECT_EQ(a.size(), 11u + 32u);
  EXPECT_NE(a, neue_grenze());
}

}  // namespace
}  // namespace quorvel::formular
