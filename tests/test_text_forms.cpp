// The file's value forms, Windows-1252, base64 and the display formats.
#include "proposal/base/base64.h"
#include "proposal/base/cp1252.h"
#include "proposal/base/error.h"
#include "proposal/base/utf8.h"
#include "proposal/values/display_format.h"
#include "proposal/values/text_forms.h"
#include "proposal/xml/encoding.h"

#include <QTest>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <random>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#endif

using namespace orcavix;

namespace {

// Infinity and NaN are inputs to every formatter below, and NaN also marks a refused row in the
// typed-number table, where it is tested with std::isnan and never with ==.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Wraps text in a QByteArray so that QCOMPARE prints differing bytes; fromStdString takes the
// string's full size, so embedded zero bytes are compared too.
QByteArray bytes(const std::string &s)
{
    return QByteArray::fromStdString(s);
}
std::string str(const QByteArray &b)
{
    return b.toStdString();
}
// Reads the bytes as UTF-8, so formatter output can be compared with QString literals that hold
// non-ASCII separators.
QString utf8(const std::string &s)
{
    return QString::fromStdString(s);
}

// Compares bit patterns rather than values, so 0.0 and -0.0 count as different. This lets the
// underflow rows check that the sign is kept, where a plain double QCOMPARE would not tell the two
// apart.
bool sameDouble(double a, double b)
{
    return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
}

// The first member is the thousands separator and the second is the decimal separator, as the
// braces at the separator tests show; with these, 1234.4 is written as "1.234,4".
const NumberSeparators kBrazil{".", ","};

// Doubles of every magnitude, plus prices with a few decimals, where the
// rounding of ties shows.
std::vector<double> variedDoubles(size_t count)
{
    // A fixed seed makes every run draw the same values, so a failing value can be found again.
    std::mt19937_64 rng(20240611);
    std::vector<double> values;
    while (values.size() < count) {
        double v;
        // The three kinds are taken in turn by position, so each makes up about a third of the
        // list.
        switch (values.size() % 3) {
        case 0:
            // Any 64-bit pattern read as a double can have any exponent, including subnormals,
            // infinities and NaNs; the non-finite ones are dropped below.
            v = std::bit_cast<double>(rng());
            break;
        case 1:
            // An integer in [-5e10, 5e10) divided by 10^0 to 10^6 gives prices with up to six
            // decimals. For example, 12345678901 over 10^3 gives 12345678.901.
            v = double(int64_t(rng() % 100'000'000'000) - 50'000'000'000) /
                std::pow(10.0, double(rng() % 7));
            break;
        default:
            // rng() >> 11 keeps 53 random bits, a full mantissa, and the exponent runs from 2^-150
            // to 2^49, so every value is an exact double with many significant digits.
            v = std::ldexp(double(rng() >> 11), int(rng() % 200) - 150);
            break;
        }
        // Only finite values are kept and the loop repeats until the list is full, so the result
        // always has exactly count entries.
        if (std::isfinite(v))
            values.push_back(v);
    }
    return values;
}

} // namespace

// QtTest runs each slot once for every row that its matching _data slot adds, and QFETCH reads the
// current row's columns by name.
class TestTextForms : public QObject
{
    Q_OBJECT

private slots:
    void everyCp1252ByteDecodesToItsCharacter();
    void everyCp1252ByteRoundTripsThroughUtf8();
    void utf8ToCp1252ReplacesWhatItCannotHold_data();
    void utf8ToCp1252ReplacesWhatItCannotHold();
    void utf8CharactersAreReadByTheirCheck_data();
    void utf8CharactersAreReadByTheirCheck();

    void encodingNamesResolveToOneEncoding_data();
    void encodingNamesResolveToOneEncoding();
    void encodingIsDetectedFromTheFirstBytes_data();
    void encodingIsDetectedFromTheFirstBytes();
    void decodingKeepsCharactersSplitBetweenPieces_data();
    void decodingKeepsCharactersSplitBetweenPieces();

    void base64MatchesStandardVectors_data();
    void base64MatchesStandardVectors();
    void base64RoundTripsAnyBytesInOneLine();
    void base64DecodesLinesOfAnyLength_data();
    void base64DecodesLinesOfAnyLength();
    void base64DecodeIsLenient_data();
    void base64DecodeIsLenient();
    void decodersStayWithinTheirInputOnGarbage();

    void textHoldsNumberWantsADigitBeforeAnyLetter_data();
    void textHoldsNumberWantsADigitBeforeAnyLetter();
    void integerTextReadsLeadingDigitsAndSaturates_data();
    void integerTextReadsLeadingDigitsAndSaturates();
    void decimalTextReadsLikeCLocale_data();
    void decimalTextReadsLikeCLocale();
    void formatIntegerWritesPlainDigits();
    void formatDecimalWritesPercent16g_data();
    void formatDecimalWritesPercent16g();
    void formatDecimalMatchesPrintf();
    void shortestDecimalReadsBackExactly();

    void formatFloatFollowsThePattern_data();
    void formatFloatFollowsThePattern();
    void formatFloatRoundsTheStoredValueHalfAwayFromZero_data();
    void formatFloatRoundsTheStoredValueHalfAwayFromZero();
    void formatFloatUsesTheGivenSeparators_data();
    void formatFloatUsesTheGivenSeparators();
    void defaultFloatTextUsesFifteenDigits_data();
    void defaultFloatTextUsesFifteenDigits();
    void typedFloatGroupsOnlyWholeThousands_data();
    void typedFloatGroupsOnlyWholeThousands();
    void theLargestNumbersReadBackAsShown();
};

namespace {

// The UTF-8 of one Windows-1252 byte by a table independent of ours: the
// system's (glibc's iconv, Windows' own code page); nothing without it.
std::optional<QByteArray> systemCp1252(char byte)
{
#ifdef _WIN32
    // One Windows-1252 byte gives one UTF-16 unit; the second slot is only spare room.
    wchar_t out[2];
    // MB_ERR_INVALID_CHARS makes a byte that has no mapping fail instead of turning into a default
    // character, so a zero or negative count becomes nullopt.
    const int n = ::MultiByteToWideChar(1252, MB_ERR_INVALID_CHARS, &byte, 1, out, 2);
    if (n <= 0)
        return std::nullopt;
    return QString::fromWCharArray(out, n).toUtf8();
#else
    // A descriptor is opened and closed for each byte, so no conversion state carries over from
    // one call to the next.
    iconv_t cd = iconv_open("UTF-8", "WINDOWS-1252");
    // iconv_open returns (iconv_t)-1 when it does not know the pair; the caller reads the nullopt
    // as "no system table".
    if (cd == iconv_t(-1))
        return std::nullopt;
    char inBuf[1] = {byte};
    // Eight bytes hold any single character's UTF-8 form, which is at most four bytes.
    char outBuf[8];
    char *inPtr = inBuf, *outPtr = outBuf;
    size_t inLeft = 1, outLeft = sizeof outBuf;
    // iconv moves outPtr forward as it writes and returns size_t(-1) when the byte cannot be
    // converted.
    const bool converted = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != size_t(-1);
    iconv_close(cd);
    if (!converted)
        return std::nullopt;
    // The output length is how far outPtr moved from the start of the buffer.
    return QByteArray(outBuf, outPtr - outBuf);
#endif
}

} // namespace

void TestTextForms::everyCp1252ByteDecodesToItsCharacter()
{
    // If even 'A' cannot be converted there is no table to compare against, so the whole test is
    // skipped instead of failing for all 256 bytes.
    if (!systemCp1252('A'))
        QSKIP("the system has no WINDOWS-1252 table");
    for (int b = 0; b < 256; ++b) {
        const std::string in(1, char(b));
        const QByteArray actual = bytes(cp1252ToUtf8(in));
        // The system table is not consulted for these five bytes. The expected result is the code
        // point equal to the byte, so 0x81 must give U+0081, which is C2 81 in UTF-8.
        if (b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D) {
            // Undefined in Windows-1252: the C1 control of the same value.
            QCOMPARE(actual, QString(QChar(b)).toUtf8());
            continue;
        }
        const std::optional<QByteArray> expected = systemCp1252(char(b));
        // Every other byte must be known to the system table; the failure message is the byte's
        // number.
        QVERIFY2(expected, qPrintable(QString::number(b)));
        QCOMPARE(actual, *expected);
    }
}

void TestTextForms::everyCp1252ByteRoundTripsThroughUtf8()
{
    // The ASCII prefix plus all 256 bytes, doubled, makes the conversion go from byte 0xFF back
    // into ASCII and carry every byte twice, including 0x00 and the five undefined bytes.
    std::string all = "a plain ASCII prefix ";
    for (int b = 0; b < 256; ++b)
        all += char(b);
    all += all;
    const std::string text = cp1252ToUtf8(all);
    // The round trip must give back every byte exactly, which requires that the undefined bytes
    // survive as their C1 controls.
    QCOMPARE(bytes(utf8ToCp1252(text)), bytes(all));
    // Decoding to QString and encoding again gives back the same bytes only when the text is
    // well-formed UTF-8, since malformed input would come back as U+FFFD.
    QCOMPARE(utf8(text).toUtf8(), bytes(text)); // valid UTF-8
}

void TestTextForms::utf8ToCp1252ReplacesWhatItCannotHold_data()
{
    QTest::addColumn<QByteArray>("utf8");
    QTest::addColumn<QByteArray>("cp1252");
    QTest::newRow("ascii") << QByteArray("Proposta 123") << QByteArray("Proposta 123");
    QTest::newRow("latin-1 letters")
        << QByteArray("Licitação nº 5") << QByteArray("Licita\xE7\xE3o n\xBA 5");
    QTest::newRow("windows-1252 extras")
        << QByteArray("€ – Š‰™Ÿ") << QByteArray("\x80 \x96 \x8A\x89\x99\x9F");
    // Each undefined byte comes back as itself from the C1 control of the same value.
    QTest::newRow("undefined bytes as C1") << QByteArray("\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D")
                                           << QByteArray("\x81\x8D\x8F\x90\x9D");
    // U+0080 and U+009F have no byte of their own, because 0x80 and 0x9F hold other characters in
    // this code page, so each becomes '?'.
    QTest::newRow("other C1 controls") << QByteArray("\xC2\x80\xC2\x9F") << QByteArray("??");
    QTest::newRow("outside windows-1252") << QByteArray("Ā中") << QByteArray("??");
    // A four-byte character becomes a single '?', not one per byte.
    QTest::newRow("four-byte character") << QByteArray("a\xF0\x9F\x98\x80z") << QByteArray("a?z");
    QTest::newRow("truncated at the end") << QByteArray("a\xC3") << QByteArray("a?");
    // The literal is split because "\x82b" would be read as a single hex escape. The cut sequence
    // becomes one '?' and the ASCII byte after it is kept.
    QTest::newRow("truncated before ASCII") << QByteArray("\xE2\x82"
                                                          "b")
                                            << QByteArray("?b");
    QTest::newRow("stray continuation bytes") << QByteArray("\x80\xBF") << QByteArray("??");
    // Each byte of an overlong form gives its own '?', two for C0 AF and three for E0 80 AF, so
    // five in all.
    QTest::newRow("overlong forms") << QByteArray("\xC0\xAF\xE0\x80\xAF") << QByteArray("?????");
    // A surrogate's lead accepts no A0 trail, so each of its three bytes becomes a '?'.
    QTest::newRow("surrogate") << QByteArray("\xED\xA0\x80") << QByteArray("???");
    QTest::newRow("above U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << QByteArray("????");
    QTest::newRow("invalid lead bytes") << QByteArray("\xF5\xFF") << QByteArray("??");
    // A non-ASCII character after a run of 27 ASCII bytes must still be found and converted.
    QTest::newRow("after a long ASCII run") << QByteArray("abcdefghijklmnopqrstuvwxyz é")
                                            << QByteArray("abcdefghijklmnopqrstuvwxyz \xE9");
}

void TestTextForms::utf8ToCp1252ReplacesWhatItCannotHold()
{
    QFETCH(QByteArray, utf8);
    QFETCH(QByteArray, cp1252);
    QCOMPARE(bytes(utf8ToCp1252(str(utf8))), cp1252);
}

// One reading of UTF-8 for the code page, the CSV files and the XML
// encodings: outside input strictly, the program's own text as it stands.
void TestTextForms::utf8CharactersAreReadByTheirCheck_data()
{
    QTest::addColumn<QByteArray>("utf8");
    // Selects Utf8Check::Trusted instead of Utf8Check::Strict for the read.
    QTest::addColumn<bool>("trusted");
    QTest::addColumn<uint>("cp");
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("valid");
    // In strict reading, U+FFFD is the code point reported for every malformed start.
    const uint bad = 0xFFFD;
    QTest::newRow("ascii") << QByteArray("a") << false << uint('a') << 1 << true;
    QTest::newRow("two bytes") << QByteArray("\xC3\xA9") << false << 0xE9u << 2 << true;
    QTest::newRow("three bytes") << QByteArray("\xE2\x82\xAC") << false << 0x20ACu << 3 << true;
    QTest::newRow("four bytes") << QByteArray("\xF0\x9F\x98\x80") << false << 0x1F600u << 4 << true;
    QTest::newRow("stray continuation") << QByteArray("\x80") << false << bad << 1 << false;
    // E2 82 is a valid start cut short by 'A'. The lead and its fitting trail are used up together
    // (length 2), so the next read starts at 'A'.
    QTest::newRow("cut before ASCII: the lead and its fitting trail") << QByteArray("\xE2\x82"
                                                                                    "A")
                                                                      << false << bad << 2 << false;
    QTest::newRow("cut by the end") << QByteArray("\xC3") << false << bad << 1 << false;
    // After E0 the next byte must be A0 to BF; 80 does not fit, so only the lead byte is used up
    // (length 1).
    QTest::newRow("overlong") << QByteArray("\xE0\x80\xAF") << false << bad << 1 << false;
    // After ED the next byte must be 80 to 9F, which keeps surrogates out; A0 does not fit, so the
    // length is 1.
    QTest::newRow("surrogate") << QByteArray("\xED\xA0\x80") << false << bad << 1 << false;
    // After F4 the next byte must be 80 to 8F, which keeps values at or below U+10FFFF; 90 does
    // not fit.
    QTest::newRow("above U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << false << bad << 1 << false;
    // Trusted reading takes the bits as they are: ED A0 80 gives 0xD<<12 | 0x20<<6 | 0x00 =
    // 0xD800, with three bytes used.
    QTest::newRow("trusted: the bits as they stand")
        << QByteArray("\xED\xA0\x80") << true << 0xD800u << 3 << true;
    // With no check, a cut sequence is read from the bytes that are there: E2 82 gives 0x2<<12 |
    // 0x02<<6 = 0x2080, length 2.
    QTest::newRow("trusted: cut by the end")
        << QByteArray("\xE2\x82") << true << 0x2080u << 2 << true;
}

void TestTextForms::utf8CharactersAreReadByTheirCheck()
{
    QFETCH(QByteArray, utf8);
    QFETCH(bool, trusted);
    QFETCH(uint, cp);
    QFETCH(int, length);
    QFETCH(bool, valid);
    const Utf8Char c = utf8CharAt(str(utf8), 0, trusted ? Utf8Check::Trusted : Utf8Check::Strict);
    QCOMPARE(uint(c.cp), cp);
    QCOMPARE(int(c.length), length);
    QCOMPARE(c.valid, valid);
    // Whole-string validity is checked only for strict rows: the input is valid exactly when its
    // first character is valid and takes up every byte.
    if (!trusted)
        QCOMPARE(isValidUtf8(str(utf8)), valid && length == utf8.size());
}

// What each name is read and written as: the code pages of the proposal files
// are built in (they need no iconv), others go to iconv.
void TestTextForms::encodingNamesResolveToOneEncoding_data()
{
    QTest::addColumn<QString>("name");
    // The value -1 marks a name for which resolve returns nothing.
    QTest::addColumn<int>("form"); // -1: unknown
    using encoding::Form;
    // The name is also the row's label, so a failing alias is reported by its own spelling.
    auto row = [](const char *name, int form) { QTest::newRow(name) << QString(name) << form; };
    for (const char *name : {"UTF-8", "utf8"})
        row(name, int(Form::Utf8));
    row("UTF-16", int(Form::Utf16));
    row("utf-16le", int(Form::Utf16LE));
    row("UTF-16BE", int(Form::Utf16BE));
    for (const char *name : {"ISO-8859-1", "latin-1", "ISO-LATIN-1", "ISO_8859-1", "l1", "CP819"})
        row(name, int(Form::Latin1));
    for (const char *name : {"windows-1252", "windows1252", "cp-1252", "x-cp1252", "CP1252"})
        row(name, int(Form::Windows1252));
    for (const char *name : {"US-ASCII", "ascii", "ANSI_X3.4-1968"})
        row(name, int(Form::Ascii));
    // These are not built in, so they are handed to iconv under the name as given.
    for (const char *name : {"x-mac-roman", "macintosh", "ISO-8859-15", "cp850"})
        row(name, int(Form::Iconv));
    // Near-misses such as "latin-1x" and "utf-7x" must not be taken as a known alias followed by
    // extra text, and the empty name resolves to nothing.
    for (const char *name : {"x-unknown-charset", "", "latin-1x", "utf-7x"})
        row(name, -1);
}

void TestTextForms::encodingNamesResolveToOneEncoding()
{
    QFETCH(QString, name);
    QFETCH(int, form);
    const auto resolved = encoding::resolve(name.toStdString());
    // Nothing resolved is reported as -1, so it matches the unknown rows.
    QCOMPARE(resolved ? int(resolved->form) : -1, form);
}

void TestTextForms::encodingIsDetectedFromTheFirstBytes_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QString>("declared"); // "-": none
    QTest::addColumn<int>("form");         // how the bytes are read; -1: refused
    using encoding::Form;
    QTest::newRow("declared in single quotes")
        << QByteArray("<?xml version='1.0' encoding='latin-1'?>\n<a/>") << "latin-1"
        << int(Form::Latin1);
    QTest::newRow("declaration over lines")
        << QByteArray("<?xml version=\"1.0\"\n   encoding = \"cp-1252\" ?><a/>") << "cp-1252"
        << int(Form::Windows1252);
    QTest::newRow("no declaration") << QByteArray("<a/>") << "-" << int(Form::Utf8);
    QTest::newRow("declaration without encoding")
        << QByteArray("<?xml version=\"1.0\" standalone=\"yes\"?><a/>") << "-" << int(Form::Utf8);
    QTest::newRow("UTF-8 byte order mark")
        << QByteArray("\xEF\xBB\xBF<a/>") << "-" << int(Form::Utf8);
    // The literal holds zero bytes, so its length, 52, is given explicitly: a 2-byte mark plus 25
    // characters of 2 bytes each. It is split at "1" because "\0" followed by a digit would be
    // read as one octal escape. The mark fixes the byte order even though the declared name does
    // not give one.
    QTest::newRow("UTF-16LE byte order mark")
        << QByteArray("\xFF\xFE<\0?\0x\0m\0l\0 \0e\0n\0c\0o\0d\0i\0n\0g\0=\0'\0U\0T\0F\0-\0"
                      "1\0"
                      "6\0'\0?\0>\0",
                      52)
        << "UTF-16" << int(Form::Utf16LE);
    // With no mark, a zero byte before '<' shows that the order is big-endian.
    QTest::newRow("UTF-16BE without a mark")
        << QByteArray("\0<\0?\0x\0m\0l\0 ", 12) << "-" << int(Form::Utf16BE);
    // The declaration says UTF-16, but the bytes are one per character, so detection refuses the
    // file instead of trusting the label.
    QTest::newRow("labelled UTF-16, bytes of 8 bits")
        << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-16\"?><a/>") << "UTF-16" << -1;
    QTest::newRow("unknown name") << QByteArray("<?xml version=\"1.0\" encoding=\"x-nada\"?>")
                                  << "x-nada" << -1;
}

void TestTextForms::encodingIsDetectedFromTheFirstBytes()
{
    QFETCH(QByteArray, head);
    QFETCH(QString, declared);
    QFETCH(int, form);
    try {
        const encoding::Detected d = encoding::detect(str(head));
        // Reaching this line means detect accepted the head, which only the rows with a form of 0
        // or more allow.
        QVERIFY(form >= 0);
        QCOMPARE(d.declared ? QString::fromStdString(*d.declared) : QString("-"), declared);
        QCOMPARE(int(d.encoding.form), form);
    } catch (const Error &e) {
        QVERIFY2(form < 0, e.what());
        // A refusal's message must name the declared encoding, for example "x-nada".
        QVERIFY2(QString(e.what()).contains(declared), e.what());
    }
}

// Text split into pieces of every size up to 7 bytes decodes as a whole.
void TestTextForms::decodingKeepsCharactersSplitBetweenPieces_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    const QString accented = QString::fromUtf8("<a>Ação, café; 5 €</a>");
    // The musical symbol lies outside the BMP, so in UTF-16 it is a surrogate pair of four bytes,
    // which small pieces split.
    QTest::newRow("UTF-16 with its mark") << "UTF-16" << QString::fromUtf8("<a>Ação 𝄞 ok</a>");
    QTest::newRow("UTF-16BE") << "UTF-16BE" << QString::fromUtf8("<a>𝄞𝄞 ação</a>");
    QTest::newRow("windows-1252") << "windows-1252" << accented;
    QTest::newRow("latin-1") << "latin-1" << QString::fromUtf8("<a>Ação, café</a>");
    // This row goes through iconv, so iconv-backed decoding must also carry a partial character
    // from one piece to the next.
    QTest::newRow("x-mac-roman, through iconv") << "x-mac-roman" << accented;
    QTest::newRow("UTF-8") << "UTF-8" << accented;
}

void TestTextForms::decodingKeepsCharactersSplitBetweenPieces()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    const auto e = encoding::resolve(name.toStdString());
    QVERIFY(e);
    const std::string utf8 = text.toStdString();
    const std::string encoded = encoding::encode(*e, utf8);
    // encode must not fall back to character references; every character in these texts fits the
    // target encoding.
    QVERIFY(encoded.find("&#") == std::string::npos);
    // For plain "UTF-16" the name gives no byte order, so the decoder takes the encoding found by
    // detect from the mark.
    const encoding::Detected detected = encoding::detect(encoded);
    for (size_t piece = 1; piece <= 7; ++piece) {
        // A fresh decoder for each piece size keeps leftover bytes from one pass from leaking into
        // the next.
        encoding::Decoder decoder(e->form == encoding::Form::Utf16 ? detected.encoding : *e);
        std::string out;
        // substr stops at the end, so the last piece may be shorter. For example, 10 bytes in
        // pieces of 3 end with a 1-byte piece at i = 9, for which the third argument, the "last
        // piece" flag, is true.
        for (size_t i = 0; i < encoded.size(); i += piece)
            decoder.decode(std::string_view(encoded).substr(i, piece), out,
                           i + piece >= encoded.size());
        QCOMPARE(bytes(out), bytes(utf8));
    }
}

void TestTextForms::base64MatchesStandardVectors_data()
{
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<QByteArray>("encoded");
    QTest::newRow("empty") << QByteArray() << QByteArray();
    QTest::newRow("f") << QByteArray("f") << QByteArray("Zg==");
    QTest::newRow("fo") << QByteArray("fo") << QByteArray("Zm8=");
    QTest::newRow("foo") << QByteArray("foo") << QByteArray("Zm9v");
    QTest::newRow("foob") << QByteArray("foob") << QByteArray("Zm9vYg==");
    QTest::newRow("fooba") << QByteArray("fooba") << QByteArray("Zm9vYmE=");
    QTest::newRow("foobar") << QByteArray("foobar") << QByteArray("Zm9vYmFy");
    // FB EF FF splits into the 6-bit values 62, 62, 63, 63, which use the two symbol characters of
    // the alphabet.
    QTest::newRow("plus and slash") << QByteArray("\xFB\xEF\xFF") << QByteArray("++//");
    // Three zero bytes give "AAAA"; the fourth starts a new group padded with "==".
    QTest::newRow("zero bytes") << QByteArray(4, '\0') << QByteArray("AAAAAA==");
}

void TestTextForms::base64MatchesStandardVectors()
{
    QFETCH(QByteArray, plain);
    QFETCH(QByteArray, encoded);
    QCOMPARE(bytes(base64Encode(str(plain))), encoded);
    QCOMPARE(bytes(base64Decode(str(encoded))), plain);
}

void TestTextForms::base64RoundTripsAnyBytesInOneLine()
{
    std::mt19937 rng(7);
    // The lengths around 57 matter because 57 bytes make exactly 76 characters, a common line
    // length. The checks below show that no break is added there or at any other length.
    for (size_t length : {0, 1, 2, 3, 56, 57, 58, 59, 1000, 100'000}) {
        std::string plain(length, '\0');
        for (char &c : plain)
            c = char(rng());
        const std::string encoded = base64Encode(plain);
        // Every started group of three bytes takes four characters: 58 bytes give (58 + 2) / 3 * 4
        // = 80.
        QCOMPARE(encoded.size(), (length + 2) / 3 * 4);
        QCOMPARE(encoded.find_first_of("\r\n"), std::string::npos);
        QCOMPARE(bytes(base64Decode(encoded)), bytes(plain));
    }
}

void TestTextForms::base64DecodesLinesOfAnyLength_data()
{
    QTest::addColumn<int>("lineLength");
    QTest::addColumn<QByteArray>("lineBreak");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("76, CRLF") << 76 << QByteArray("\r\n") << QByteArray() << QByteArray();
    QTest::newRow("76, LF") << 76 << QByteArray("\n") << QByteArray() << QByteArray();
    QTest::newRow("76, CRLF around the text")
        << 76 << QByteArray("\r\n") << QByteArray("\r\n  ") << QByteArray("\r\n");
    QTest::newRow("64, LF (PEM)") << 64 << QByteArray("\n") << QByteArray() << QByteArray();
    QTest::newRow("64, indented lines")
        << 64 << QByteArray("\n        ") << QByteArray("\n        ") << QByteArray("\n    ");
    QTest::newRow("72, CRLF") << 72 << QByteArray("\r\n") << QByteArray() << QByteArray();
    // With 57 characters per line, the groups of four run across line ends.
    QTest::newRow("57, not a multiple of 4")
        << 57 << QByteArray("\n") << QByteArray() << QByteArray();
    QTest::newRow("100") << 100 << QByteArray("\n") << QByteArray() << QByteArray();
}

void TestTextForms::base64DecodesLinesOfAnyLength()
{
    QFETCH(int, lineLength);
    QFETCH(QByteArray, lineBreak);
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    std::mt19937 rng(11);
    // 1000 bytes: full lines and a short last one with padding.
    std::string plain(1000, '\0');
    for (char &c : plain)
        c = char(rng());
    const std::string oneLine = base64Encode(plain);
    std::string text = str(before);
    // A break goes only between chunks, never before the first one; the before and after texts
    // wrap the whole.
    for (size_t i = 0; i < oneLine.size(); i += lineLength) {
        if (i > 0)
            text += str(lineBreak);
        text += oneLine.substr(i, lineLength);
    }
    text += str(after);
    QCOMPARE(bytes(base64Decode(text)), bytes(plain));
}

void TestTextForms::base64DecodeIsLenient_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("plain");
    QTest::newRow("empty") << QByteArray() << QByteArray();
    // Characters outside the alphabet are skipped and produce nothing.
    QTest::newRow("only other characters") << QByteArray(" !\r\n") << QByteArray();
    QTest::newRow("no padding, 3 characters") << QByteArray("Zm8") << QByteArray("fo");
    QTest::newRow("no padding, 2 characters") << QByteArray("Zg") << QByteArray("f");
    // A single leftover character holds only 6 bits, less than a byte, so it is dropped.
    QTest::newRow("a lone character") << QByteArray("Zm9vZ") << QByteArray("foo");
    // Padding does not end the decoding: "Zg==", "Zm8=" and "Zg" give "f", "fo" and "f" in turn.
    QTest::newRow("padding inside the text") << QByteArray("Zg==Zm8=Zg") << QByteArray("ffof");
    QTest::newRow("only padding") << QByteArray("====") << QByteArray();
    QTest::newRow("other characters skipped") << QByteArray("Zm9v\tYm*Fy") << QByteArray("foobar");
    QTest::newRow("short lines within a piece")
        << QByteArray("Zm9v\nYmFy\n") << QByteArray("foobar");
    // The text is one stream: a break anywhere leaves the groups whole.
    QTest::newRow("a break after 72 characters")
        << QByteArray(72, 'A') + "\nQUJD" << QByteArray(54, '\0') + "ABC";
    QTest::newRow("a group across a break") << QByteArray("Zm9vY\r\nmFy") << QByteArray("foobar");
    // Plain text is decoded all the same, to the bytes it always gave.
    QTest::newRow("plain text") << QByteArray("Papel sulfite A4, pacote com 500 folhas")
                                << QByteArray("\x3d\xaa\x5e\x96\xcb\xa5\x7e\x2b\x5e\x03\x8a"
                                              "\x5a\x72\x8b\x5e\x72\x89\xb9\xd3\x47\xe8\x96"
                                              "\x16\xac");
}

void TestTextForms::base64DecodeIsLenient()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, plain);
    QCOMPARE(bytes(base64Decode(str(text))), plain);
}

// Random garbage: four alphabet characters give at most three bytes, and a
// UTF-8 sequence at most one Windows-1252 byte.
void TestTextForms::decodersStayWithinTheirInputOnGarbage()
{
    std::mt19937 rng(3);
    // The pool mixes alphabet characters, padding, whitespace, punctuation and bytes that start or
    // break UTF-8 sequences.
    const std::string pool = "AZaz09+/==\r\n \t!\x80\xC3\xE2\xF0\xFF";
    for (int round = 0; round < 3000; ++round) {
        std::string text(rng() % 200, '\0');
        for (char &c : text)
            c = round % 2 ? pool[rng() % pool.size()] : char(rng());
        const auto alphabetCount = std::count_if(text.begin(), text.end(), [](char c) {
            // The cast to uchar keeps negative chars out of isalnum. In the "C" locale this test
            // runs in, only ASCII letters and digits count.
            return std::isalnum(uchar(c)) || c == '+' || c == '/';
        });
        // Cross-multiplied to avoid division: the bytes may be at most three quarters of the
        // alphabet characters. With 5 such characters, 3 bytes pass, since 12 <= 15.
        QVERIFY(base64Decode(text).size() * 4 <= size_t(alphabetCount) * 3);
        // Each Windows-1252 output byte comes from at least one input byte, so the output can
        // never be longer than the input.
        QVERIFY(utf8ToCp1252(text).size() <= text.size());
    }
}

void TestTextForms::textHoldsNumberWantsADigitBeforeAnyLetter_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("holds");
    QTest::newRow("digits") << QByteArray("12") << true;
    // Spaces, signs, points and other symbols may come before the first digit.
    QTest::newRow("symbols first") << QByteArray(" #$-.12") << true;
    // The literal is split because "\xE75" would take the 5 into the escape. A non-ASCII byte does
    // not count as a letter, so the 5 still counts.
    QTest::newRow("non-ASCII letter is passed over") << QByteArray("\xE7"
                                                                   "5")
                                                     << true;
    QTest::newRow("letter first") << QByteArray("R$ 5") << false;
    // The 'i' comes before any digit, so "-inf" holds no number.
    QTest::newRow("inf") << QByteArray("-inf") << false;
    QTest::newRow("no digit") << QByteArray(" -.") << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void TestTextForms::textHoldsNumberWantsADigitBeforeAnyLetter()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, holds);
    QCOMPARE(textHoldsNumber(str(text)), holds);
}

void TestTextForms::integerTextReadsLeadingDigitsAndSaturates_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("isNull");
    QTest::addColumn<int>("value");
    QTest::newRow("plain") << QByteArray("42") << false << 42;
    QTest::newRow("white space and sign") << QByteArray(" \t\r\n-17") << false << -17;
    QTest::newRow("plus sign") << QByteArray("+8") << false << 8;
    QTest::newRow("leading zeros") << QByteArray("007") << false << 7;
    QTest::newRow("stops at a letter") << QByteArray("12abc") << false << 12;
    QTest::newRow("stops at the point") << QByteArray("3.9") << false << 3;
    // "#12" holds a number, so the result is 0 rather than null, because no digits come first.
    // Only "abc1" and the empty text, which hold no number, give null.
    QTest::newRow("no digits first") << QByteArray("#12") << false << 0;
    // The sign must be followed directly by a digit; a space ends the reading with nothing read.
    QTest::newRow("sign then space") << QByteArray("- 5") << false << 0;
    QTest::newRow("max") << QByteArray("2147483647") << false << INT32_MAX;
    QTest::newRow("min") << QByteArray("-2147483648") << false << INT32_MIN;
    // Values past the int32 range stop at the limit instead of wrapping, in both directions and
    // for any number of digits.
    QTest::newRow("above max") << QByteArray("2147483648") << false << INT32_MAX;
    QTest::newRow("below min") << QByteArray("-2147483649") << false << INT32_MIN;
    QTest::newRow("far above") << QByteArray("99999999999999999999999999") << false << INT32_MAX;
    QTest::newRow("letter first") << QByteArray("abc1") << true << 0;
    QTest::newRow("empty") << QByteArray() << true << 0;
}

void TestTextForms::integerTextReadsLeadingDigitsAndSaturates()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, isNull);
    QFETCH(int, value);
    const std::optional<int32_t> result = parseIntegerText(str(text));
    QCOMPARE(!result.has_value(), isNull);
    if (result)
        QCOMPARE(*result, value);
}

void TestTextForms::decimalTextReadsLikeCLocale_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("isNull");
    QTest::addColumn<double>("value");
    QTest::newRow("decimals") << QByteArray("2.50") << false << 2.5;
    QTest::newRow("exponent") << QByteArray("1e3") << false << 1000.0;
    QTest::newRow("signed exponent") << QByteArray(" +2.5E+2x") << false << 250.0;
    QTest::newRow("negative") << QByteArray("\t-7.25") << false << -7.25;
    QTest::newRow("comma stops") << QByteArray("1,5") << false << 1.0;
    QTest::newRow("leading point") << QByteArray(".5") << false << 0.5;
    QTest::newRow("negative leading point") << QByteArray("-.5") << false << -0.5;
    QTest::newRow("trailing point") << QByteArray("5.") << false << 5.0;
    QTest::newRow("no digits first") << QByteArray("#12") << false << 0.0;
    // "0x1A" reads only the leading 0 and stops at 'x'.
    QTest::newRow("no hexadecimal") << QByteArray("0x1A") << false << 0.0;
    // An 'e' with no digits after it is left unread, and the number before it is kept.
    QTest::newRow("exponent without digits") << QByteArray("1e") << false << 1.0;
    QTest::newRow("exponent sign without digits") << QByteArray("1.5e-") << false << 1.5;
    QTest::newRow("trailing letters") << QByteArray("12abc") << false << 12.0;
    QTest::newRow("correctly rounded") << QByteArray("0.1") << false << 0.1;
    QTest::newRow("many digits") << QByteArray("123456789012345678901234567890") << false
                                 << 1.2345678901234568e29;
    QTest::newRow("largest double") << QByteArray("1.7976931348623157e308") << false << DBL_MAX;
    QTest::newRow("denormal") << QByteArray("4.9e-324") << false
                              << std::numeric_limits<double>::denorm_min();
    // Underflow gives 0 rather than null, unlike overflow below.
    QTest::newRow("underflow") << QByteArray("1e-400") << false << 0.0;
    // The sign survives underflow, so the result is -0.0; sameDouble tells it apart from +0.0.
    QTest::newRow("negative underflow") << QByteArray("-0.00001e-320") << false << -0.0;
    // A zero mantissa stays zero however large the exponent is; it does not overflow.
    QTest::newRow("zero with a huge exponent") << QByteArray("0e99999999999") << false << 0.0;
    // The mantissa's leading zeros offset the exponent: 0.0001e310 is 1e306, which is in range.
    QTest::newRow("small mantissa, large exponent") << QByteArray("0.0001e310") << false << 1e306;
    QTest::newRow("overflow") << QByteArray("1.8e308") << true << 0.0;
    QTest::newRow("negative overflow") << QByteArray("-100000e305") << true << 0.0;
    // An exponent too large for 64 bits is refused and does not wrap around to a small value.
    QTest::newRow("exponent beyond 64 bits") << QByteArray("1e99999999999999999999") << true << 0.0;
    QTest::newRow("letter first") << QByteArray("e5") << true << 0.0;
    // The text starts with the letter 'n', so NaN is never read.
    QTest::newRow("nan") << QByteArray("nan") << true << 0.0;
    QTest::newRow("empty") << QByteArray() << true << 0.0;
}

void TestTextForms::decimalTextReadsLikeCLocale()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, isNull);
    QFETCH(double, value);
    const std::optional<double> result = parseDecimalText(str(text));
    QCOMPARE(!result.has_value(), isNull);
    if (result)
        QVERIFY2(sameDouble(*result, value), qPrintable(QString::number(*result, 'g', 17)));
}

void TestTextForms::formatIntegerWritesPlainDigits()
{
    QCOMPARE(utf8(formatInteger(0)), "0");
    QCOMPARE(utf8(formatInteger(7)), "7");
    QCOMPARE(utf8(formatInteger(-42)), "-42");
    QCOMPARE(utf8(formatInteger(INT32_MAX)), "2147483647");
    QCOMPARE(utf8(formatInteger(INT32_MIN)), "-2147483648");
}

void TestTextForms::formatDecimalWritesPercent16g_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("integer") << 10.0 << "10";
    QTest::newRow("fraction") << 2.5 << "2.5";
    // To 16 digits this sum is 0.3000000000000000, and %g drops the trailing zeros.
    QTest::newRow("binary noise") << 0.1 + 0.2 << "0.3";
    QTest::newRow("sum noise") << 37.035000000000004 << "37.035";
    QTest::newRow("small fixed") << 0.0001 << "0.0001";
    // %g switches to exponent form when the exponent is below -4; here it is -5, written with two
    // digits.
    QTest::newRow("small exponent") << 0.00001 << "1e-05";
    QTest::newRow("large exponent") << 1e16 << "1e+16";
    // %g chooses the form from the exponent after rounding to 16 digits: the value becomes
    // 1.000…e16, and 16 is not below the precision 16, so exponent form is used.
    QTest::newRow("rounds up into exponent form") << 9999999999999999.0 << "1e+16";
    // Rounding to 16 digits brings the exponent up to -4, so the fixed form is used.
    QTest::newRow("rounds up out of exponent form") << 0.0000999999999999999995 << "0.0001";
    QTest::newRow("sixteen digits") << 1234567890123456.0 << "1234567890123456";
    QTest::newRow("negative") << -7.25 << "-7.25";
    // The exponent has at least two digits and here takes three.
    QTest::newRow("three-digit exponent") << 1.5e300 << "1.5e+300";
    QTest::newRow("zero") << 0.0 << "0";
    QTest::newRow("infinity") << kInf << "inf";
    QTest::newRow("negative infinity") << -kInf << "-inf";
    QTest::newRow("nan") << kNaN << "nan";
}

void TestTextForms::formatDecimalWritesPercent16g()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(utf8(formatDecimal(value)), text);
}

// The process runs in the "C" locale here (no QCoreApplication), so printf is
// a true oracle.
void TestTextForms::formatDecimalMatchesPrintf()
{
    for (double v : variedDoubles(6000)) {
        char expected[40];
        // Forty bytes are more than enough for any %.16g text: a sign, 16 digits, a point and an
        // exponent of up to "e+308".
        std::snprintf(expected, sizeof expected, "%.16g", v);
        QCOMPARE(utf8(formatDecimal(v)), QString::fromLatin1(expected));
    }
}

void TestTextForms::shortestDecimalReadsBackExactly()
{
    QCOMPARE(utf8(shortestDecimal(0.1)), "0.1");
    // The shortest text that reads back exactly, unlike formatDecimal, which gives "0.3" for the
    // same sum.
    QCOMPARE(utf8(shortestDecimal(0.1 + 0.2)), "0.30000000000000004");
    QCOMPARE(utf8(shortestDecimal(1e21)), "1e+21");
    QCOMPARE(utf8(shortestDecimal(100)), "100");
    QCOMPARE(utf8(shortestDecimal(-2.5)), "-2.5");
    // Every text must read back through parseDecimalText to the same bits.
    for (double v : variedDoubles(3000)) {
        const std::string text = shortestDecimal(v);
        const std::optional<double> back = parseDecimalText(text);
        QVERIFY2(back && sameDouble(*back, v), text.c_str());
    }
    // Non-finite values have no decimal text and throw Error.
    QVERIFY_THROWS_EXCEPTION(Error, shortestDecimal(kInf));
    QVERIFY_THROWS_EXCEPTION(Error, shortestDecimal(kNaN));
}

void TestTextForms::formatFloatFollowsThePattern_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("text");
    // In the patterns, '#' is an optional digit, '0' a required digit, ',' asks for grouping and
    // '.' marks the decimals. The written separators come from kBrazil.
    const QString optional = "###,###,##0.####";
    QTest::newRow("optional decimals, integer") << 12.0 << optional << "12";
    QTest::newRow("optional decimals, one") << 1.5 << optional << "1,5";
    QTest::newRow("optional decimals, grouped") << 1234.4 << optional << "1.234,4";
    QTest::newRow("optional decimals, below one") << 0.5 << optional << "0,5";
    QTest::newRow("optional decimals, millions") << 1234567.891 << optional << "1.234.567,891";
    QTest::newRow("optional decimals, zero") << 0.0 << optional << "0";
    // With no decimal places, 1234.4 is rounded to 1234.
    QTest::newRow("no decimals") << 1234.4 << "###,###,##0"
                                 << "1.234";
    QTest::newRow("no decimals, zero") << 0.0 << "###,###,##0"
                                       << "0";
    QTest::newRow("fixed decimals") << 1000.0 << "###,###,##0.000"
                                    << "1.000,000";
    QTest::newRow("fixed decimals, cut") << 33.3333333 << "###,###,##0.000"
                                         << "33,333";
    // Integer digits beyond the pattern's places are all kept, and the grouping goes on.
    QTest::newRow("more digits than places") << 1234567890123.0 << "###,###,##0"
                                             << "1.234.567.890.123";
    QTest::newRow("groups of three") << 123456.0 << "#,##0"
                                     << "123.456";
    // A pattern with no comma gives no grouping, and its two zeros force "50".
    QTest::newRow("no comma, no grouping") << 1234.5 << "0.00"
                                           << "1234,50";
    QTest::newRow("zeros pad the integer") << 7.0 << "000"
                                           << "007";
    // '#' before the point allows no zero there, so 0.5 is written ",5".
    QTest::newRow("no zero before the point") << 0.5 << "#.##"
                                              << ",5";
    // One decimal is required and two more are optional, so 2.1 keeps just its one.
    QTest::newRow("mixed decimals") << 2.1 << "0.0##"
                                    << "2,1";
    // Characters other than '#', '0', ',' and '.' are dropped, so "R$ " does not appear in the
    // output.
    QTest::newRow("other characters ignored") << 1234.5 << "R$ #,##0.00"
                                              << "1.234,50";
    QTest::newRow("negative") << -1234.5 << "###,###,##0.00"
                              << "-1.234,50";
    // A negative value that rounds to zero keeps its minus sign, but -0.0 itself is written
    // without one.
    QTest::newRow("negative rounding to zero") << -0.0001 << "##0.00"
                                               << "-0,00";
    QTest::newRow("negative zero") << -0.0 << "##0.00"
                                   << "0,00";
    // 999999.5 rounds away from zero to 1000000, which adds a group.
    QTest::newRow("carry into a new group") << 999999.5 << "#,##0"
                                            << "1.000.000";
    // An empty pattern writes the integer digits without grouping and as many decimals as needed.
    QTest::newRow("empty pattern") << 1234.5 << ""
                                   << "1234,5";
    // Non-finite values are written in capitals whatever the pattern is.
    QTest::newRow("infinity") << kInf << "#,##0"
                              << "INF";
    QTest::newRow("negative infinity") << -kInf << "#,##0"
                                       << "-INF";
    QTest::newRow("nan") << kNaN << "#,##0"
                         << "NAN";
    // 1e300 is stored as 1.00000000000000005250e300: 18 digits, then zeros.
    QTest::newRow("1e300") << 1e300 << "0.00"
                           << "100000000000000005" + QString(283, '0') + ",00";
    // DBL_MAX is 1.797693134862315708e308: its 18 digits round up.
    QString largest = "179769313486231571" + QString(291, '0');
    // Separators are put in from the right every three digits and never at position 0. The 309
    // digits give 102 separators, with the first group a full three digits.
    for (int i = largest.size() - 3; i > 0; i -= 3)
        largest.insert(i, '.');
    // The "##" decimals are optional, and this value is an integer, so no decimal separator
    // appears.
    QTest::newRow("largest double") << -DBL_MAX << "#,##0.##"
                                    << "-" + largest;
}

void TestTextForms::formatFloatFollowsThePattern()
{
    QFETCH(double, value);
    QFETCH(QString, pattern);
    QFETCH(QString, text);
    QCOMPARE(utf8(formatFloat(value, pattern.toStdString(), kBrazil)), text);
}

void TestTextForms::formatFloatRoundsTheStoredValueHalfAwayFromZero_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("text");
    // 2.675 is stored as slightly less than the half, so it rounds down.
    QTest::newRow("stored below half") << 2.675 << "0.00"
                                       << "2,67";
    // 0.125 is exact in binary, a true tie, and it goes away from zero.
    QTest::newRow("exact half") << 0.125 << "0.00"
                                << "0,13";
    QTest::newRow("negative exact half") << -0.125 << "0.00"
                                         << "-0,13";
    QTest::newRow("stored just below") << 1.005 << "0.00"
                                       << "1,00";
    QTest::newRow("half to integer") << 2.5 << "0"
                                     << "3";
    QTest::newRow("negative half to integer") << -2.5 << "0"
                                              << "-3";
    QTest::newRow("half rounds up to one") << 0.5 << "###,###,##0"
                                           << "1";
    // Rounding to 10,000 carries through three nines into a new integer digit.
    QTest::newRow("carry through nines") << 9.9996 << "0.000"
                                         << "10,000";
    QTest::newRow("first digit beyond the places") << 0.005 << "0.00"
                                                   << "0,01";
    // 1e-20 lies far below the last place and rounds to zero with no sign.
    QTest::newRow("far below the places") << 1e-20 << "0.00"
                                          << "0,00";
    // Exactly 1000.00499999999999545...: its 18 digits end in 5000, which rounds up.
    QTest::newRow("eighteen digits decide") << 1000.005 << "#,##0.00"
                                            << "1.000,01";
}

void TestTextForms::formatFloatRoundsTheStoredValueHalfAwayFromZero()
{
    // Reuses the other slot's body: QFETCH reads the current row of this slot's own _data table,
    // which has the same three columns.
    formatFloatFollowsThePattern();
}

void TestTextForms::formatFloatUsesTheGivenSeparators_data()
{
    QTest::addColumn<QString>("thousands");
    QTest::addColumn<QString>("decimal");
    QTest::addColumn<QString>("text");
    QTest::newRow("english") << ","
                             << "."
                             << "1,234,567.891";
    QTest::newRow("no thousands separator") << ""
                                            << ","
                                            << "1234567,891";
    // Each separator is two or more UTF-8 bytes and must be inserted whole.
    QTest::newRow("multi-byte") << QString(QChar(0x202F)) << QString(QChar(0x066B))
                                << QString("1\u202F234\u202F567\u066B891");
}

void TestTextForms::formatFloatUsesTheGivenSeparators()
{
    QFETCH(QString, thousands);
    QFETCH(QString, decimal);
    QFETCH(QString, text);
    const NumberSeparators seps{thousands.toStdString(), decimal.toStdString()};
    QCOMPARE(utf8(formatFloat(1234567.891, "###,###,##0.####", seps)), text);
    // defaultFloatText never groups, so only the decimal separator shows.
    QCOMPARE(utf8(defaultFloatText(1234567.891, seps)), QString("1234567") + decimal + "891");
}

void TestTextForms::defaultFloatTextUsesFifteenDigits_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << 0.0 << "0";
    // -0.0 is written without a sign.
    QTest::newRow("negative zero") << -0.0 << "0";
    QTest::newRow("fraction") << 1234.5 << "1234,5";
    QTest::newRow("negative") << -7.25 << "-7,25";
    QTest::newRow("integer keeps its zeros") << 100.0 << "100";
    // Fifteen significant digits: two before the separator and thirteen after it.
    QTest::newRow("fifteen digits") << 33.333333333333336 << "33,3333333333333";
    QTest::newRow("binary noise") << 0.1 + 0.2 << "0,3";
    // Fifteen nines is the largest integer written in fixed form; 1e15 has sixteen digits and
    // takes the exponent form.
    QTest::newRow("largest fixed") << 999999999999999.0 << "999999999999999";
    // The exponent uses a capital E, with no plus sign and no leading zeros.
    QTest::newRow("exponent 15") << 1e15 << "1E15";
    QTest::newRow("rounds up to exponent 16") << 9999999999999999.0 << "1E16";
    QTest::newRow("large") << 1e20 << "1E20";
    QTest::newRow("large with fraction") << -2.25e15 << "-2,25E15";
    QTest::newRow("rounded mantissa") << 123456789012345678.0 << "1,23456789012346E17";
    QTest::newRow("smallest fixed") << 0.00001 << "0,00001";
    QTest::newRow("small fixed") << 0.000123 << "0,000123";
    QTest::newRow("small") << 1.5e-6 << "1,5E-6";
    // The fixed form reaches down to exponent -5: 1.23e-5 stays fixed, while 9.9e-6 takes the
    // exponent form.
    QTest::newRow("just above the fixed range") << 0.0000123 << "0,0000123";
    QTest::newRow("just below the fixed range") << 0.0000099 << "9,9E-6";
    // Rounded to fifteen digits, DBL_MAX becomes a value larger than any double, which the last
    // test reads back.
    QTest::newRow("largest double") << DBL_MAX << "1,79769313486232E308";
    QTest::newRow("denormal") << std::numeric_limits<double>::denorm_min()
                              << "4,94065645841247E-324";
    QTest::newRow("infinity") << kInf << "INF";
    QTest::newRow("nan") << kNaN << "NAN";
}

void TestTextForms::defaultFloatTextUsesFifteenDigits()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(utf8(defaultFloatText(value, kBrazil)), text);
}

void TestTextForms::typedFloatGroupsOnlyWholeThousands_data()
{
    QTest::addColumn<QString>("thousands");
    QTest::addColumn<QString>("typed");
    // A NaN in the value column marks text that must be refused.
    QTest::addColumn<double>("value"); // NaN: refused
    const double refused = kNaN;
    // With "." as the thousands separator, "2.5" is refused rather than read as 25, because a
    // group after the separator must have exactly three digits.
    QTest::newRow("2.5 is no 25") << "."
                                  << "2.5" << refused;
    QTest::newRow("group of two") << "."
                                  << "1.23" << refused;
    QTest::newRow("group of four") << "."
                                   << "1.2345" << refused;
    // The group before the first separator may have at most three digits.
    QTest::newRow("leading group of four") << "."
                                           << "1234.567" << refused;
    QTest::newRow("separator first") << "."
                                     << ".123" << refused;
    QTest::newRow("separator last") << "."
                                    << "123." << refused;
    QTest::newRow("separators together") << "."
                                         << "1..234" << refused;
    QTest::newRow("after the sign") << "."
                                    << "-.123" << refused;
    // A thousands separator after the decimal separator is refused.
    QTest::newRow("in the fraction") << "."
                                     << "1,234.567" << refused;
    QTest::newRow("whole thousands") << "."
                                     << "1.234,56" << 1234.56;
    QTest::newRow("two groups") << "."
                                << "-12.345.678" << -12345678.0;
    // A grouped mantissa may still be followed by an exponent.
    QTest::newRow("before the exponent") << "."
                                         << "1.234e2" << 123400.0;
    // Text with no thousands separator at all is read normally.
    QTest::newRow("no grouping") << "."
                                 << "1234567,5" << 1234567.5;
    QTest::newRow("multi-byte") << QString(QChar(0x202F)) << QString("1\u202F234,5") << 1234.5;
    QTest::newRow("multi-byte misplaced")
        << QString(QChar(0x202F)) << QString("12\u202F34") << refused;
}

void TestTextForms::typedFloatGroupsOnlyWholeThousands()
{
    QFETCH(QString, thousands);
    QFETCH(QString, typed);
    QFETCH(double, value);
    // Every row uses "," as the decimal separator; only the thousands separator varies.
    const TypedNumber n = parseTypedFloat(typed.toStdString(), {thousands.toStdString(), ","});
    // valid must be false exactly for the rows whose value is NaN.
    QCOMPARE(n.valid, !std::isnan(value));
    if (n.valid)
        QCOMPARE(*n.value, value);
}

void TestTextForms::theLargestNumbersReadBackAsShown()
{
    // Fifteen digits round the largest double up, past what a double holds:
    // typed back as shown, it is still that number.
    for (const double v : {DBL_MAX, -DBL_MAX, std::nextafter(DBL_MAX, 0.0)}) {
        const TypedNumber n = parseTypedFloat(defaultFloatText(v, kBrazil), kBrazil);
        // The failure message is the displayed text that did not read back.
        QVERIFY2(n.valid && n.value, defaultFloatText(v, kBrazil).c_str());
        QCOMPARE(*n.value, v > 0 ? DBL_MAX : -DBL_MAX);
    }
    // Text beyond the rounded display of DBL_MAX is refused.
    QVERIFY(!parseTypedFloat("1,8E308", kBrazil).valid);
    // Raising the fifteenth digit by one is refused: only the exact text shown for DBL_MAX is read
    // back as DBL_MAX.
    QVERIFY(!parseTypedFloat("1,79769313486233E308", kBrazil).valid);
}

// Builds a main with no QCoreApplication that runs each slot. The moc include supplies the
// meta-object for a Q_OBJECT class defined in this .cpp file.
QTEST_APPLESS_MAIN(TestTextForms)
#include "test_text_forms.moc"
