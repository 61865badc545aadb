/*
 * Moves the supplier's data between a proposal record and a profile held apart from it:
 * supplierProfileOf reads the supplier window's fields from the current record, and
 * fillSupplierFields writes a profile back into only those fields still blank.
 * questionBeforeKeeping checks a profile's tax number and CEP before it is kept. Blank throughout
 * means empty or only spaces.
 */
#include "proposal/rules/supplier_profile.h"

#include "proposal/rules/tax_ids.h"
#include "proposal/tables/table_pair.h"

#include <algorithm>

namespace orcavix {

namespace {

bool blank(const std::string &s)
{
    return std::all_of(s.begin(), s.end(), [](char c) { return c == ' '; });
}

std::string fieldOf(const SupplierProfile &profile, std::string_view field)
{
    for (const auto &[name, value] : profile)
        if (name == field)
            return value;
    // A field the profile lacks reads as empty, and so as blank.
    return {};
}

} // namespace

std::string questionBeforeKeeping(const SupplierProfile &profile)
{
    std::string doubts;
    const std::string number = fieldOf(profile, fields::CNPJCPF);
    // Any Tipo but "F", an empty one included, gets the CNPJ check.
    const bool cpf = fieldOf(profile, fields::Tipo) == "F";
    if (!blank(number) && !(cpf ? isValidCpf(number) : isValidCnpj(number)))
        doubts += cpf ? "O CPF informado não é válido. " : "O CNPJ informado não é válido. ";
    const std::string cep = fieldOf(profile, fields::CEP);
    // Only digits count, so "01310-100" passes and "1310-100" is questioned.
    if (!blank(cep) &&
        std::count_if(cep.begin(), cep.end(), [](char c) { return c >= '0' && c <= '9'; }) != 8)
        doubts += "O CEP informado não tem oito dígitos. ";
    return doubts.empty() ? doubts : doubts + "Guardar assim mesmo?";
}

bool requiredFieldFilled(const Value &value)
{
    switch (value.kind()) {
    case Value::Kind::Integer:
        return value.asInteger() != 0;
    case Value::Kind::Float:
        return value.asFloat() != 0;
    case Value::Kind::Bytes:
        // Bytes compare unsigned, so one from 0x80 up counts as filled.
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
        // A blank profile value is skipped, so filling never clears a field.
        if (blank(value) || header.fieldIndex(field) < 0 || !blank(header.asString(field)))
            continue;
        header.setText(field, value);
        ++filled;
    }
    return filled;
}

} // namespace orcavix
