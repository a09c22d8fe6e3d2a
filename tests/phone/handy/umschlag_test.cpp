#include "phone/handy/umschlag.h"

#include <gtest/gtest.h>

#include "phone/handy/krypto.h"

namespace quorvel::handy::umschlag {
namespace {

const std::string K(32, '\x42');
const std::string ID = "AAAAAAAAAAAAAAAAAAAAAA";
const std::string NOTIZ = "0f8fad5b-d9cb-469f-a165-70867728950e";
const std::string NONCE(12, '\x07');

// An envelope with a header of our own text, sealed properly.
Bytes mit_kopf(const std::string& kopf, const std::string& inhalt = "ton", const std::string& k = K) {
  Bytes aad = "QVN1";
  aad.push_back(static_cast<char>(kopf.size() >> 8));
  aad.push_back(static_cast<char>(kopf.size() & 0xFF));
  aad += kopf;
  return aad + NONCE + krypto::gcm_versiegeln(k, NONCE, aad, inhalt);
}

std::string kopf_mit(const std::string& glieder) {
  return R"({"geraet_id":")" + ID + R"(","notiz_id":")" + NOTIZ + R"(",)" + glieder + "}";
}

template <class Fehler>
std::string meldung(std::string_view u) {
  try {
    lies_kopf(u);
  } catch (const Fehler& e) {
    return e.what();
  } catch (const std::exception& e) {
    return std::string("falsche Art: ") + e.what();
  }
  return "<angenommen>";
}

TEST(Umschlag, BuildsAndOpensAsAPhoneWould) {
  const Bytes u = baue(K, ID, NOTIZ, 1700000000000, 1234, "audio/ogg", "OggS-daten", NONCE);
  const std::string kopf =
      R"({"geraet_id":"AAAAAAAAAAAAAAAAAAAAAA","notiz_id":"0f8fad5b-d9cb-469f-a165-70867728950e",)"
      R"("erstellt":1700000000000,"dauer_ms":1234,"mime":"audio/ogg"})";
  // Byte for byte: magic, length, the compact header, the nonce, then the sealed content.
  EXPECT_EQ(u.substr(0, 6 + kopf.size()), std::string("QVN1") + char(0) + char(kopf.size()) + kopf);
  EXPECT_EQ(u.substr(6 + kopf.size(), 12), NONCE);
  EXPECT_EQ(u.size(), 34 + kopf.size() + 10);
  EXPECT_EQ(u, baue(K, ID, NOTIZ, 1700000000000, 1234, "audio/ogg", "OggS-daten", NONCE));
  EXPECT_NE(baue(K, ID, NOTIZ, 1, 1, "audio/ogg", "x"), baue(K, ID, NOTIZ, 1, 1, "audio/ogg", "x"));

  const Kopf k = lies_kopf(u);
  EXPECT_EQ(k, (Kopf{ID, NOTIZ, 1700000000000, 1234, "audio/ogg", 6 + kopf.size()}));
  EXPECT_EQ(k.endung(), "ogg");
  EXPECT_FALSE(k.ist_steuer());
  const auto [kopf2, klar] = oeffne(u, K);
  EXPECT_EQ(kopf2, k);
  EXPECT_EQ(klar, "OggS-daten");

  const Bytes leer = baue(K, ID, NOTIZ, 0, 0, std::string(STEUER_MIME), "", NONCE);
  EXPECT_EQ(oeffne(leer, K).second, "");
  EXPECT_TRUE(lies_kopf(leer).ist_steuer());
  EXPECT_EQ(lies_kopf(leer).endung(), "");
  EXPECT_EQ(lies_kopf(baue(K, ID, NOTIZ, 0, 0, "audio/mp4", "")).endung(), "m4a");
}

TEST(Umschlag, TheFormChecksRunInTheirOrder) {
  const Bytes gut = mit_kopf(kopf_mit(R"("erstellt":1,"dauer_ms":2,"mime":"audio/mp4")"));
  const struct {
    const char* fall;
    Bytes umschlag;
    std::string meldung;
  } faelle[] = {
      {"QVN1 alone", "QVN1", "Magie fehlt"},
      {"wrong magic", "QVN2" + gut.substr(4), "Magie fehlt"},
      {"length 0", std::string("QVN1\0\0", 6) + std::string(40, 'x'), "Kopflaenge unbrauchbar"},
      {"length 1025", std::string("QVN1\x04\x01", 6) + std::string(1100, 'x'), "Kopflaenge unbrauchbar"},
      {"one byte short", gut.substr(0, gut.size() - 4), "Umschlag zu kurz"},
      {"not utf-8", mit_kopf("{\"a\":\"\xED\xA0\x80\"}"), "Kopf nicht lesbar: kein_utf8"},
      {"overlong utf-8", mit_kopf("{\"a\":\"\xC0\xAF\"}"), "Kopf nicht lesbar: kein_utf8"},
      {"two values", mit_kopf("{} {}"), "Kopf nicht lesbar: kein_json"},
      {"byte-order mark", mit_kopf("\xEF\xBB\xBF{}"), "Kopf nicht lesbar: kein_json"},
      {"array", mit_kopf("[1]"), "Kopf ist kein Objekt"},
      {"null", mit_kopf("null"), "Kopf ist kein Objekt"},
      {"string", mit_kopf("\"x\""), "Kopf ist kein Objekt"},
      {"no geraet_id", mit_kopf("{}"), "Kopf unvollstaendig oder falsch: fehlendes_feld"},
      {"bad id before missing notiz_id", mit_kopf(R"({"geraet_id":"AB"})"),
       "Kopf unvollstaendig oder falsch: wert_abgelehnt"},
      {"id padded", mit_kopf(R"({"geraet_id":")" + ID + R"(="})"), "Kopf unvollstaendig oder falsch: wert_abgelehnt"},
      {"id of 21", mit_kopf(R"({"geraet_id":")" + ID.substr(1) + R"("})"),
       "Kopf unvollstaendig oder falsch: wert_abgelehnt"},
      {"id not canonical", mit_kopf(R"({"geraet_id":"AAAAAAAAAAAAAAAAAAAAAB"})"),
       "Kopf unvollstaendig oder falsch: wert_abgelehnt"},
      {"id a number", mit_kopf(R"({"geraet_id":5})"), "Kopf unvollstaendig oder falsch: wert_abgelehnt"},
      {"mime an array", mit_kopf(kopf_mit(R"("erstellt":1,"dauer_ms":2,"mime":["audio/mp4"])")),
       "Kopf unvollstaendig oder falsch: falscher_typ"},
      {"mime missing", mit_kopf(kopf_mit(R"("erstellt":1,"dauer_ms":2)")),
       "Kopf unvollstaendig oder falsch: fehlendes_feld"},
  };
  for (const auto& f : faelle) EXPECT_EQ(meldung<UmschlagFormat>(f.umschlag), f.meldung) << f.fall;
}

TEST(Umschlag, SizeIsCheckedFirstAndTheLimitIsExact) {
  const std::string kopf = kopf_mit(R"("erstellt":1,"dauer_ms":2,"mime":"audio/mp4")");
  const Bytes genau = mit_kopf(kopf, std::string(MAX_UMSCHLAG - 34 - kopf.size(), 'a'));
  ASSERT_EQ(genau.size(), MAX_UMSCHLAG);
  EXPECT_EQ(oeffne(genau, K).second.size(), MAX_UMSCHLAG - 34 - kopf.size());
  EXPECT_EQ(meldung<UmschlagZuGross>(Bytes(MAX_UMSCHLAG + 1, 'z')), "Umschlag ueber 32 MiB");
  // Length field 1024 is the largest header.
  const std::string gross = kopf_mit(R"("erstellt":1,"dauer_ms":2,"mime":"audio/mp4","x":")") ;
  const std::string k1024 = gross + std::string(1024 - gross.size() - 2, 'p') + "\"}";
  ASSERT_EQ(k1024.size(), 1024u);
  EXPECT_EQ(lies_kopf(mit_kopf(k1024)).ende, 1030u);
}

TEST(Umschlag, HeaderFieldsAreCheckedStrictly) {
  const struct {
    std::string glieder;
    std::string meldung;  // empty: accepted
  } faelle[] = {
      {R"("erstellt":0,"dauer_ms":0,"mime":"audio/mp4")", ""},
      {R"("erstellt":4102444800000,"dauer_ms":86400000,"mime":"audio/ogg")", ""},
      {R"("erstellt":1,"dauer_ms":1,"mime":"application/x-quorvel-briefkasten","extra":[1])"
       R"(,"zusatz":true)", ""},
      {R"("erstellt":true,"dauer_ms":0,"mime":"audio/mp4")", "Feld erstellt unbrauchbar"},
      {R"("erstellt":1.0,"dauer_ms":0,"mime":"audio/mp4")", "Feld erstellt unbrauchbar"},
      {R"("erstellt":1e3,"dauer_ms":0,"mime":"audio/mp4")", "Feld erstellt unbrauchbar"},
      {R"("erstellt":"1","dauer_ms":0,"mime":"audio/mp4")", "Feld erstellt unbrauchbar"},
      {R"("erstellt":-1,"dauer_ms":0,"mime":"audio/mp4")", "Feld erstellt unbrauchbar"},
      {R"("erstellt":4102444800001,"dauer_ms":0,"mime":"audio/mp4")", "Feld erstellt unbrauchbar"},
      {R"("erstellt":18446744073709551617,"dauer_ms":0,"mime":"audio/mp4")", "Feld erstellt unbrauchbar"},
      {R"("erstellt":18446744073709551615,"dauer_ms":0,"mime":"audio/mp4")", "Feld erstellt unbrauchbar"},
      {R"("erstellt":0,"dauer_ms":86400001,"mime":"audio/mp4")", "Feld dauer_ms unbrauchbar"},
      {R"("erstellt":0,"dauer_ms":0,"mime":"audio/wav")", "mime nicht erlaubt"},
      {R"("erstellt":0,"dauer_ms":0,"mime":"Audio/MP4")", "mime nicht erlaubt"},
      {R"("erstellt":0,"dauer_ms":0,"mime":null)", "mime nicht erlaubt"},
      {R"("erstellt":0,"dauer_ms":0,"mime":7)", "mime nicht erlaubt"},
  };
  for (const auto& f : faelle) {
    const std::string m = meldung<UmschlagFormat>(mit_kopf(kopf_mit(f.glieder)));
    EXPECT_EQ(m, f.meldung.empty() ? "<angenommen>" : f.meldung) << f.glieder;
  }
  // Only the canonical lower-case form of a version-4 UUID is a note id.
  for (const std::string& notiz : std::vector<std::string>{"0F8FAD5B-D9CB-469F-A165-70867728950E", "0f8fad5b-d9cb-369f-a165-70867728950e",
                                  "0f8fad5b-d9cb-469f-c165-70867728950e", "0f8fad5bd9cb469fa16570867728950e",
                                  NOTIZ + "\\n", "x"}) {
    const std::string kopf = R"({"geraet_id":")" + ID + R"(","notiz_id":")" + notiz + R"(","erstellt":0})";
    EXPECT_EQ(meldung<UmschlagFormat>(mit_kopf(kopf)), "notiz_id ist keine UUID v4") << notiz;
  }
  // A member named twice: the last value counts.
  const Kopf k = lies_kopf(mit_kopf(kopf_mit(R"("erstellt":5,"erstellt":6,"dauer_ms":0,"mime":"audio/mp4")")));
  EXPECT_EQ(k.erstellt, 6);
}

TEST(Umschlag, AnyChangedByteFailsTheAuthenticityCheck) {
  const Bytes u = baue(K, ID, NOTIZ, 1, 2, "audio/mp4", "inhalt", NONCE);
  const std::size_t ende = lies_kopf(u).ende;
  int geprueft = 0;
  for (std::size_t i = 0; i < u.size(); ++i) {
    Bytes kaputt = u;
    kaputt[i] = static_cast<char>(kaputt[i] ^ 0x01);
    try {
      lies_kopf(kaputt);
    } catch (const UmschlagFormat&) {
      continue;  // a change the form check already catches
    }
    ++geprueft;
    EXPECT_THROW(oeffne(kaputt, K), UmschlagEchtheit) << "Byte " << i;
  }
  // Every byte from the header's values on through the tag is covered.
  EXPECT_GT(geprueft, static_cast<int>(u.size() - ende));
  try {
    oeffne(u, std::string(32, '\x43'));
    FAIL();
  } catch (const UmschlagEchtheit& e) {
    EXPECT_STREQ(e.what(), "Pruefsumme stimmt nicht");
  }
}

TEST(Umschlag, CallerErrorsAreNotEnvelopeErrors) {
  const Bytes u = baue(K, ID, NOTIZ, 1, 2, "audio/mp4", "x", NONCE);
  for (std::size_t laenge : {31u, 33u}) EXPECT_THROW(oeffne(u, std::string(laenge, 'k')), std::invalid_argument);
  EXPECT_THROW(oeffne("QVN", std::string(31, 'k')), UmschlagFormat);
  try {
    baue(std::string(16, 'k'), ID, NOTIZ, 1, 2, "audio/mp4", "x", std::string(11, 'n'));
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "K muss 32 Byte lang sein");
  }
  try {
    baue(K, ID, NOTIZ, 1, 2, "audio/mp4", "x", std::string(11, 'n'));
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Nonce muss 12 Byte lang sein");
  }
  EXPECT_THROW(baue(K, ID, NOTIZ, 1, 2, std::string(70000, 'm'), "x"), std::invalid_argument);
}

}  // namespace
}  // namespace quorvel::handy::umschlag
