#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

#include "core/crypto_store.h"
#include "data_folders.h"
#include "dictation/textrules/dictionary_store.h"

namespace quorvel::dictionary {
namespace {

namespace fs = std::filesystem;

class DictionaryExchange : public testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    set_account("");
  }
  fs::path datei(const std::string& inhalt) {
    const fs::path p = work() / "import.csv";
    std::ofstream(p, std::ios::binary) << inhalt;
    return p;
  }
};

Record beispiel() {
  return Record::parse(R"({"replacements": {"cloud code": "Claude, Code", "x": "y"},
                           "terms": ["sag \"hi\"", "API"], "blockwords": ["mist"], "_counts": {"Q": 1}})");
}

TEST_F(DictionaryExchange, ExportsEmptyAndFullRecordsAndReadsThemBack) {
  Record leer = empty_record();
  EXPECT_EQ(to_csv(&leer), "type,source,target\r\n");
  const Record data = beispiel();
  const std::string csv = to_csv(&data);
  EXPECT_EQ(csv,
            "type,source,target\r\nreplacement,cloud code,\"Claude, Code\"\r\nreplacement,x,y\r\n"
            "term,\"sag \"\"hi\"\"\",\r\nterm,API,\r\nblock,mist,\r\n");
  Record wieder = from_csv(csv, nullptr);
  Record ohne_counts = data;
  ohne_counts.erase("_counts");
  EXPECT_EQ(wieder, ohne_counts);
  Record gleich = data;
  from_csv(csv, &gleich);
  EXPECT_EQ(gleich, data);
}

TEST_F(DictionaryExchange, MergeRules) {
  Record data = beispiel();
  from_csv(
      "\xEF\xBB\xBF" "TYPE, Source, TARGET\n"
      " TERM ,api,\nterm,API,\nreplacement,x,z\nreplacement,cloud code,\nfoo,bar,baz\nterm\n"
      "block, , \nblock,neu\ntype,source,target\n",
      &data);
  EXPECT_EQ(data["terms"], Record::parse(R"(["sag \"hi\"", "API", "api"])"));
  EXPECT_EQ(data["replacements"], Record::parse(R"({"cloud code": "Claude, Code", "x": "z"})"));
  EXPECT_EQ(data["blockwords"], Record::parse(R"(["mist", "neu"])"));
}

TEST_F(DictionaryExchange, StopsAfterTenThousandUnreadableRecords) {
  std::string text = "term,vorher,\n";
  for (int i = 0; i < 10000; ++i) text += "term,a\"b,\n";
  text += "term,noch,\n";  // still read: the limit is not yet passed
  text += "term,x\"y,\nterm,danach,\n";
  const Record r = import_from(datei(text), nullptr);
  EXPECT_EQ(r["terms"], Record::parse(R"(["vorher", "noch"])"));
  EXPECT_EQ(load()["terms"], r["terms"]);
}

TEST_F(DictionaryExchange, ImportDecodesMergesAndSaves) {
  Record data = empty_record();
  data["_counts"] = Record::object();
  const Record r = import_from(datei(std::string("\xFF\xFEt\0e\0r\0m\0,\0\xFC\0\n\0", 16)), &data);
  EXPECT_EQ(r["terms"], Record::parse(R"(["ü"])"));
  EXPECT_EQ(load(), r);
  EXPECT_EQ(import_from(datei(""), nullptr), r);  // an empty file saves what is there
  EXPECT_THROW(import_from(work() / "fehlt.csv", nullptr), std::system_error);
}

TEST_F(DictionaryExchange, ExportWritesTheStoredRecordWhenGivenNone) {
  Record data = beispiel();
  save(data);
  const fs::path p = export_to(work() / "out.csv", nullptr);
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  EXPECT_EQ(s.str(), to_csv(&data));
  EXPECT_THROW(export_to(work() / "kein" / "ordner.csv", &data), std::system_error);
}

}  // namespace
}  // namespace quorvel::dictionary
