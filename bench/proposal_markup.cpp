/*
 * Builds a proposal file's markup by appending to a caller's string, piece by piece. The caller
 * nests the calls: openFile, openProposta, appendSupplier and appendItem as needed, closeProposta,
 * then closeFile. Each call adds only its own tags. Two helpers write an element and a quoted
 * attribute, and neither escapes its text.
 */
#include "bench/proposal_markup.h"

namespace proposalmarkup {

namespace {

// Writes <name>text</name>. Empty text still gives an open and a close tag, such as
// <Marca></Marca>, never a self-closing tag.
void element(std::string &out, std::string_view name, std::string_view text)
{
    out += '<';
    out += name;
    out += '>';
    out += text;
    out += "</";
    out += name;
    out += '>';
}

// The leading space separates each attribute from the tag name or from the attribute before it,
// since the calls follow "<Proposta" one after another.
void attribute(std::string &out, std::string_view name, std::string_view text)
{
    out += ' ';
    out += name;
    out += "=\"";
    out += text;
    out += '"';
}

} // namespace

void openFile(std::string &out, std::string_view declaration)
{
    out += declaration;
    out += "<Licitacao>";
}

void closeFile(std::string &out)
{
    out += "</Licitacao>\n";
}

void openProposta(std::string &out, const PropostaAttributes &a)
{
    out += "<Proposta";
    attribute(out, "Entidade", a.entidade);
    attribute(out, "Id", a.id);
    attribute(out, "NumeroEdital", a.numeroEdital);
    attribute(out, "Modalidade", a.modalidade);
    attribute(out, "ValidadeProposta", a.validadeProposta);
    attribute(out, "PrazoProposta", a.prazoProposta);
    attribute(out, "PrazoEntrega", a.prazoEntrega);
    out += '>';
}

void closeProposta(std::string &out)
{
    out += "</Proposta>";
}

void appendSupplier(std::string &out,
                    std::initializer_list<std::pair<std::string_view, std::string_view>> values)
{
    out += "<Fornecedor>";
    // Walks SupplierElements rather than the given values, so all 26 elements come out in file
    // order whatever is passed. A name not in the list is ignored, and for a name given twice the
    // last value wins because the inner loop never stops early.
    for (std::string_view name : SupplierElements) {
        std::string_view text;
        for (const auto &[given, value] : values)
            if (given == name)
                text = value;
        element(out, name, text);
    }
    out += "</Fornecedor>";
}

void appendItem(std::string &out, const ItemSpec &i)
{
    // IdItem is written as an attribute of <Itens>, and everything else goes inside <prod>.
    out += "<Itens IdItem=\"";
    out += i.idItem;
    out += "\"><prod>";
    element(out, "Item", i.item);
    element(out, "IdProd", i.idProd);
    element(out, "DescProd", i.descBase64);
    element(out, "Un", i.un);
    element(out, "Qtde", i.qtde);
    element(out, "Valor", i.valor);
    element(out, "ValorTotal", i.valorTotal);
    element(out, "InformarMarca", i.informarMarca);
    element(out, "Marca", i.marca);
    out += "</prod></Itens>";
}

} // namespace proposalmarkup
