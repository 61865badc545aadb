#include "words/spell_out.h"

#include "proposal/base/error.h"

#include <unicode/locid.h>
#include <unicode/rbnf.h>
#include <unicode/unistr.h>

#include <memory>

namespace orcavix {

std::string spellOutCardinal(int64_t number)
{
    // One formatter per thread: building one costs far more than a number,
    // and ICU formatters are not meant to be shared between threads (the
    // report lays out on one of its own).
    thread_local std::unique_ptr<icu::RuleBasedNumberFormat> format;
    if (!format) {
        UErrorCode status = U_ZERO_ERROR;
        auto made = std::make_unique<icu::RuleBasedNumberFormat>(icu::URBNF_SPELLOUT,
                                                                 icu::Locale("pt", "BR"), status);
        if (U_FAILURE(status))
            throw Error(std::string("Não foi possível escrever o número por extenso (ICU: ") +
                        u_errorName(status) + ")");
        format = std::move(made);
    }
    icu::UnicodeString text;
    format->format(static_cast<int64_t>(number), text);
    std::string utf8;
    text.toUTF8String(utf8);
    return utf8;
}

} // namespace orcavix
