#pragma once
#include "proposal/tables/table_pair.h"

#include <string>

// Says, in Portuguese and one line per record, which changes of the tables
// are still pending and what each one is: "item 2: Valor 4,00; ValorTotal
// 12,00", "item 3: exclusão do item", "a proposta: Nome "ACME"". After a
// save, these are exactly the changes the file refused. At most `limit` lines,
// then a count of the rest. UTF-8.
std::string describePendingChanges(const orcavix::TablePair &pair, int limit = 10);
