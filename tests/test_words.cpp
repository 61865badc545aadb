// The total in words: ICU's number words with the currency phrasing of
// procurement notices.
#include "words/amount_in_words.h"
#include "words/spell_out.h"

#include <QTest>

#include <cmath>
#include <limits>

class TestWords : public QObject
{
    Q_OBJECT

private slots:
    void writesAmountsAsNoticesDo_data();
    void writesAmountsAsNoticesDo();
    void lineIsEmptyWithoutTotal();
    void separatesClassesWhereIcuWritesNoConjunction();
};

void TestWords::writesAmountsAsNoticesDo_data()
{
    QTest::addColumn<double>("amount");
    QTest::addColumn<QString>("words");

    QTest::newRow("0,01") << 0.01 << "um centavo";
    QTest::newRow("0,50") << 0.5 << "cinquenta centavos";
    QTest::newRow("0,005 rounds up") << 0.005 << "um centavo";
    QTest::newRow("0,004 rounds down") << 0.004 << "zero reais";
    QTest::newRow("zero") << 0.0 << "zero reais";
    QTest::newRow("1") << 1.0 << "um real";
    QTest::newRow("1,01") << 1.01 << "um real e um centavo";
    QTest::newRow("2,01") << 2.01 << "dois reais e um centavo";
    QTest::newRow("2,345 half away from zero") << 2.345 << "dois reais e trinta e cinco centavos";
    QTest::newRow("0,999 carries into reais") << 0.999 << "um real";
    QTest::newRow("100") << 100.0 << "cem reais";
    QTest::newRow("1.000") << 1000.0 << "mil reais";
    QTest::newRow("1.100") << 1100.0 << "mil e cem reais";
    QTest::newRow("45.320,50")
        << 45320.5 << "quarenta e cinco mil, trezentos e vinte reais e cinquenta centavos";
    QTest::newRow("1.000.000") << 1000000.0 << "um milhão de reais";
    QTest::newRow("1.000.001") << 1000001.0 << "um milhão e um reais";
    QTest::newRow("1.001.000") << 1001000.0 << "um milhão e mil reais";
    QTest::newRow("1.234.567")
        << 1234567.0
        << "um milhão, duzentos e trinta e quatro mil, quinhentos e sessenta e sete reais";
    QTest::newRow("2.000.000,01") << 2000000.01 << "dois milhões de reais e um centavo";
    QTest::newRow("21.000.000,10") << 21000000.10 << "vinte e um milhões de reais e dez centavos";
    QTest::newRow("999.999.999,99")
        << 999999999.99
        << "novecentos e noventa e nove milhões, novecentos e noventa e nove mil, novecentos e "
           "noventa e nove reais e noventa e nove centavos";
    QTest::newRow("1.000.000.000") << 1e9 << "um bilhão de reais";
    QTest::newRow("negative") << -2.5 << "menos dois reais e cinquenta centavos";
    QTest::newRow("negative rounding to zero") << -0.001 << "zero reais";
    QTest::newRow("a quadrillion is beyond words") << 1e15 << "";
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << "";
    QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << "";
}

void TestWords::writesAmountsAsNoticesDo()
{
    QFETCH(double, amount);
    QFETCH(QString, words);
    QCOMPARE(QString::fromStdString(orcavix::amountInWords(amount)), words);
}

void TestWords::lineIsEmptyWithoutTotal()
{
    QCOMPARE(orcavix::totalInWordsLine(std::nullopt), std::string());
    QCOMPARE(QString::fromStdString(orcavix::totalInWordsLine(45320.5)),
             QString("(quarenta e cinco mil, trezentos e vinte reais e cinquenta centavos)"));
    QCOMPARE(QString::fromStdString(orcavix::totalInWordsLine(1e6)),
             QString("(um milhão de reais)"));
    QCOMPARE(orcavix::totalInWordsLine(std::numeric_limits<double>::infinity()), std::string());
}

// The comma is ours; the words are ICU's. If a new ICU starts writing the
// commas or the conjunctions differently, this says so before the paper does.
void TestWords::separatesClassesWhereIcuWritesNoConjunction()
{
    QCOMPARE(QString::fromStdString(orcavix::spellOutCardinal(45320)),
             QString("quarenta e cinco mil trezentos e vinte"));
    QCOMPARE(QString::fromStdString(orcavix::spellOutCardinal(1200300)),
             QString("um milhão e duzentos mil e trezentos"));
    QCOMPARE(QString::fromStdString(orcavix::amountInWords(1200300)),
             QString("um milhão e duzentos mil e trezentos reais"));
}

QTEST_APPLESS_MAIN(TestWords)
#include "test_words.moc"
