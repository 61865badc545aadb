#include "proposal/pricing.h"

#include "proposal/field_names.h"

namespace orcavix {

std::optional<double> derivedPrice(ValueMode mode, bool typedIsUnit, std::optional<double> typed,
                                   std::optional<double> quantity, bool rowEditing)
{
    if (mode != (typedIsUnit ? ValueMode::Unit : ValueMode::Total) || !rowEditing)
        return std::nullopt;
    const double q = quantity.value_or(0);
    if (!(q > 0))
        return std::nullopt;
    const double v = typed.value_or(0);
    if (!(v > 0))
        return 0.0;
    // Stored in full precision; only the display rounds.
    return typedIsUnit ? v * q : v / q;
}

namespace {

std::optional<double> number(const Value &v)
{
    if (v.kind() == Value::Kind::Float)
        return v.asFloat();
    if (v.kind() == Value::Kind::Integer)
        return v.asInteger();
    return std::nullopt;
}

} // namespace

void attachPricingRules(TablePair &pair, std::function<ValueMode()> mode)
{
    Table &items = pair.items();
    auto hook = [&items, mode](bool typedIsUnit) {
        return [&items, mode, typedIsUnit](const Value &newValue) {
            auto other = derivedPrice(mode(), typedIsUnit, number(newValue),
                                      number(items.value(fields::Qtde)), items.isEditing());
            if (other)
                items.setValue(typedIsUnit ? fields::ValorTotal : fields::Valor,
                               Value::number(*other));
        };
    };
    items.props(fields::Valor).onValidate = hook(true);
    items.props(fields::ValorTotal).onValidate = hook(false);
}

} // namespace orcavix
