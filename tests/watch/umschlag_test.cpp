#include "watch/umschlag.h"

#include <gtest/gtest.h>

namespace quorvel::umschlag {
namespace {

// A content map whose compact form is exactly `laenge` bytes.
Json inhalt_von(std::size_t laenge) {
  // {"t":"..."} is 8 bytes around the text.
  return Json{{"t", std::string(laenge - 8, 'x')}};
}

std::string fehler_von(const std::function<void()>& f) {
  try {
    f();
  } catch (const UmschlagFehler& e) {
    return e.what();
  }
  return "";
}

TEST(Umschlag, PaddingStepsAndTheEnvelopesLayout) {
  struct Fall {
    std::size_t l, p;
  };
  for (const auto& f : {Fall{4092, 4096}, Fall{4093, 8192}, Fall{12284, 12288}, Fall{12285, 65536},
                        Fall{65533, 131072}}) {
    const Bytes roh(f.l, 'a');
    const Bytes g = _fuelle(roh);
    EXPECT_EQ(g.size(), f.p) << f.l;
    EXPECT_EQ(static_cast<unsigned char>(g[2]) * 256u + static_cast<unsigned char>(g[3]), f.l % 65536) << f.l;
    EXPECT_EQ(g.substr(4, f.l), roh);
    EXPECT_EQ(g.find_first_not_of('\0', 4 + f.l), std::string::npos);
  }
  const auto paar = erzeuge_schluesselpaar();
  const Bytes leer = versiegle(Json::object(), paar.oeffentlich, "konto-1", "m_1");
  EXPECT_EQ(leer.size(), 4168u);
  EXPECT_EQ(leer[0], 0);
  EXPECT_EQ(leer[1], 22);
  EXPECT_EQ(lies_kopf(leer), (Json{{"v", 1}, {"k", schluessel_id(paar.oeffentlich)}}));
  EXPECT_EQ(schluessel_id(paar.oeffentlich).size(), 8u);
  EXPECT_TRUE(passt_zu(leer, paar.oeffentlich));
  EXPECT_FALSE(passt_zu(leer, erzeuge_schluesselpaar().oeffentlich));
  EXPECT_FALSE(passt_zu(leer.substr(0, 10), paar.oeffentlich));

  // Opened as the operator would: the padded plaintext under this binding.
  const Json inhalt{{"text", "Grüße 😀"}, {"a", 1}};
  const Bytes zu = versiegle(inhalt, paar.oeffentlich, "konto-1", "m_1");
  const Bytes block = zu.substr(24);
  const auto offen = hpke::oeffne(paar.privat, block, _info("konto-1", "m_1"), "");
  ASSERT_TRUE(offen);
  const std::size_t l = (static_cast<unsigned char>((*offen)[2]) << 8) | static_cast<unsigned char>((*offen)[3]);
  EXPECT_EQ(offen->substr(4, l), "{\"text\":\"Grüße 😀\",\"a\":1}");
  EXPECT_FALSE(hpke::oeffne(paar.privat, block, _info("konto-2", "m_1"), ""));
  EXPECT_FALSE(hpke::oeffne(paar.privat, block, _info("konto-1", "m_2"), ""));
}

TEST(Umschlag, LimitsIdentifiersAndBrokenHeadersAreRefused) {
  const auto paar = erzeuge_schluesselpaar();
  EXPECT_EQ(versiegle(inhalt_von(2000000), paar.oeffentlich, "k", "m").size(), 2031688u);
  EXPECT_EQ(fehler_von([&] { versiegle(inhalt_von(2000001), paar.oeffentlich, "k", "m"); }),
            "Meldung zu gross: 2000001 Byte");
  EXPECT_NO_THROW(versiegle(Json::object(), paar.oeffentlich, std::string(64, 'k'), "m"));
  for (const std::string& k : {std::string(65, 'k'), std::string(), std::string("a.b"), std::string("a b"),
                              std::string("ab\n")}) {
    EXPECT_EQ(fehler_von([&] { versiegle(Json::object(), paar.oeffentlich, k, "m"); }),
              "Konto- oder Meldungskennung unbrauchbar")
        << k;
  }
  EXPECT_THROW(versiegle(Json::object(), Bytes(31, 'x'), "k", "m"), hpke::HpkeFehler);

  auto mit_kopf = [](std::size_t h, const std::string& kopf) {
    return Bytes{static_cast<char>(h >> 8), static_cast<char>(h & 0xff)} + kopf + Bytes(600, ' ');
  };
  EXPECT_EQ(fehler_von([&] { lies_kopf("x"); }), "Umschlag zu kurz");
  EXPECT_EQ(fehler_von([&] { lies_kopf(mit_kopf(513, "")); }), "Kopf unbrauchbar");
  EXPECT_EQ(fehler_von([&] { lies_kopf(Bytes{0, 40} + "{}"); }), "Kopf unbrauchbar");
  EXPECT_EQ(fehler_von([&] { lies_kopf(Bytes{0, 2} + "[]"); }), "Kopf ist kein Objekt");
  EXPECT_EQ(fehler_von([&] { lies_kopf(Bytes{0, 2} + "\xc3\xa4"); }).rfind("Kopf nicht lesbar: ", 0), 0u);
  EXPECT_EQ(fehler_von([&] { lies_kopf(Bytes{0, 2} + "{x"); }).rfind("Kopf nicht lesbar: ", 0), 0u);
}

}  // namespace
}  // namespace quorvel::umschlag
