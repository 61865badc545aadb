#include "words/spell_out.h"

#include "proposal/error.h"

#include <unicode/locid.h>
#include <unicode/rbnf.h>
#include <unicode/unistr.h>

namespace orcavix {

std::string spellOutCardinal(int64_t number)
{
    // A formatter per call: one call per printed total, and ICU formatters
    // are not meant to be shared between threads (the report lays out on one).
    UErrorCode status = U_ZERO_ERROR;
    icu::RuleBasedNumberFormat format(icu::URBNF_SPELLOUT, icu::Locale("pt", "BR"), status);
    if (U_FAILURE(status))
        throw Error(std::string("Não foi possível escrever o número por extenso (ICU: ") +
                    u_errorName(status) + ")");
    icu::UnicodeString text;
    format.format(static_cast<int64_t>(number), text);
    std::string utf8;
    text.toUTF8String(utf8);
    return utf8;
}

} // namespace orcavix
