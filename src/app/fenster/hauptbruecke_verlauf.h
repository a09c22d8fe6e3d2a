#pragma once

#include <QVariantList>

// The main bridge's history page state: the trash list as last rebuilt.
namespace quorvel::fenster {

struct VerlaufFelder {
  QVariantList trash_items;
};

}  // namespace quorvel::fenster
