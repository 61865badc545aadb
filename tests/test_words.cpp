// The total in words: the amount spelled out class by class as the Brazilian
// norm for cheques and contracts writes it, with ICU's words below a thousand.
#include "words/amount_in_words.h"

#include <QTest>

#include <cmath>
#include <limits>

// Checks orcavix::amountInWords against a table of amounts and their Portuguese words, and
// orcavix::totalInWordsLine on a few values. The rows cover rounding to centavos, every class from
// units up to quatrilhões, and the connector after each class. They also cover "de reais" after
// whole millions or more, negative amounts, and inputs that get no words. Both functions return
// std::string. QTEST_APPLESS_MAIN gives a main without a QApplication.
class TestWords : public QObject
{
    Q_OBJECT

private slots:
    void writesAmountsByTheNorm_data();
    void writesAmountsByTheNorm();
    void lineIsEmptyWithoutTotal();
};

// The connector between two classes: "e" before the last non-zero class when
// it is below 100 or a whole number of hundreds; otherwise nothing after
// "mil" and a comma after "milhão", "bilhão"...
void TestWords::writesAmountsByTheNorm_data()
{
    // amount is a double, so each row's literal becomes the nearest double to it. This matters for
    // the rounding rows and for values beyond 2^53.
    QTest::addColumn<double>("amount");
    QTest::addColumn<QString>("words");

    // Below one real, one real, and the centavos.
    QTest::newRow("0,01") << 0.01 << "um centavo";
    QTest::newRow("0,50") << 0.5 << "cinquenta centavos";
    QTest::newRow("0,005 rounds up") << 0.005 << "um centavo";
    // 0,004 is 0,4 of a centavo, which rounds to none, so the words fall back to "zero reais".
    QTest::newRow("0,004 rounds down") << 0.004 << "zero reais";
    QTest::newRow("zero") << 0.0 << "zero reais";
    QTest::newRow("1,00") << 1.0 << "um real";
    QTest::newRow("1,01") << 1.01 << "um real e um centavo";
    QTest::newRow("2,01") << 2.01 << "dois reais e um centavo";
    // 2,345 is 234,5 centavos, which rounds away from zero to 235.
    QTest::newRow("2,345 half away from zero") << 2.345 << "dois reais e trinta e cinco centavos";
    // 0,999 rounds to 100 centavos, which become one real, so "cem centavos" never appears.
    QTest::newRow("0,999 carries into reais") << 0.999 << "um real";
    // Exactly 100 is "cem"; with anything after it, it becomes "cento", as in the next row.
    QTest::newRow("100") << 100.0 << "cem reais";
    QTest::newRow("101") << 101.0 << "cento e um reais";

    // The amounts.
    QTest::newRow("2.345.200") << 2345200.0
                               << "dois milhões, trezentos e quarenta e cinco mil e duzentos reais";
    QTest::newRow("3.500.200") << 3500200.0 << "três milhões, quinhentos mil e duzentos reais";
    QTest::newRow("48.338.665.100,90")
        << 48338665100.90
        << "quarenta e oito bilhões, trezentos e trinta e oito milhões, seiscentos e sessenta e "
           "cinco mil e cem reais e noventa centavos";

    // Thousands: "e" before a last class below 100 or of whole hundreds, else nothing.
    QTest::newRow("1.000") << 1000.0 << "mil reais";
    QTest::newRow("1.001") << 1001.0 << "mil e um reais";
    QTest::newRow("1.100") << 1100.0 << "mil e cem reais";
    // 234 is neither below 100 nor whole hundreds, so nothing joins it to mil; 12.310 below fails
    // the same way.
    QTest::newRow("1.234") << 1234.0 << "mil duzentos e trinta e quatro reais";
    QTest::newRow("12.050") << 12050.0 << "doze mil e cinquenta reais";
    QTest::newRow("12.300") << 12300.0 << "doze mil e trezentos reais";
    QTest::newRow("12.310") << 12310.0 << "doze mil trezentos e dez reais";
    QTest::newRow("45.320,50")
        << 45320.5 << "quarenta e cinco mil trezentos e vinte reais e cinquenta centavos";
    QTest::newRow("100.000") << 100000.0 << "cem mil reais";

    // Millions.
    QTest::newRow("1.000.000") << 1e6 << "um milhão de reais";
    QTest::newRow("1.000.001") << 1000001.0 << "um milhão e um reais";
    QTest::newRow("1.000.100") << 1000100.0 << "um milhão e cem reais";
    QTest::newRow("1.000.345") << 1000345.0 << "um milhão, trezentos e quarenta e cinco reais";
    // The last non-zero class is one thousand, below 100, so "e" comes before it. A thousand is
    // "mil", never "um mil".
    QTest::newRow("1.001.000") << 1001000.0 << "um milhão e mil reais";
    QTest::newRow("1.500.000") << 1500000.0 << "um milhão e quinhentos mil reais";
    // 200 thousand is not the last non-zero class, so a comma follows milhão even though 200 is
    // whole hundreds.
    QTest::newRow("1.200.300") << 1200300.0 << "um milhão, duzentos mil e trezentos reais";
    QTest::newRow("1.234.567")
        << 1234567.0
        << "um milhão, duzentos e trinta e quatro mil quinhentos e sessenta e sete reais";
    QTest::newRow("2.000.300") << 2000300.0 << "dois milhões e trezentos reais";
    // The thousand here is not the last non-zero class, so a comma comes before mil, not "e".
    QTest::newRow("2.001.001") << 2001001.0 << "dois milhões, mil e um reais";
    QTest::newRow("2.345.000") << 2345000.0
                               << "dois milhões, trezentos e quarenta e cinco mil reais";
    QTest::newRow("2.000.000,01") << 2000000.01 << "dois milhões de reais e um centavo";
    QTest::newRow("21.000.000,10") << 21000000.10 << "vinte e um milhões de reais e dez centavos";
    QTest::newRow("999.999.999,99")
        << 999999999.99
        << "novecentos e noventa e nove milhões, novecentos e noventa e nove mil novecentos e "
           "noventa e nove reais e noventa e nove centavos";

    // Billions.
    QTest::newRow("1.000.000.000") << 1e9 << "um bilhão de reais";
    QTest::newRow("1.000.000.001") << 1000000001.0 << "um bilhão e um reais";
    QTest::newRow("1.000.000.123") << 1000000123.0 << "um bilhão, cento e vinte e três reais";
    QTest::newRow("1.000.345.000")
        << 1000345000.0 << "um bilhão, trezentos e quarenta e cinco mil reais";
    QTest::newRow("2.000.000.001") << 2000000001.0 << "dois bilhões e um reais";
    QTest::newRow("3.400.000.000")
        << 3400000000.0 << "três bilhões e quatrocentos milhões de reais";
    QTest::newRow("3.450.000.000")
        << 3450000000.0 << "três bilhões, quatrocentos e cinquenta milhões de reais";
    QTest::newRow("999.999.999.999,99")
        << 999999999999.99
        << "novecentos e noventa e nove bilhões, novecentos e noventa e nove milhões, novecentos "
           "e noventa e nove mil novecentos e noventa e nove reais e noventa e nove centavos";

    // Trillions and quadrillions.
    QTest::newRow("1.000.000.000.000") << 1e12 << "um trilhão de reais";
    // Near 10^12 a double still holds centavos, since consecutive doubles there are about 0,0001
    // apart.
    QTest::newRow("1.000.000.000.000,01") << 1e12 + 0.01 << "um trilhão de reais e um centavo";
    QTest::newRow("1.000.000.000.001") << 1000000000001.0 << "um trilhão e um reais";
    QTest::newRow("1.000.000.000.999")
        << 1000000000999.0 << "um trilhão, novecentos e noventa e nove reais";
    QTest::newRow("5.000.000.050.000") << 5000000050000.0 << "cinco trilhões e cinquenta mil reais";
    // A single billion keeps its "um", unlike a single thousand.
    QTest::newRow("5.001.000.000.000") << 5001000000000.0 << "cinco trilhões e um bilhão de reais";
    QTest::newRow("777.777.777.777.777")
        << 777777777777777.0
        << "setecentos e setenta e sete trilhões, setecentos e setenta e sete bilhões, "
           "setecentos e setenta e sete milhões, setecentos e setenta e sete mil setecentos e "
           "setenta e sete reais";
    QTest::newRow("1.000.000.000.000.000") << 1e15 << "um quatrilhão de reais";
    // Between 2^49 and 2^50, where 10^15 lies, doubles are 0,125 apart, so 0,25 is held exactly.
    QTest::newRow("1.000.000.000.000.000,25")
        << 1e15 + 0.25 << "um quatrilhão de reais e vinte e cinco centavos";
    QTest::newRow("1.000.000.000.000.001") << 1e15 + 1 << "um quatrilhão e um reais";
    QTest::newRow("2.000.000.000.000.000") << 2e15 << "dois quatrilhões de reais";
    // Above 2^53 doubles are at least 2 apart, so the row uses ...568, which a double can hold,
    // rather than an odd last digit.
    QTest::newRow("12.345.678.901.234.568")
        << 12345678901234568.0
        << "doze quatrilhões, trezentos e quarenta e cinco trilhões, seiscentos e setenta e oito "
           "bilhões, novecentos e um milhões, duzentos e trinta e quatro mil quinhentos e "
           "sessenta e oito reais";
    // Doubles here are 128 apart, so the next one up is 10^18 itself, which gets no words.
    QTest::newRow("999.999.999.999.999.872, the last double below 10^18")
        << 999999999999999872.0
        << "novecentos e noventa e nove quatrilhões, novecentos e noventa e nove trilhões, "
           "novecentos e noventa e nove bilhões, novecentos e noventa e nove milhões, novecentos "
           "e noventa e nove mil oitocentos e setenta e dois reais";

    // Signs and what has no words.
    QTest::newRow("negative") << -2.5 << "menos dois reais e cinquenta centavos";
    QTest::newRow("negative millions")
        << -2345200.0 << "menos dois milhões, trezentos e quarenta e cinco mil e duzentos reais";
    // The sign is dropped when the amount rounds to zero centavos, so there is no "menos zero
    // reais".
    QTest::newRow("negative rounding to zero") << -0.001 << "zero reais";
    // The limit goes by magnitude: ±10^18 and any value that is not finite give an empty string.
    QTest::newRow("10^18 is beyond words") << 1e18 << "";
    QTest::newRow("-10^18 is beyond words") << -1e18 << "";
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << "";
    QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << "";
}

void TestWords::writesAmountsByTheNorm()
{
    QFETCH(double, amount);
    QFETCH(QString, words);
    // fromStdString decodes UTF-8, so accented words such as "milhão" compare equal to the row's
    // text.
    QCOMPARE(QString::fromStdString(orcavix::amountInWords(amount)), words);
}

void TestWords::lineIsEmptyWithoutTotal()
{
    // With no total the line is empty rather than a pair of empty parentheses.
    QCOMPARE(orcavix::totalInWordsLine(std::nullopt), std::string());
    QCOMPARE(QString::fromStdString(orcavix::totalInWordsLine(45320.5)),
             QString("(quarenta e cinco mil trezentos e vinte reais e cinquenta centavos)"));
    QCOMPARE(QString::fromStdString(orcavix::totalInWordsLine(1e6)),
             QString("(um milhão de reais)"));
    // An amount that gets no words also gives an empty line, not "()".
    QCOMPARE(orcavix::totalInWordsLine(std::numeric_limits<double>::infinity()), std::string());
}

QTEST_APPLESS_MAIN(TestWords)
#include "test_words.moc"
