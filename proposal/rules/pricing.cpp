/*
 * Keeps the unit price and line total of an item row consistent. A validate hook on either field
 * computes the other price from the quantity and stores it, or throws when the file cannot carry
 * the result. derivedPrice holds the arithmetic and deriveOtherPrice does the table access.
 * attachPricingRules installs both hooks with a mode callback that is read again at each store.
 */
#include "proposal/rules/pricing.h"

#include "proposal/base/error.h"
#include "proposal/tables/field_names.h"
#include "proposal/values/text_forms.h"

#include <cmath>

namespace orcavix {

std::optional<double> derivedPrice(ValueMode mode, bool typedIsUnit, std::optional<double> typed,
                                   std::optional<double> quantity, bool rowEditing)
{
    // The rule acts only when the typed field matches the mode: typing Valor in Total mode, for
    // example, leaves ValorTotal untouched.
    if (mode != (typedIsUnit ? ValueMode::Unit : ValueMode::Total) || !rowEditing)
        return std::nullopt;
    const double q = quantity.value_or(0);
    // The negated comparison makes a NaN quantity yield nothing too.
    if (!(q > 0))
        return std::nullopt;
    // Example: a typed unit of 2.5 with quantity 4 gives a total of 10; a typed total of 10 gives
    // a unit of 2.5; a typed 0 or a negative value gives 0.
    const double v = typed.value_or(0);
    if (!(v > 0))
        return 0.0;
    // Stored in full precision; only the display rounds.
    return typedIsUnit ? v * q : v / q;
}

bool fileCanCarry(double value)
{
    // The largest doubles round up past the range in the file's 16 digits.
    return std::isfinite(value) && parseDecimalText(formatDecimal(value)).has_value();
}

namespace {

void deriveOtherPrice(Table &items, ValueMode mode, bool typedIsUnit, const Value &newValue)
{
    const ItemFields &f = items.itemFields();
    const int qtde = items.requireField(f.qtde, fields::Qtde);
    const auto other = derivedPrice(mode, typedIsUnit, newValue.asNumber(),
                                    items.value(qtde).asNumber(), items.isEditing());
    if (!other)
        return;
    if (!fileCanCarry(*other))
        throw Error(typedIsUnit ? "O Valor Total calculado (Valor × Quantidade) é grande demais "
                                  "para o arquivo da proposta."
                                : "O Valor calculado (Valor Total ÷ Quantidade) é grande demais "
                                  "para o arquivo da proposta.");
    const int derived = typedIsUnit ? items.requireField(f.valorTotal, fields::ValorTotal)
                                    : items.requireField(f.valor, fields::Valor);
    items.setValue(derived, Value::number(*other));
}

} // namespace

void cdsItensValorValidate(Table &items, ValueMode mode, const Value &newValue)
{
    deriveOtherPrice(items, mode, true, newValue);
}

void cdsItensValorTotalValidate(Table &items, ValueMode mode, const Value &newValue)
{
    deriveOtherPrice(items, mode, false, newValue);
}

void attachPricingRules(TablePair &pair, std::function<ValueMode()> mode)
{
    Table &items = pair.items();
    // The lambdas capture items by reference, so the Table must outlive the hooks; the mode
    // callback is copied into each and called on every store.
    items.props(fields::Valor).onValidate = [&items, mode](const Value &v) {
        cdsItensValorValidate(items, mode(), v);
    };
    items.props(fields::ValorTotal).onValidate = [&items, mode](const Value &v) {
        cdsItensValorTotalValidate(items, mode(), v);
    };
}

} // namespace orcavix
