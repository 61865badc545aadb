#pragma once
#include "proposal/tables/field_names.h"
#include "proposal/values/value.h"

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace orcavix {

class Table;

// The supplier's own data as the supplier window edits it, kept apart from
// any proposal so the next proposal can start from it.

// The fields the supplier window shows, in its tab order.
inline constexpr std::array<const char *, 19> SupplierWindowFields = {fields::Nome,
                                                                      fields::Microempresa,
                                                                      fields::Endereco,
                                                                      fields::Numero,
                                                                      fields::Complemento,
                                                                      fields::Bairro,
                                                                      fields::Cidade,
                                                                      fields::Estado,
                                                                      fields::CEP,
                                                                      fields::Email,
                                                                      fields::Telefone,
                                                                      fields::Fax,
                                                                      fields::Celular,
                                                                      fields::Tipo,
                                                                      fields::CNPJCPF,
                                                                      fields::IERG,
                                                                      fields::InscricaoMunicipal,
                                                                      fields::NomeContador,
                                                                      fields::TelefoneContador};

// The fields the supplier window requires, in the order it checks them; the
// check before sending asks for the same.
inline constexpr std::array<const char *, 9> SupplierRequiredFields = {
    fields::Nome,   fields::Microempresa, fields::Endereco, fields::Numero, fields::Cidade,
    fields::Estado, fields::CNPJCPF,      fields::CEP,      fields::Tipo};

// Whether a required field is filled: a text holding more than blanks and
// control characters, or a number other than 0. A null never is.
bool requiredFieldFilled(const Value &value);

// Field name and value (Windows-1252, as the record holds it), in the order
// of SupplierWindowFields; fields the profile lacks are left out.
using SupplierProfile = std::vector<std::pair<std::string, std::string>>;

// What to ask before keeping a profile whose CPF or CNPJ (by Tipo: "F" a
// CPF, anything else a CNPJ, as the supplier window takes it) has wrong check
// digits, or whose CEP has not eight digits: one question naming each ("O
// CNPJ informado não é válido. Guardar assim mesmo?"), in UTF-8. Empty when
// nothing is in doubt; a blank field is no doubt.
std::string questionBeforeKeeping(const SupplierProfile &profile);

// The supplier fields of the current proposal record (a field the table
// lacks is left out).
SupplierProfile supplierProfileOf(const Table &header);

// True when the profile holds no value but blanks.
bool isBlank(const SupplierProfile &profile);

// True when every supplier field of the current proposal record is empty or
// blank: a proposal the supplier has not filled in yet.
bool supplierFieldsEmpty(const Table &header);

// Assigns the profile's values to the current proposal record through the
// tables' storing rules, as ordinary unposted changes. Only empty fields are
// filled: a value already in the record is never replaced. Returns how many
// fields were filled.
int fillSupplierFields(Table &header, const SupplierProfile &profile);

} // namespace orcavix
