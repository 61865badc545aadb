#pragma once

// The display formats of the proposal's numbers, on screen and on paper.
namespace orcavix::formats {

// Quantities: up to four decimals, shown only when present.
inline constexpr const char *Quantity = "###,###,##0.####";
// Prices and totals as the report prints them and the grid starts.
inline constexpr const char *Money = "###,###,##0.000";

// Prices for a "Casas Decimais" choice (0: two, 1: three, 2: four places);
// empty for no choice (the default float text).
inline const char *priceFor(int decimalChoice)
{
    switch (decimalChoice) {
    case 0:
        return "###,###,##0.00";
    case 1:
        return Money;
    case 2:
        return "###,###,##0.0000";
    default:
        return "";
    }
}

} // namespace orcavix::formats
