#pragma once
#include "proposal/rules/supplier_profile.h"

#include <QString>

#include <optional>

// The supplier's data kept between proposals ("Guardar como padrão"): one INI
// file in the user's configuration folder, section "Fornecedor", one key per
// field of the supplier window, values in UTF-8. Readable by its owner
// alone: it holds the CPF or CNPJ and the address. A file edited by hand is
// read in UTF-8, UTF-16 with its mark, or Windows-1252.

// <configuration folder>/orcavix/fornecedor.ini
QString supplierDefaultsPath();

// Writes the profile, replacing what was kept (the file is written beside
// and renamed). Throws orcavix::Error "Não foi possível gravar os dados do
// fornecedor guardados "<path>": <why>" when it cannot be written.
void saveSupplierDefaults(const orcavix::SupplierProfile &profile,
                          const QString &path = supplierDefaultsPath());

// The kept profile, in the order of the supplier window's fields; nothing
// when no file is kept or it holds no value but blanks. A file that is not a
// regular one within the small files' limit, or cannot be read, throws
// orcavix::Error naming it and why.
std::optional<orcavix::SupplierProfile>
loadSupplierDefaults(const QString &path = supplierDefaultsPath());
