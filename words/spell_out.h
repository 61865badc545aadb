#pragma once
#include <cstdint>
#include <string>

namespace orcavix {

// The cardinal number in Brazilian Portuguese words (masculine), exactly as
// ICU's spell-out rules write it, in UTF-8: 45320 gives "quarenta e cinco mil
// trezentos e vinte", -5 "menos cinco". Throws Error when ICU has no rules.
std::string spellOutCardinal(int64_t number);

} // namespace orcavix
