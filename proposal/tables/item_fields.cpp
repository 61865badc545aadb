/*
 * Maps the ten item field names to the ItemFields members holding their positions, and fills those
 * members from a table's field definitions. It also finds a member by name, so a caller resolves a
 * name once and then reads the position through the member pointer.
 */
#include "proposal/tables/item_fields.h"

#include "proposal/tables/field_names.h"

#include <array>
#include <utility>

namespace orcavix {

namespace {

constexpr std::array<std::pair<const char *, ItemFields::Slot>, 10> Slots = {{
    {fields::IdItem, &ItemFields::idItem},
    {fields::Item, &ItemFields::item},
    {fields::IdProd, &ItemFields::idProd},
    {fields::DescProd, &ItemFields::descProd},
    {fields::Un, &ItemFields::un},
    {fields::Qtde, &ItemFields::qtde},
    {fields::Valor, &ItemFields::valor},
    {fields::ValorTotal, &ItemFields::valorTotal},
    {fields::InformarMarca, &ItemFields::informarMarca},
    {fields::Marca, &ItemFields::marca},
}};

} // namespace

// Walks the fields from last to first, so with fields Item, Qtde, Item the member item is set to 2
// and then to 0; names outside Slots leave their members Absent.
ItemFields::ItemFields(const std::vector<FieldDef> &fields)
{
    // The first field of a name wins, as a lookup by name finds it.
    for (auto it = fields.rbegin(); it != fields.rend(); ++it)
        for (const auto &[name, slot] : Slots)
            if (it->name == name)
                this->*slot = static_cast<int>(fields.rend() - it - 1);
}

ItemFields::Slot ItemFields::slotOf(std::string_view name)
{
    for (const auto &[known, slot] : Slots)
        if (name == known)
            return slot;
    return nullptr;
}

int ItemFields::operator[](std::string_view name) const
{
    const Slot slot = slotOf(name);
    return slot ? this->*slot : Absent;
}

} // namespace orcavix
