/*
 * Reads the InformarMarca column of the item table; a missing column (index below 0) or an
 * inactive table answers false.
 */
#include "proposal/rules/brand_rule.h"

#include "proposal/tables/table_pair.h"

namespace orcavix {

bool anyItemAsksForBrand(const Table &items)
{
    const int field = items.itemFields().informarMarca;
    if (field < 0 || !items.isActive())
        return false;
    for (int r = 0; r < items.recordCount(); ++r) {
        if (asksForBrand(items.rowValues(r)[field]))
            return true;
    }
    return false;
}

bool currentItemAsksForBrand(const Table &items)
{
    const int field = items.itemFields().informarMarca;
    // A recNo below 0 means there is no current row, so value() is never read.
    return field >= 0 && items.isActive() && items.recNo() >= 0 && asksForBrand(items.value(field));
}

} // namespace orcavix
