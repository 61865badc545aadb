file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hexlen)
math(EXPR size "${hexlen} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){32})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}"
"// Generated from ${SYMBOL}; do not edit.\n#include <string_view>\n"
"namespace orcavix::embedded {\n"
"static const unsigned char data_${SYMBOL}[] = {\n${bytes}0};\n"
"extern const std::string_view ${SYMBOL};\n"
"const std::string_view ${SYMBOL}(reinterpret_cast<const char *>(data_${SYMBOL}), ${size});\n"
"}\n")
