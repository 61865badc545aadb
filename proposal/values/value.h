#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace orcavix {

// One field value: null, 32-bit integer, double, or bytes (text and memo,
// Windows-1252).
class Value
{
public:
    enum class Kind { Null, Integer, Float, Bytes };

    Value() = default;
    static Value integer(int32_t v) { return Value(Storage(std::in_place_index<1>, v)); }
    static Value number(double v) { return Value(Storage(std::in_place_index<2>, v)); }
    static Value bytes(std::string v)
    {
        return Value(Storage(std::in_place_index<3>, std::move(v)));
    }

    Kind kind() const { return static_cast<Kind>(m_v.index()); }
    bool isNull() const { return m_v.index() == 0; }
    int32_t asInteger() const { return std::get<1>(m_v); }
    double asFloat() const { return std::get<2>(m_v); }
    const std::string &asBytes() const { return std::get<3>(m_v); }
    // The number an integer or double holds; nothing for null and bytes.
    std::optional<double> asNumber() const
    {
        if (const auto *d = std::get_if<2>(&m_v))
            return *d;
        if (const auto *i = std::get_if<1>(&m_v))
            return *i;
        return std::nullopt;
    }

    // Exact equality: same kind and same content.
    bool operator==(const Value &other) const = default;

private:
    using Storage = std::variant<std::monostate, int32_t, double, std::string>;
    explicit Value(Storage v) : m_v(std::move(v)) {}
    Storage m_v;
};

} // namespace orcavix
