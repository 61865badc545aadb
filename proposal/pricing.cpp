/*
 * Keeps an item's unit price and total price in step. When one of the two is validated during a
 * row edit, the other is recomputed from it and the quantity. attachPricingRules hooks this into
 * the item table's validate callbacks.
 */
#include "proposal/pricing.h"

#include "proposal/field_names.h"

namespace orcavix {

std::optional<double> derivedPrice(ValueMode mode, bool typedIsUnit, std::optional<double> typed,
                                   std::optional<double> quantity, bool rowEditing)
{
    // Derives only when the typed field is the one the mode drives and a row is being edited.
    if (mode != (typedIsUnit ? ValueMode::Unit : ValueMode::Total) || !rowEditing)
        return std::nullopt;
    const double q = quantity.value_or(0);
    // A missing, zero, negative or NaN quantity gives nothing, so there is never a division by
    // zero.
    if (!(q > 0))
        return std::nullopt;
    const double v = typed.value_or(0);
    // A missing or non-positive price sets the other field to 0. A unit price of 2.5 with quantity
    // 4 gives a total of 10, and a total of 10 gives a unit price of 2.5.
    if (!(v > 0))
        return 0.0;
    // Stored in full precision; only the display rounds.
    return typedIsUnit ? v * q : v / q;
}

namespace {

void derivePrice(Table &items, ValueMode mode, bool typedIsUnit, const Value &typed)
{
    auto other = derivedPrice(mode, typedIsUnit, typed.asNumber(),
                              items.value(fields::Qtde).asNumber(), items.isEditing());
    if (other)
        items.setValue(typedIsUnit ? fields::ValorTotal : fields::Valor, Value::number(*other));
}

} // namespace

void cdsItensValorValidate(Table &items, ValueMode mode, const Value &newValue)
{
    derivePrice(items, mode, true, newValue);
}

void cdsItensValorTotalValidate(Table &items, ValueMode mode, const Value &newValue)
{
    derivePrice(items, mode, false, newValue);
}

void attachPricingRules(TablePair &pair, std::function<ValueMode()> mode)
{
    Table &items = pair.items();
    items.props(fields::Valor).onValidate = [&items, mode](const Value &v) {
        cdsItensValorValidate(items, mode(), v);
    };
    items.props(fields::ValorTotal).onValidate = [&items, mode](const Value &v) {
        cdsItensValorTotalValidate(items, mode(), v);
    };
}

} // namespace orcavix
