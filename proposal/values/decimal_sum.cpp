#include "proposal/values/decimal_sum.h"

#include "proposal/values/text_forms.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>

namespace orcavix {

namespace {

__extension__ typedef __int128 Int128;
__extension__ typedef unsigned __int128 UInt128;

constexpr int64_t LimbBase = 1000000000;
constexpr int LimbDigits = 9;

constexpr std::array<UInt128, 39> powersOfTen()
{
    std::array<UInt128, 39> p{};
    p[0] = 1;
    for (size_t i = 1; i < p.size(); ++i)
        p[i] = p[i - 1] * 10;
    return p;
}
constexpr std::array<UInt128, 39> Pow10 = powersOfTen();

// The fast integer counts 10^-FastScale units: a price of 14 decimals (100/3
// kept unrounded) times a quantity of three still fits. A term up to
// 2^FastBits units goes there, and 2^16 of them still fit below 2^127.
constexpr int FastScale = 18;
constexpr int FastBits = 110;
constexpr uint32_t FastTermsBeforeFlush = 1u << 16;

constexpr std::array<UInt128, 34> fastLimits()
{
    std::array<UInt128, 34> l{};
    for (size_t k = 0; k < l.size(); ++k)
        l[k] = (UInt128(1) << FastBits) / Pow10[k];
    return l;
}
constexpr std::array<UInt128, 34> FastLimit = fastLimits();

int floorDiv(int a, int b)
{
    return a / b - (a % b != 0 && (a < 0) != (b < 0));
}

// The decimal of `decimals` decimals nearest to m 2^q (q < 0), if it reads
// back as that double: within half the gap to the neighbouring double, ties
// going to the even mantissa. At a power of two the double below is nearer
// than the one above, so a decimal below may be too far where the next one up
// is not.
std::optional<uint64_t> readsBack(uint64_t m, int q, bool narrowBelow, int decimals)
{
    const int shift = -q;
    if (decimals < 0 || decimals > 22 || shift <= 0 || shift > 120)
        return std::nullopt;
    const UInt128 scaled = UInt128(m) * Pow10[decimals]; // v 10^decimals 2^shift
    UInt128 n = scaled >> shift;
    const UInt128 rest = scaled - (n << shift);
    const UInt128 half = UInt128(1) << (shift - 1);
    if (rest > half || (rest == half && n % 2 == 1))
        ++n;
    if (n >= Pow10[18])
        return std::nullopt;
    // In these units half the gap above is 10^decimals / 2.
    const auto fits = [&](UInt128 candidate) {
        const UInt128 at = candidate << shift;
        const bool below = at < scaled;
        const UInt128 distance = below ? scaled - at : at - scaled;
        const UInt128 twice = distance * (below && narrowBelow ? 4 : 2);
        return twice < Pow10[decimals] || (twice == Pow10[decimals] && m % 2 == 0);
    };
    if (fits(n))
        return static_cast<uint64_t>(n);
    if (narrowBelow && (n << shift) < scaled && fits(n + 1))
        return static_cast<uint64_t>(n + 1);
    return std::nullopt;
}

} // namespace

StoredDecimal storedDecimal(double v)
{
    if (v == 0 || !std::isfinite(v))
        return {};
    const uint64_t bits = std::bit_cast<uint64_t>(v);
    const int biased = static_cast<int>((bits >> 52) & 0x7ff);
    uint64_t m = bits & ((uint64_t(1) << 52) - 1);
    int q = -1074;
    if (biased != 0) {
        m |= uint64_t(1) << 52;
        q = biased - 1075;
    }
    const double magnitude = std::fabs(v);
    if (magnitude < 9007199254740992.0 && magnitude == std::trunc(magnitude)) {
        // Quantities mostly: a whole number below 2^53 is its own decimal.
        return {static_cast<int64_t>(v), 0};
    }
    if (const double tenThousandths = std::nearbyint(magnitude * 1e4);
        tenThousandths < 1e15 && tenThousandths / 1e4 == magnitude) {
        // Prices mostly: up to four decimals and 15 digits that read back as
        // the double are the only such decimal.
        const auto n4 = static_cast<int64_t>(tenThousandths);
        return {v < 0 ? -n4 : n4, -4};
    }
    uint64_t n = 0;
    int exponent = 0;
    if (q < 0) {
        // The leading digit stands at 10^e or 10^(e + 1), so 13 - e decimals
        // are at most 15 significant digits. A number typed or read with up
        // to 15 is the only such decimal that reads back as its double: the
        // fewest decimals that read back give it, or else the nearest of 16
        // or 17 digits, as the shortest form does.
        const int top = q + static_cast<int>(std::bit_width(m)) - 1;
        const int e = (top * 78913) >> 18;
        const bool narrowBelow = m == (uint64_t(1) << 52) && biased > 1;
        for (int decimals = 13 - e; decimals <= 17 - e && n == 0; ++decimals) {
            if (const auto found = readsBack(m, q, narrowBelow, decimals)) {
                n = *found;
                exponent = -decimals;
            }
        }
    }
    if (n == 0) {
        // Far from 1 (below about 10^-7, from 10^14): the shortest form's digits.
        char buf[32];
        const auto result =
            std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific);
        const std::string_view text(buf, result.ptr - buf);
        const size_t e = text.find('e');
        const size_t point = text.find('.');
        for (char c : text.substr(0, e))
            if (c != '.')
                n = n * 10 + static_cast<uint64_t>(c - '0');
        int power = 0;
        std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), result.ptr, power);
        exponent = power - (point == std::string_view::npos ? 0 : static_cast<int>(e - point - 1));
    }
    // At most 18 digits, so at most 17 trailing zeros; constant divisors
    // cost a multiplication each.
    if (n % 10000000000000000u == 0) {
        n /= 10000000000000000u;
        exponent += 16;
    }
    if (n % 100000000u == 0) {
        n /= 100000000u;
        exponent += 8;
    }
    if (n % 10000u == 0) {
        n /= 10000u;
        exponent += 4;
    }
    if (n % 100u == 0) {
        n /= 100u;
        exponent += 2;
    }
    if (n % 10u == 0) {
        n /= 10u;
        exponent += 1;
    }
    return {v < 0 ? -static_cast<int64_t>(n) : static_cast<int64_t>(n), exponent};
}

void DecimalSum::addTerm(double a, double b, bool subtract)
{
    if (!std::isfinite(a) || !std::isfinite(b)) {
        const double product = (subtract ? -1.0 : 1.0) * a * b;
        const int64_t step = subtract ? -1 : 1;
        // A term taken out counts back what it added.
        if (std::isnan(product))
            m_nan += step;
        else if (product > 0 && !subtract)
            m_posInf += step;
        else if (product < 0 && !subtract)
            m_negInf += step;
        else if (product > 0)
            m_negInf += step;
        else
            m_posInf += step;
        return;
    }
    const StoredDecimal x = storedDecimal(a);
    const StoredDecimal y = b == 1.0 ? StoredDecimal{1, 0} : storedDecimal(b);
    if (x.mantissa == 0 || y.mantissa == 0)
        return;
    const bool negative = ((x.mantissa < 0) != (y.mantissa < 0)) != subtract;
    const UInt128 product = UInt128(static_cast<uint64_t>(std::abs(x.mantissa))) *
                            static_cast<uint64_t>(std::abs(y.mantissa));
    const int exponent = x.exponent + y.exponent;
    const int k = exponent + FastScale;
    if (k >= 0 && k < static_cast<int>(FastLimit.size()) && product <= FastLimit[k]) {
        const Int128 units = static_cast<Int128>(product * Pow10[k]);
        m_fast += negative ? -units : units;
        if (++m_fastTerms == FastTermsBeforeFlush)
            flushFast();
        return;
    }
    deposit(product, exponent, negative);
}

void DecimalSum::flushFast()
{
    if (m_fast != 0)
        deposit(m_fast < 0 ? UInt128(-m_fast) : UInt128(m_fast), -FastScale, m_fast < 0);
    m_fast = 0;
    m_fastTerms = 0;
}

void DecimalSum::deposit(UInt128 magnitude, int exponent, bool negative)
{
    const int low = floorDiv(exponent, LimbDigits);
    const int shift = exponent - low * LimbDigits;
    // The magnitude times 10^shift in nine-digit limbs: at most 2^128 x 10^8.
    std::array<int64_t, 6> digits{};
    int count = 0;
    uint64_t carry = 0;
    const uint64_t factor = static_cast<uint64_t>(Pow10[shift]);
    while (magnitude != 0 || carry != 0) {
        const uint64_t d = static_cast<uint64_t>(magnitude % LimbBase);
        magnitude /= LimbBase;
        const uint64_t t = d * factor + carry;
        digits[count++] = static_cast<int64_t>(t % LimbBase);
        carry = t / LimbBase;
    }
    if (count == 0)
        return;
    if (m_limbs.empty()) {
        m_lowLimb = low;
    } else if (low < m_lowLimb) {
        m_limbs.insert(m_limbs.begin(), static_cast<size_t>(m_lowLimb - low), 0);
        m_lowLimb = low;
    }
    const size_t first = static_cast<size_t>(low - m_lowLimb);
    if (m_limbs.size() < first + count)
        m_limbs.resize(first + count, 0);
    for (int i = 0; i < count; ++i)
        m_limbs[first + i] += negative ? -digits[i] : digits[i];
    // Each deposit moves a limb by less than 2^30: carried before 2^62.
    if (++m_slowTerms == (1u << 31)) {
        int64_t c = 0;
        for (int64_t &limb : m_limbs) {
            limb += c;
            c = limb / LimbBase;
            limb -= c * LimbBase;
        }
        if (c != 0)
            m_limbs.push_back(c);
        m_slowTerms = 0;
    }
}

DecimalDigits DecimalSum::digits() const
{
    DecimalSum all = *this;
    all.flushFast();
    std::vector<int64_t> &limbs = all.m_limbs;
    // Limbs carried into 0 to 10^9 - 1; what is carried past the top is returned.
    const auto carried = [&limbs] {
        int64_t c = 0;
        for (int64_t &limb : limbs) {
            limb += c;
            c = limb / LimbBase - (limb % LimbBase < 0);
            limb -= c * LimbBase;
        }
        return c;
    };
    DecimalDigits out;
    int64_t top = carried();
    if (top < 0) {
        // A negative sum: its magnitude is the negated limbs.
        out.negative = true;
        for (int64_t &limb : limbs)
            limb = -limb;
        limbs.push_back(-top);
        top = carried();
    }
    for (; top > 0; top /= LimbBase)
        limbs.push_back(top % LimbBase);
    while (!limbs.empty() && limbs.back() == 0)
        limbs.pop_back();
    if (limbs.empty())
        return {false, "0", 0};
    std::string text = std::to_string(limbs.back());
    for (size_t i = limbs.size() - 1; i-- > 0;) {
        const std::string part = std::to_string(limbs[i]);
        text.append(LimbDigits - part.size(), '0');
        text += part;
    }
    out.exponent = (all.m_lowLimb + static_cast<int>(limbs.size()) - 1) * LimbDigits +
                   static_cast<int>(std::to_string(limbs.back()).size()) - 1;
    text.erase(text.find_last_not_of('0') + 1);
    out.digits = std::move(text);
    return out;
}

double DecimalSum::value() const
{
    if (m_nan != 0 || (m_posInf != 0 && m_negInf != 0))
        return std::numeric_limits<double>::quiet_NaN();
    if (m_posInf != 0)
        return std::numeric_limits<double>::infinity();
    if (m_negInf != 0)
        return -std::numeric_limits<double>::infinity();
    return nearestDouble(digits());
}

} // namespace orcavix
