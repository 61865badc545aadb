#pragma once
#include "proposal/supplier_profile.h"

#include <QString>

#include <optional>

// The supplier's data kept between proposals ("Guardar como padrão"): one INI
// file in the user's configuration folder, section "Fornecedor", one key per
// field of the supplier window, values in UTF-8.

// <configuration folder>/orcavix/fornecedor.ini
QString supplierDefaultsPath();

// Writes the profile, replacing what was kept (the file is replaced whole).
// Throws orcavix::Error naming the file when it cannot be written.
void saveSupplierDefaults(const orcavix::SupplierProfile &profile,
                          const QString &path = supplierDefaultsPath());

// The kept profile, in the order of the supplier window's fields; nothing
// when no file is kept or it holds no value but blanks.
std::optional<orcavix::SupplierProfile>
loadSupplierDefaults(const QString &path = supplierDefaultsPath());
