#include "sessions/sitzung_export/word.h"

#include <expat.h>
#include <gtest/gtest.h>
#include <zip.h>

#include "export_test_helfer.h"

namespace quorvel::sitzung_export {
namespace {

using testing::beginn;
using testing::lies;
using testing::Ordner;

// The entries of a package in their stored order, with their texts.
std::vector<std::pair<std::string, std::string>> entpacke(const std::filesystem::path& p) {
  int fehler = 0;
  zip_t* z = zip_open(p.c_str(), ZIP_RDONLY, &fehler);
  EXPECT_NE(z, nullptr);
  std::vector<std::pair<std::string, std::string>> aus;
  if (!z) return aus;
  for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st);
    EXPECT_EQ(st.comp_method, ZIP_CM_DEFLATE) << st.name;
    std::string text(static_cast<std::size_t>(st.size), '\0');
    zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0);
    EXPECT_EQ(zip_fread(f, text.data(), st.size), static_cast<zip_int64_t>(st.size));
    zip_fclose(f);
    aus.emplace_back(st.name, text);
  }
  zip_close(z);
  return aus;
}

bool wohlgeformt(const std::string& xml) {
  XML_Parser p = XML_ParserCreateNS(nullptr, ' ');
  const bool ok = XML_Parse(p, xml.data(), static_cast<int>(xml.size()), 1) == XML_STATUS_OK;
  XML_ParserFree(p);
  return ok;
}

const Json SAETZE = Json::array({
    {{"spur", "mikro"}, {"start_s", 1.0}, {"ende_s", 3.0}, {"text", "Tom & Jerry's \"<Plan>\""}},
    {{"spur", "datei"}, {"start_s", 75.5}, {"ende_s", 80.0}, {"text", "ohne \x01 Namen"}},
});

TEST(ExportWord, APackageOfSixWellFormedPartsInTheirOrder) {
  Ordner o;
  Optionen opt;
  opt.zusammenfassung = {{"worum", "Kurz"}, {"punkte", Json::array({"ohne Zeit", {{"text", "mit"}, {"start_s", 75}}})},
                         {"aufgaben", Json::array({"tun"})}};
  const auto p = schreibe_word(o.pfad, "  Plan  ", beginn(), 61, SAETZE, opt);
  EXPECT_EQ(p.filename(), "Plan 2026-10-10.docx");
  const auto teile = entpacke(p);
  ASSERT_EQ(teile.size(), 6u);
  const std::vector<std::string> namen{"[Content_Types].xml",          "_rels/.rels",     "word/document.xml",
                                       "word/_rels/document.xml.rels", "word/styles.xml", "docProps/core.xml"};
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(teile[i].first, namen[i]);
    EXPECT_TRUE(wohlgeformt(teile[i].second)) << namen[i];
    EXPECT_EQ(teile[i].second.rfind(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><)", 0), 0u);
  }
  const std::string& doc = teile[2].second;
  // Title trimmed in the document, as passed in the properties.
  EXPECT_NE(doc.find(R"(<w:p><w:pPr><w:pStyle w:val="Title"/></w:pPr><w:r><w:t xml:space="preserve">Plan</w:t></w:r></w:p>)"),
            std::string::npos);
  EXPECT_NE(teile[5].second.find("<dc:title>  Plan  </dc:title><dc:creator>Quorvel</dc:creator>"), std::string::npos);
  EXPECT_NE(doc.find(R"(<w:r><w:rPr><w:color w:val="808080"/></w:rPr><w:t xml:space="preserve">[00:01:15] </w:t></w:r>)"),
            std::string::npos);
  EXPECT_NE(doc.find(R"(<w:t xml:space="preserve">1. </w:t></w:r><w:r><w:t xml:space="preserve">ohne Zeit</w:t>)"),
            std::string::npos);
  EXPECT_NE(doc.find("\u2022 tun"), std::string::npos);
  // A speaker in bold, then the grey mark with two spaces each side.
  EXPECT_NE(doc.find(R"(<w:r><w:rPr><w:b/><w:bCs/></w:rPr><w:t xml:space="preserve">Du</w:t></w:r>)"
                     R"(<w:r><w:rPr><w:color w:val="808080"/></w:rPr><w:t xml:space="preserve">  [00:00:01]  </w:t></w:r>)"
                     R"(<w:r><w:t xml:space="preserve">Tom &amp; Jerry&apos;s &quot;&lt;Plan&gt;&quot;</w:t></w:r>)"),
            std::string::npos);
  // No speaker: the mark comes first, without leading spaces; a control character is U+FFFD.
  EXPECT_NE(doc.find(R"(<w:t xml:space="preserve">[00:01:15]  </w:t></w:r><w:r><w:t xml:space="preserve">ohne )"
                     "\uFFFD" " Namen</w:t>"),
            std::string::npos);
  EXPECT_NE(doc.find(R"(<w:pgMar w:top="1417" w:right="1417" w:bottom="1134" w:left="1417" w:header="708" w:footer="708" w:gutter="0"/>)"),
            std::string::npos);
}

TEST(ExportWord, NoSummaryMeansNoHeadingAndTheSameTranscriptTheSameBytes) {
  Ordner o;
  const auto a = schreibe_word(o.pfad, "", beginn(), 0, SAETZE);
  const auto b = schreibe_word(o.pfad, "", beginn(), 0, SAETZE);
  EXPECT_NE(a, b);
  EXPECT_EQ(lies(a), lies(b));
  const std::string doc = entpacke(a).at(2).second;
  EXPECT_EQ(doc.find("Heading"), std::string::npos);
  EXPECT_NE(doc.find(">2026-10-10 09:30</w:t>"), std::string::npos);
}

}  // namespace
}  // namespace quorvel::sitzung_export
