#pragma once
#include <array>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

// The markup of a proposal file as the procurement portal sends it, written
// piece by piece into one string: the one builder behind the benchmarks'
// generated files and the tests' own. Texts go in as they are (UTF-8, no
// markup characters escaped), so a test can put entity references in them.
namespace proposalmarkup {

inline constexpr std::string_view Utf8Declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// The seven attributes of a <Proposta>, in the file's order.
struct PropostaAttributes
{
    std::string entidade = "Prefeitura";
    std::string id = "7";
    std::string numeroEdital = "12/2026";
    std::string modalidade = "Pregão";
    std::string validadeProposta = "60";
    std::string prazoProposta = "10/01/2027";
    std::string prazoEntrega = "30 dias";
};

// The elements of <Fornecedor>, in the file's order.
inline constexpr std::array<std::string_view, 26> SupplierElements = {
    "Nome",         "Tipo",
    "Endereco",     "Numero",
    "Complemento",  "Bairro",
    "Cidade",       "Estado",
    "CEP",          "Email",
    "Telefone",     "Fax",
    "Celular",      "CNPJCPF",
    "IERG",         "InscricaoMunicipal",
    "NomeContador", "TelefoneContador",
    "Banco",        "Agencia",
    "BancoNome",    "BancoCidade",
    "BancoUF",      "Conta",
    "DataAbertura", "Microempresa"};

// One <Itens> element.
struct ItemSpec
{
    std::string idItem = "1";
    std::string item = "1";
    std::string idProd = "10";
    std::string descBase64;
    std::string un = "UN";
    std::string qtde = "1";
    std::string valor;
    std::string valorTotal;
    std::string informarMarca = "F";
    std::string marca;
};

// `declaration` (put in as it is) and the opening <Licitacao>.
void openFile(std::string &out, std::string_view declaration = Utf8Declaration);
// The closing </Licitacao> and the last line break.
void closeFile(std::string &out);

// The opening <Proposta> with its attributes.
void openProposta(std::string &out, const PropostaAttributes &attributes);
void closeProposta(std::string &out);

// <Fornecedor> with every element of SupplierElements: the values given by
// element name, the others empty.
void appendSupplier(std::string &out,
                    std::initializer_list<std::pair<std::string_view, std::string_view>> values);

void appendItem(std::string &out, const ItemSpec &item);

} // namespace proposalmarkup
