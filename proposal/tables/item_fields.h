#pragma once
#include "proposal/tables/proposal_record.h"

#include <string_view>
#include <vector>

namespace orcavix {

// The positions of the item fields the program works with, resolved once
// when the item table opens, so that no row is read by looking a name up.
// A proposal file's packet may lack any of them: its position is Absent.
struct ItemFields
{
    static constexpr int Absent = -1;

    int idItem = Absent;
    int item = Absent;
    int idProd = Absent;
    int descProd = Absent;
    int un = Absent;
    int qtde = Absent;
    int valor = Absent;
    int valorTotal = Absent;
    int informarMarca = Absent;
    int marca = Absent;

    ItemFields() = default;
    explicit ItemFields(const std::vector<FieldDef> &fields);

    // The member above holding a field's position, for a name resolved once
    // and read many times; null for a name not among them.
    using Slot = int ItemFields::*;
    static Slot slotOf(std::string_view name);

    // The position of one of the fields above by its name; Absent for a
    // name not among them or not in the table.
    int operator[](std::string_view name) const;
};

} // namespace orcavix
