#pragma once

#include <QVariantList>

namespace quorvel::history {
class History;
}

// The main bridge's history page state: the store it works on (none
// tolerated) and the trash list as last rebuilt.
namespace quorvel::start {

struct VerlaufFelder {
  history::History* history = nullptr;
  QVariantList trash_items;
};

}  // namespace quorvel::start
