#pragma once
#include "proposal/values/value.h"

namespace orcavix {

class Table;

// An item asks for its brand when InformarMarca is exactly "V".
inline bool asksForBrand(const Value &informarMarca)
{
    return informarMarca.kind() == Value::Kind::Bytes && informarMarca.asBytes() == "V";
}

// True when some item of the current proposal record asks for its brand.
// Reads the rows without moving the item cursor.
bool anyItemAsksForBrand(const Table &items);

// True when the current item row asks for its brand.
bool currentItemAsksForBrand(const Table &items);

} // namespace orcavix
