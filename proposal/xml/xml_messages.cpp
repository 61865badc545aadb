/*
 * Turns parser failures into Portuguese messages for the user. `parseErrorMessage` wraps any
 * reason in a fixed frame, adding a line and column when one is known. `parserReason` makes the
 * reason from a libxml2 `xmlError`: it looks the error code up in `Sentences`, a table of
 * inclusive code ranges, and fills the chosen sentence's placeholders from the error's `str1`,
 * `str2` and `int1`. Codes the table does not cover get a generic sentence that still carries the
 * number. `elementsTooDeep` and `externalEntity` build reasons for the limits the parse guard and
 * entity handling enforce.
 */
#include "proposal/xml/xml_messages.h"

#include <string_view>

namespace orcavix::xml {

std::string parseErrorMessage(std::string_view reason, int line, int column)
{
    // Line breaks are written as the pair "\n\r", in that order, here and after the reason.
    std::string msg = "Erro no XML:\n\rMotivo: ";
    msg += reason;
    msg += "\n\r";
    // A line of zero or less means no position is known, so nothing follows the reason's line
    // break. The expansion and depth limits in xml_entities.cpp pass 0, 0 this way. The column is
    // printed as given once the line is positive, even if it is zero.
    if (line > 0)
        msg += "Erro na linha " + std::to_string(line) + ", posição " + std::to_string(column);
    return msg;
}

namespace {

// One sentence for the codes from `first` to `last`. In the text, %1 and %2
// stand for the names the error concerns (libxml2's str1 and str2) and %3
// for its number (int1, a line where the code has one).
struct Sentence
{
    // Inclusive bounds: a range covers every code numerically between them. A sentence for one
    // code has `first` equal to `last`.
    int first;
    int last;
    // May hold %1, %2 or %3, which `fill` replaces; any other text is copied as written.
    const char *text;
};

// Ranges follow libxml2's numbering of its error codes, so a range also takes any code that falls
// between its ends. The scan in `parserReason` stops at the first range that holds the code, so if
// ranges ever overlap, the earlier entry decides. Some codes share a sentence's wording, such as
// the two about content after the end of the document.
constexpr Sentence Sentences[] = {
    {XML_ERR_INTERNAL_ERROR, XML_ERR_INTERNAL_ERROR,
     "o leitor de XML encontrou um erro interno ao ler o arquivo"},
    {XML_ERR_NO_MEMORY, XML_ERR_NO_MEMORY, reasons::OutOfMemory},
    {XML_ERR_DOCUMENT_START, XML_ERR_DOCUMENT_START,
     "o arquivo não começa com um elemento XML (falta o sinal \"<\")"},
    {XML_ERR_DOCUMENT_EMPTY, XML_ERR_DOCUMENT_EMPTY, reasons::DocumentEmpty},
    {XML_ERR_DOCUMENT_END, XML_ERR_DOCUMENT_END, "há conteúdo depois do fim do documento"},
    {XML_ERR_INVALID_HEX_CHARREF, XML_ERR_INVALID_CHARREF,
     "uma referência de caractere (\"&#...;\") está errada ou indica um caractere que o XML "
     "não aceita"},
    {XML_ERR_INVALID_CHAR, XML_ERR_INVALID_CHAR, "há um caractere que o XML não aceita"},
    {XML_ERR_CHARREF_AT_EOF, XML_ERR_CHARREF_IN_DTD,
     "uma referência de caractere (\"&#...;\") está fora do lugar"},
    {XML_ERR_ENTITYREF_AT_EOF, XML_ERR_ENTITYREF_IN_DTD,
     "uma referência de entidade (\"&...;\") está fora do lugar"},
    {XML_ERR_PEREF_AT_EOF, XML_ERR_PEREF_IN_INT_SUBSET,
     "uma referência de entidade de parâmetro (\"%...;\") está fora do lugar"},
    {XML_ERR_ENTITYREF_NO_NAME, XML_ERR_ENTITYREF_SEMICOL_MISSING,
     "um \"&\" não começa uma referência completa (o próprio caractere se escreve \"&amp;\")"},
    {XML_ERR_PEREF_NO_NAME, XML_ERR_PEREF_SEMICOL_MISSING,
     "uma referência de entidade de parâmetro (\"%...;\") está incompleta"},
    {XML_ERR_UNDECLARED_ENTITY, XML_WAR_UNDECLARED_ENTITY, "a entidade \"%1\" não foi declarada"},
    {XML_ERR_UNPARSED_ENTITY, XML_ERR_UNPARSED_ENTITY,
     "a entidade \"%1\" não contém texto que se possa ler"},
    {XML_ERR_ENTITY_IS_EXTERNAL, XML_ERR_ENTITY_IS_EXTERNAL,
     "um atributo se refere à entidade externa \"%1\", que o programa não lê"},
    {XML_ERR_ENTITY_IS_PARAMETER, XML_ERR_ENTITY_IS_PARAMETER,
     "uma entidade de parâmetro é usada fora da DTD"},
    {XML_ERR_UNKNOWN_ENCODING, XML_ERR_UNSUPPORTED_ENCODING,
     "a codificação declarada no arquivo não é suportada"},
    {XML_ERR_STRING_NOT_STARTED, XML_ERR_STRING_NOT_CLOSED,
     "um texto entre aspas não abre ou não fecha as aspas"},
    {XML_ERR_NS_DECL_ERROR, XML_ERR_NS_DECL_ERROR, "uma declaração de espaço de nomes está errada"},
    {XML_ERR_ENTITY_NOT_STARTED, XML_ERR_ENTITY_NOT_FINISHED,
     "uma declaração de entidade (ENTITY) está incompleta"},
    {XML_ERR_LT_IN_ATTRIBUTE, XML_ERR_LT_IN_ATTRIBUTE,
     "há um \"<\" no valor de um atributo (o próprio caractere se escreve \"&lt;\")"},
    {XML_ERR_ATTRIBUTE_NOT_STARTED, XML_ERR_ATTRIBUTE_NOT_STARTED,
     "o valor de um atributo não está entre aspas"},
    {XML_ERR_ATTRIBUTE_NOT_FINISHED, XML_ERR_ATTRIBUTE_NOT_FINISHED,
     "o valor de um atributo não fecha as aspas, ou um atributo está mal escrito"},
    {XML_ERR_ATTRIBUTE_WITHOUT_VALUE, XML_ERR_ATTRIBUTE_WITHOUT_VALUE,
     "o atributo \"%1\" não tem valor"},
    {XML_ERR_ATTRIBUTE_REDEFINED, XML_ERR_ATTRIBUTE_REDEFINED,
     "um atributo aparece duas vezes no mesmo elemento"},
    {XML_ERR_LITERAL_NOT_STARTED, XML_ERR_LITERAL_NOT_FINISHED,
     "um texto entre aspas de uma declaração está incompleto"},
    {XML_ERR_COMMENT_NOT_FINISHED, XML_ERR_COMMENT_NOT_FINISHED,
     "um comentário (\"<!-- ... -->\") não foi fechado"},
    {XML_ERR_PI_NOT_STARTED, XML_ERR_PI_NOT_FINISHED,
     "uma instrução de processamento (\"<? ... ?>\") está incompleta"},
    {XML_ERR_NOTATION_NOT_STARTED, XML_ERR_NOTATION_NOT_FINISHED,
     "uma declaração de notação (NOTATION) está incompleta"},
    {XML_ERR_ATTLIST_NOT_STARTED, XML_ERR_ATTLIST_NOT_FINISHED,
     "uma declaração de atributos (ATTLIST) está incompleta"},
    {XML_ERR_MIXED_NOT_STARTED, XML_ERR_ELEMCONTENT_NOT_FINISHED,
     "uma declaração de elemento (ELEMENT) está incompleta"},
    {XML_ERR_XMLDECL_NOT_STARTED, XML_ERR_XMLDECL_NOT_FINISHED,
     "a declaração XML (\"<?xml ... ?>\") está incompleta"},
    {XML_ERR_CONDSEC_NOT_STARTED, XML_ERR_CONDSEC_NOT_FINISHED,
     "uma seção condicional da DTD está incompleta"},
    {XML_ERR_EXT_SUBSET_NOT_FINISHED, XML_ERR_DOCTYPE_NOT_FINISHED,
     "a declaração DOCTYPE não foi fechada"},
    {XML_ERR_MISPLACED_CDATA_END, XML_ERR_MISPLACED_CDATA_END,
     "a sequência \"]]>\" não é permitida no texto"},
    {XML_ERR_CDATA_NOT_FINISHED, XML_ERR_CDATA_NOT_FINISHED,
     "uma seção CDATA (\"<![CDATA[ ... ]]>\") não foi fechada"},
    {XML_ERR_RESERVED_XML_NAME, XML_ERR_RESERVED_XML_NAME,
     "a declaração XML (\"<?xml ... ?>\") só pode estar no começo do arquivo"},
    {XML_ERR_SPACE_REQUIRED, XML_ERR_SPACE_REQUIRED, "falta um espaço"},
    {XML_ERR_SEPARATOR_REQUIRED, XML_ERR_SEPARATOR_REQUIRED,
     "falta um separador numa declaração da DTD"},
    {XML_ERR_NMTOKEN_REQUIRED, XML_ERR_NAME_REQUIRED,
     "falta um nome, ou um nome está mal escrito (no texto, \"&\" se escreve \"&amp;\" e "
     "\"<\" se escreve \"&lt;\")"},
    {XML_ERR_PCDATA_REQUIRED, XML_ERR_PCDATA_REQUIRED, "falta #PCDATA numa declaração de elemento"},
    {XML_ERR_URI_REQUIRED, XML_ERR_PUBID_REQUIRED, "falta um identificador numa declaração"},
    {XML_ERR_LT_REQUIRED, XML_ERR_LT_REQUIRED, "falta o sinal \"<\""},
    {XML_ERR_GT_REQUIRED, XML_ERR_GT_REQUIRED, "falta o sinal \">\" que fecha uma marca"},
    {XML_ERR_LTSLASH_REQUIRED, XML_ERR_LTSLASH_REQUIRED, "falta uma marca de fechamento"},
    {XML_ERR_EQUAL_REQUIRED, XML_ERR_EQUAL_REQUIRED,
     "falta o sinal \"=\" depois do nome de um atributo"},
    {XML_ERR_TAG_NAME_MISMATCH, XML_ERR_TAG_NAME_MISMATCH,
     "a marca de fechamento \"</%2>\" não corresponde à marca \"<%1>\" aberta na linha %3"},
    {XML_ERR_TAG_NOT_FINISHED, XML_ERR_TAG_NOT_FINISHED,
     "o arquivo acaba antes de fechar o elemento \"%1\" aberto na linha %3"},
    {XML_ERR_STANDALONE_VALUE, XML_ERR_STANDALONE_VALUE,
     "o valor de standalone na declaração XML deve ser \"yes\" ou \"no\""},
    {XML_ERR_ENCODING_NAME, XML_ERR_ENCODING_NAME,
     "o nome da codificação na declaração XML é inválido"},
    {XML_ERR_HYPHEN_IN_COMMENT, XML_ERR_HYPHEN_IN_COMMENT, "um comentário contém \"--\""},
    {XML_ERR_INVALID_ENCODING, XML_ERR_INVALID_ENCODING,
     "há bytes que não valem na codificação do arquivo"},
    {XML_ERR_EXT_ENTITY_STANDALONE, XML_ERR_EXT_ENTITY_STANDALONE,
     "um documento declarado independente (standalone) usa declarações externas"},
    {XML_ERR_CONDSEC_INVALID, XML_ERR_CONDSEC_INVALID, "uma seção condicional da DTD está errada"},
    {XML_ERR_VALUE_REQUIRED, XML_ERR_VALUE_REQUIRED, "falta um valor numa declaração"},
    {XML_ERR_NOT_WELL_BALANCED, XML_ERR_NOT_WELL_BALANCED,
     "os elementos não se fecham na ordem em que abrem"},
    {XML_ERR_EXTRA_CONTENT, XML_ERR_EXTRA_CONTENT, "há conteúdo depois do fim do documento"},
    {XML_ERR_ENTITY_CHAR_ERROR, XML_ERR_ENTITY_CHAR_ERROR,
     "uma entidade contém caracteres que o XML não aceita"},
    {XML_ERR_ENTITY_PE_INTERNAL, XML_ERR_ENTITY_PE_INTERNAL,
     "uma entidade de parâmetro é usada dentro de uma declaração da DTD interna"},
    {XML_ERR_ENTITY_LOOP, XML_ERR_ENTITY_LOOP,
     "as entidades do arquivo se referem umas às outras em círculo"},
    {XML_ERR_ENTITY_BOUNDARY, XML_ERR_ENTITY_BOUNDARY,
     "uma entidade abre ou fecha partes do documento que ela não contém inteiras"},
    {XML_ERR_INVALID_URI, XML_ERR_URI_FRAGMENT, "um endereço (URI) numa declaração é inválido"},
    {XML_ERR_NO_DTD, XML_ERR_NO_DTD, "o arquivo não tem a DTD que a leitura pede"},
    {XML_ERR_CONDSEC_INVALID_KEYWORD, XML_ERR_CONDSEC_INVALID_KEYWORD,
     "uma seção condicional da DTD está errada"},
    {XML_ERR_VERSION_MISSING, XML_ERR_VERSION_MISSING, "falta a versão na declaração XML"},
    {XML_ERR_MISSING_ENCODING, XML_ERR_MISSING_ENCODING,
     "o arquivo não declara a codificação em que está"},
    {XML_ERR_NOT_STANDALONE, XML_ERR_NOT_STANDALONE,
     "um documento declarado independente (standalone) depende de declarações externas"},
    {XML_ERR_ENTITY_PROCESSING, XML_ERR_NOTATION_PROCESSING,
     "uma entidade ou notação não pôde ser processada"},
    {XML_ERR_UNKNOWN_VERSION, XML_ERR_VERSION_MISMATCH,
     "a versão de XML declarada não é suportada"},
    {XML_ERR_NAME_TOO_LONG, XML_ERR_NAME_TOO_LONG,
     "um nome de elemento ou de atributo é longo demais"},
    {XML_ERR_USER_STOP, XML_ERR_USER_STOP, "a leitura do arquivo foi interrompida"},
    {XML_NS_ERR_XML_NAMESPACE, XML_NS_ERR_XML_NAMESPACE,
     "o prefixo reservado \"xml\" está mal usado"},
    {XML_NS_ERR_UNDEFINED_NAMESPACE, XML_NS_ERR_UNDEFINED_NAMESPACE,
     "o prefixo \"%1\" do nome \"%2\" não foi declarado"},
    {XML_NS_ERR_QNAME, XML_NS_ERR_QNAME, "um nome com prefixo está mal escrito"},
    {XML_NS_ERR_ATTRIBUTE_REDEFINED, XML_NS_ERR_ATTRIBUTE_REDEFINED,
     "um atributo aparece duas vezes no mesmo elemento"},
    {XML_NS_ERR_EMPTY, XML_NS_ERR_EMPTY, "uma declaração de espaço de nomes está vazia"},
    {XML_NS_ERR_COLON, XML_NS_ERR_COLON, "um nome tem \":\" onde não pode ter"},
    {XML_I18N_NO_NAME, XML_I18N_NO_OUTPUT,
     "os caracteres do arquivo não puderam ser convertidos da sua codificação"},
    {XML_IO_UNKNOWN, XML_IO_EADDRINUSE, "não foi possível ler o arquivo"},
};

// The text with %1, %2 and %3 replaced; a name libxml2 did not give reads "?".
std::string fill(std::string_view text, const xmlError &error)
{
    // Copies the text character by character, replacing only the three known placeholders.
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // A '%' at the end of the text, or one followed by anything but 1, 2 or 3, is kept
        // literally. For example, "%4" stays "%4" and a trailing "%" stays "%".
        if (text[i] != '%' || i + 1 >= text.size() || text[i + 1] < '1' || text[i + 1] > '3') {
            out += text[i];
            continue;
        }
        // The pre-increment moves past the digit, so the loop goes on after the whole placeholder.
        switch (text[++i]) {
        case '1':
            // A missing name reads "?" rather than leaving the sentence with a gap.
            out += error.str1 ? error.str1 : "?";
            break;
        case '2':
            out += error.str2 ? error.str2 : "?";
            break;
        // Reached only for '3', since the check above lets through only '1' to '3'. The number is
        // printed even when it is zero.
        default:
            out += std::to_string(error.int1);
            break;
        }
    }
    return out;
}

} // namespace

// Three steps: one special case, then the table, then a generic fallback. The result is a reason
// only, with no position, for `parseErrorMessage` to frame.
std::string parserReason(const xmlError &error)
{
    // libxml2 reads what we hand it as UTF-8 (we decode other encodings
    // ourselves); its bytes come as "Bytes: 0x.. 0x..".
    const std::string_view bytes = error.str1 ? error.str1 : "";
    // An invalid-character error whose `str1` starts with "Bytes:" is reported as bytes that are
    // not valid UTF-8, since the parser is handed UTF-8. `substr(6)` drops the six characters of
    // "Bytes:" and appends the rest unchanged, its leading space included. Other invalid-character
    // errors fall through to the table.
    if (error.code == XML_ERR_INVALID_CHAR && bytes.starts_with("Bytes:"))
        return "o arquivo tem bytes que não valem em UTF-8, a codificação em que é lido:" +
               std::string(bytes.substr(6));
    // Linear scan over the whole table, once per error; the first range holding the code wins.
    for (const Sentence &s : Sentences)
        if (error.code >= s.first && error.code <= s.last)
            return fill(s.text, error);
    // Keeps the raw code in the text, so an error the table does not cover can still be told apart
    // from others.
    return "o arquivo não segue as regras do XML (erro " + std::to_string(error.code) +
           " do leitor de XML)";
}

// xml_entities.cpp builds this once, with its own element depth limit, and uses it both while
// parsing and while expanding entities afterwards.
std::string elementsTooDeep(int limit)
{
    // The number is the limit itself, so a limit of 256 reads "mais de 256 níveis".
    return "o arquivo aninha elementos em mais de " + std::to_string(limit) + " níveis";
}

// Builds the reason for a reference to an external entity, which is kept unread.
std::string externalEntity(const std::string &name)
{
    // The name is inserted verbatim between quotes, with no escaping of quotes it may contain.
    return "o arquivo se refere à entidade externa \"" + name + "\", que o programa não lê";
}

} // namespace orcavix::xml
