#include "sessions/sitzung_export/pdf/pdf.h"

#include <gtest/gtest.h>
#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-page.h>

#include <QtGui/QGuiApplication>

#include <memory>
#include <thread>

#include "export_test_helfer.h"

namespace quorvel::sitzung_export {
namespace {

using testing::beginn;
using testing::lies;
using testing::Ordner;

// The process's one GUI application, as the program's main makes it.
void oberflaeche() {
  static int argc = 1;
  static char name[] = "sessions_tests";
  static char* argv[] = {name, nullptr};
  static auto* app = QGuiApplication::instance() ? nullptr : new QGuiApplication(argc, argv);
  (void)app;
}

// The footer as the reader gives it back: its blanks are not always kept.
bool hat_fuss(std::string seite, const std::string& fuss) {
  std::erase(seite, ' ');
  std::string f = fuss;
  std::erase(f, ' ');
  return seite.find(f) != std::string::npos;
}

std::vector<std::string> seiten(const std::filesystem::path& p) {
  const std::string bytes = lies(p);
  std::unique_ptr<poppler::document> d(poppler::document::load_from_raw_data(bytes.data(), static_cast<int>(bytes.size())));
  std::vector<std::string> aus;
  if (!d) return aus;
  for (int i = 0; i < d->pages(); ++i) {
    std::unique_ptr<poppler::page> s(d->create_page(i));
    const auto t = s->text().to_utf8();
    // The layout's own spacing reads as runs of blanks: one blank each.
    std::string text;
    for (char c : t) {
      const bool leer = c == ' ' || c == '\n' || c == '\f' || c == '\r';
      if (!leer || (!text.empty() && text.back() != ' ')) text.push_back(leer ? ' ' : c);
    }
    aus.push_back(text);
  }
  return aus;
}

TEST(ExportPdf, OnePageWithTitleHeaderAndItsNumber) {
  oberflaeche();
  Ordner o;
  const auto p = schreibe_pdf(o.pfad, "  ", beginn(), 61, Json::array());
  EXPECT_EQ(p.filename(), "2026-10-10 09-30.pdf");
  const auto s = seiten(p);
  ASSERT_EQ(s.size(), 1u);
  EXPECT_NE(s[0].find("2026-10-10 09:30"), std::string::npos);
  EXPECT_TRUE(hat_fuss(s[0], "1 / 1"));
  EXPECT_EQ(lies(p).rfind("%PDF-", 0), 0u);
}

TEST(ExportPdf, MarkupInTheTextIsTextAndEveryPageIsNumbered) {
  oberflaeche();
  Ordner o;
  Json saetze = Json::array();
  for (int i = 0; i < 160; ++i) {
    saetze.push_back({{"spur", i % 2 ? "mikro" : "desktop"}, {"start_s", i * 10.0}, {"ende_s", i * 10.0 + 5}, {"text", "Satz <b>&\"" + std::to_string(i) + "\""}});
  }
  Optionen opt;
  opt.zusammenfassung = {{"punkte", Json::array({"ohne Zeit"})}};
  const auto s = seiten(schreibe_pdf(o.pfad, "Lang", beginn(), 1600, saetze, opt));
  ASSERT_GE(s.size(), 3u);
  const std::string n = std::to_string(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) EXPECT_TRUE(hat_fuss(s[i], std::to_string(i + 1) + " / " + n)) << i;
  EXPECT_NE(s[0].find("Satz <b>&\"0\""), std::string::npos);
  EXPECT_NE(s[0].find("Das Wichtigste"), std::string::npos);
}

TEST(ExportPdf, TheHtmlEscapesEveryOutsideTextAndLeavesOutAnEmptySummary) {
  const auto wer = _wer_fn("Du", "Andere");
  const std::string h = _pdf_html("<T>", beginn(), 0,
                                  Json::array({{{"spur", "datei"}, {"start_s", 1}, {"text", "a'b"}}}), wer,
                                  Json{{"worum", ""}}, BESCHRIFTUNG());
  EXPECT_EQ(h, R"(<h1 style="font-size:20pt;margin:0 0 4pt 0;">&lt;T&gt;</h1>)"
               R"(<p style="color:#808080;margin:0 0 14pt 0;">2026-10-10 09:30 · 00:00:00</p>)"
               R"(<p style="margin:0 0 8pt 0;"><span style="color:#808080;">[00:00:01]</span> a&#x27;b</p>)");
}

}  // namespace
}  // namespace quorvel::sitzung_export
