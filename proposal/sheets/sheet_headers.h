#pragma once
#include <string>
#include <string_view>

namespace orcavix {

// What the headers and labels of a price sheet say, whatever file the sheet
// came in: the words compared without case, accents, dots, blanks and "R$".

// A longer cell is neither a header nor a label.
inline constexpr size_t MaxHeaderBytes = 200;

// The columns an import reads.
enum class SheetColumnKind { None, Item, Valor, ValorTotal, Marca };

// The column a header names. Item: "Item", "Nº Item", "Nº", "N.º", "No.",
// "Número do Item". Valor: "Valor", "Preço", "Valor Unitário", "Valor Unit.",
// "VLR. UNITÁRIO", "Vl. Unitário", "Preço Unit. (R$)", "Unitário". ValorTotal:
// "Valor Total", "Vlr. Total", "Preço Total", "P. Total", "Total". Marca:
// "Marca", "Marca/Modelo", "Marca e Modelo", "Marca Ofertada". Words run together ("ValorTotal")
// count as apart; a part in parentheses is left out. Anything else is None, so a header with one
// unknown word ("Valor Estimado") is not taken for a price.
SheetColumnKind sheetColumnKind(std::string_view utf8);

// A header that names no price however its cells read: quantity, unit,
// description, lot, code and the export's "Marca Solicitada".
bool isKnownNonPriceHeader(std::string_view utf8);

// A header with a word of prices in it (valor, preço, vlr, vl, unit, total,
// R$), inside parentheses too.
bool looksLikePriceHeader(std::string_view utf8);

// A cell that labels a row of totals: "Total", "Subtotal:", "Valor Global",
// "Total Geral (R$)", "Soma", maybe with the amount after it.
bool isTotalsLabel(std::string_view utf8);

} // namespace orcavix
