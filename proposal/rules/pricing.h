#pragma once
#include "proposal/tables/table_pair.h"

#include <functional>
#include <optional>

namespace orcavix {

// Which price the user types: "Informar Valor".
enum class ValueMode { None = -1, Unit = 0, Total = 1 };

// The other price of an item row when `typed` is stored into the unit price
// (`typedIsUnit`) or the line total; nothing when the rule does not act
// (another mode, a row not being edited, a quantity not above 0). An empty
// value reads as 0; a price not above 0 makes the other one 0.
std::optional<double> derivedPrice(ValueMode mode, bool typedIsUnit, std::optional<double> typed,
                                   std::optional<double> quantity, bool rowEditing);

// Whether the proposal file can carry a number: finite, and its file text
// reads back as a number.
bool fileCanCarry(double value);

// The validation hooks of Valor and ValorTotal: while `newValue` is being
// stored, the other price of the row follows it. A derived price the file
// cannot carry throws, refusing the typed one.
void cdsItensValorValidate(Table &items, ValueMode mode, const Value &newValue);
void cdsItensValorTotalValidate(Table &items, ValueMode mode, const Value &newValue);

// Installs those hooks; `mode` is asked each time a price is stored.
void attachPricingRules(TablePair &pair, std::function<ValueMode()> mode);

} // namespace orcavix
