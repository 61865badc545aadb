#pragma once
#include "proposal/values/value.h"

#include <vector>

namespace orcavix {

// Reading a row's values without trusting the packet's field set.

// The value of a field of a row; null when the row has no such field (-1).
inline const Value &valueAt(const std::vector<Value> &row, int field)
{
    static const Value null;
    return field >= 0 && static_cast<size_t>(field) < row.size() ? row[field] : null;
}

} // namespace orcavix
