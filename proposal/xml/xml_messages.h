#pragma once
#include <libxml/xmlerror.h>

#include <string>
#include <string_view>

// Why a file could not be read, in the user's words: Portuguese sentences
// for libxml2's errors and for the limits and checks of our own. They go
// into the "Erro no XML:" message as its reason; the line and column
// stay beside them.
namespace orcavix::xml {

// "Erro no XML:" message as the user sees it.
std::string parseErrorMessage(std::string_view reason, int line, int column);

// The reason of a libxml2 error by its code, with the names it concerns; a
// code without a sentence of its own gets a general one that gives the code.
std::string parserReason(const xmlError &error);

namespace reasons {
inline constexpr const char *ExpansionTooLarge = "o arquivo expande entidades além do limite";
inline constexpr const char *EntitiesTooDeep =
    "as entidades do arquivo se referem umas às outras em níveis demais";
inline constexpr const char *OutOfMemory = "não há memória suficiente para ler o arquivo";
inline constexpr const char *DocumentEmpty = "o arquivo está vazio ou não contém XML";
} // namespace reasons

// Elements nested more than `limit` deep.
std::string elementsTooDeep(int limit);
// A reference to an external entity, which is never read.
std::string externalEntity(const std::string &name);

} // namespace orcavix::xml
