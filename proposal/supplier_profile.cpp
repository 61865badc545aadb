/*
 * Reads a proposal header's supplier fields into a profile of name and text pairs. It tells
 * whether a profile, or a header's supplier fields, hold nothing but spaces, and it copies a
 * profile's texts into a header's blank fields. Blank here means spaces only, so an empty text
 * counts as blank.
 */
#include "proposal/supplier_profile.h"

#include "proposal/table_pair.h"

#include <algorithm>

namespace orcavix {

namespace {

bool blank(const std::string &s)
{
    return std::all_of(s.begin(), s.end(), [](char c) { return c == ' '; });
}

} // namespace

bool requiredFieldFilled(const Value &value)
{
    switch (value.kind()) {
    case Value::Kind::Integer:
        // A zero number counts as unfilled, so a required quantity of 0 is not filled; a text
        // counts as filled once any character is above a space.
        return value.asInteger() != 0;
    case Value::Kind::Float:
        return value.asFloat() != 0;
    case Value::Kind::Bytes:
        return std::any_of(value.asBytes().begin(), value.asBytes().end(),
                           [](char c) { return static_cast<unsigned char>(c) > ' '; });
    case Value::Kind::Null:
        break;
    }
    return false;
}

SupplierProfile supplierProfileOf(const Table &header)
{
    SupplierProfile profile;
    for (const char *field : SupplierWindowFields)
        if (header.fieldIndex(field) >= 0)
            profile.emplace_back(field, header.asString(field));
    return profile;
}

bool isBlank(const SupplierProfile &profile)
{
    return std::all_of(profile.begin(), profile.end(),
                       [](const auto &entry) { return blank(entry.second); });
}

bool supplierFieldsEmpty(const Table &header)
{
    return isBlank(supplierProfileOf(header));
}

int fillSupplierFields(Table &header, const SupplierProfile &profile)
{
    int filled = 0;
    for (const auto &[field, value] : profile) {
        // A profile text that is blank, a field the header lacks and a field already holding text
        // are all passed over. The count returned is only of fields written, each through setText,
        // which fits the text and starts an edit when none is open.
        if (blank(value) || header.fieldIndex(field) < 0 || !blank(header.asString(field)))
            continue;
        header.setText(field, value);
        ++filled;
    }
    return filled;
}

} // namespace orcavix
