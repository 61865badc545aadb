#pragma once
#include <cstdint>
#include <vector>

namespace orcavix {

struct DecimalDigits; // text_forms.h

// The decimal a finite double stands for: the shortest that reads back as it
// (std::to_chars's), as mantissa x 10^exponent (the mantissa may end in
// zeros); zero is {0, 0}. For a number typed, pasted or read with up to 15
// significant digits, exactly those digits (the file's 16-digit form may end
// in a stray digit, 9813.7818 writing 9813.781800000001, yet reads back as
// the same double).
struct StoredDecimal
{
    int64_t mantissa = 0;
    int exponent = 0;
};
StoredDecimal storedDecimal(double v);

// An exact sum of stored decimals and of products of two of them, for totals
// whose printed digits must be those of the decimal sum: adding doubles puts
// binary noise into the last decimals (a sum ending in ...,1975 showed
// ...,197). Nothing is rounded until the sum is read, and a term taken out
// again leaves the sum as it was, so a total can be kept row by row.
// Non-finite terms make the sum non-finite, as they would a sum of doubles.
class DecimalSum
{
public:
    void add(double v) { addTerm(v, 1.0, false); }
    void subtract(double v) { addTerm(v, 1.0, true); }
    void addProduct(double a, double b) { addTerm(a, b, false); }
    void subtractProduct(double a, double b) { addTerm(a, b, true); }

    bool isFinite() const { return m_nan == 0 && m_posInf == 0 && m_negInf == 0; }
    // The double nearest to the sum (rounded once); infinite beyond the
    // double range or with an infinite term, NaN with a NaN term or
    // infinities of both signs.
    double value() const;
    // The sum's significant digits, all of them, exactly; zero is "0" and
    // never negative. Only for a finite sum.
    DecimalDigits digits() const;

private:
    __extension__ typedef __int128 Int128;
    __extension__ typedef unsigned __int128 UInt128;

    void addTerm(double a, double b, bool subtract);
    void deposit(UInt128 magnitude, int exponent, bool negative);
    void flushFast();

    // Terms small and coarse enough are added at once to one integer of
    // 10^-FastScale units; the rest, and that integer every so often, go to
    // limbs of nine digits (m_limbs[i] counts 10^(9 (m_lowLimb + i))), kept
    // without carrying until they are read.
    Int128 m_fast = 0;
    uint32_t m_fastTerms = 0;
    std::vector<int64_t> m_limbs;
    int m_lowLimb = 0;
    uint32_t m_slowTerms = 0;
    int64_t m_posInf = 0;
    int64_t m_negInf = 0;
    int64_t m_nan = 0;
};

} // namespace orcavix
