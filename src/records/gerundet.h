#pragma once

#include "core/gerundet.h"

namespace quorvel::records {

using zahl::gerundet;

}  // namespace quorvel::records
