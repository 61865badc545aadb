#pragma once
#include <cstdint>
#include <string>

namespace bench {

// The bytes of a UTF-8 proposal file with one proposal of `itemCount` priced
// items in shuffled Item order. The same count and seed always give the same bytes.
std::string generateProposalFile(int itemCount, uint32_t seed = 20260101);

} // namespace bench
