// Numbers on screen and in the file: a display-format pattern and separators
// applied to any double, and texts read as typed numbers and as the file's
// number forms.
#include "fuzz/fuzz_support.h"

#include "proposal/values/display_format.h"
#include "proposal/values/display_formats.h"
#include "proposal/values/text_forms.h"

#include <cmath>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input in(data, size);
    const double value = in.anyDouble();
    orcavix::NumberSeparators seps;
    seps.thousands = std::string(in.textUntil('\n'));
    seps.decimal = std::string(in.textUntil('\n'));
    const std::string_view pattern = in.textUntil('\n');
    const std::string_view text = in.rest();

    // Any separators and pattern: no crash, no undefined behaviour.
    (void)orcavix::formatFloat(value, pattern, seps);
    (void)orcavix::defaultFloatText(value, seps);
    (void)orcavix::parseTypedFloat(text, seps);

    // With the desktop's usual separators and a pattern the program uses,
    // what the screen shows reads back as a number.
    const orcavix::NumberSeparators brazil;
    const char *const used[] = {orcavix::formats::Quantity, orcavix::formats::Money,
                                orcavix::formats::priceFor(0), orcavix::formats::priceFor(2), ""};
    if (std::isfinite(value)) {
        const char *const usedPattern = used[static_cast<unsigned char>(pattern.size()) % 5];
        const orcavix::TypedNumber shown =
            orcavix::parseTypedFloat(orcavix::formatFloat(value, usedPattern, brazil), brazil);
        FUZZ_CHECK(shown.valid && shown.value);
        FUZZ_CHECK(
            orcavix::parseTypedFloat(orcavix::defaultFloatText(value, brazil), brazil).valid);
        // The JSON form reads back as the very same double.
        FUZZ_CHECK(orcavix::parseDecimalText(orcavix::shortestDecimal(value)) == value);
    }

    // The file's forms.
    (void)orcavix::parseIntegerText(text);
    if (const auto d = orcavix::parseDecimalText(text))
        FUZZ_CHECK(!std::isinf(*d) && !std::isnan(*d));
    (void)orcavix::formatDecimal(value);
    return 0;
}
