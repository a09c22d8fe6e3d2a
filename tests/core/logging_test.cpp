#include "core/logging.h"

#include <gtest/gtest.h>

namespace quorvel::logging {
namespace {

class Collect : public Handler {
 public:
  std::vector<std::string> lines;

 protected:
  void emit(const Record& record) override { lines.push_back(format(record)); }
};

class Rewrite : public Filter {
 public:
  bool filter(Record& record) override {
    record.message = "[masked]";
    return true;
  }
};

class DropAll : public Filter {
 public:
  bool filter(Record&) override { return false; }
};

TEST(Logging, RecordsPropagateToParentsAndThresholdsApply) {
  auto root_handler = std::make_shared<Collect>();
  auto child_handler = std::make_shared<Collect>();
  root_handler->set_level(Level::Warning);
  root().add_handler(root_handler);
  get("t1.engine").add_handler(child_handler);
  get("t1").set_level(Level::Info);

  get("t1.engine").debug("hidden {}", 1);
  get("t1.engine").info("start {}", 2);
  get("t1.engine").warning("slow {}", 3);

  EXPECT_EQ(child_handler->lines, (std::vector<std::string>{"t1.engine: start 2", "t1.engine: slow 3"}));
  EXPECT_EQ(root_handler->lines, (std::vector<std::string>{"t1.engine: slow 3"}));
  EXPECT_EQ(get("t1.engine").effective_level(), Level::Info);
  root().remove_handler(root_handler);
  get("t1.engine").set_propagate(false);
}

TEST(Logging, AFilterRewritesTheRecordForEveryLaterHandler) {
  auto first = std::make_shared<Collect>();
  auto second = std::make_shared<Collect>();
  auto silent = std::make_shared<Collect>();
  first->add_filter(std::make_shared<Rewrite>());
  silent->add_filter(std::make_shared<DropAll>());
  Channel& c = get("t2");
  c.set_level(Level::Debug);
  c.set_propagate(false);
  for (auto& h : {first, silent, second}) c.add_handler(h);
  c.log(Level::Error, "dictated secret", "Traceback", "stack");
  EXPECT_EQ(first->lines, (std::vector<std::string>{"t2: [masked]\nTraceback\nstack"}));
  EXPECT_EQ(second->lines, first->lines);
  EXPECT_TRUE(silent->lines.empty());
}

TEST(Logging, MarkersAndFormatters) {
  auto h = std::make_shared<Collect>();
  EXPECT_FALSE(h->marker("_quorvel_protokoll"));
  h->set_marker("_quorvel_protokoll", true);
  EXPECT_TRUE(h->marker("_quorvel_protokoll"));
  h->set_formatter([](const Record& r) { return "[kanal] " + r.channel + ": " + r.message; });
  Channel& c = get("t3");
  c.set_propagate(false);
  c.set_level(Level::Debug);
  c.add_handler(h);
  c.add_handler(h);  // added once only
  c.info("a");
  EXPECT_EQ(h->lines, (std::vector<std::string>{"[kanal] t3: a"}));
}

}  // namespace
}  // namespace quorvel::logging
