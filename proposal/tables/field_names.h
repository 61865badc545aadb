/*
 * Names the fields of the proposal table and of its item table as constant strings. Lookups by
 * name, such as fieldIndexIn, fieldIndex and ItemFields, compare them against the names the
 * packet's field definitions give.
 */
#pragma once

// Names of the proposal file's elements and attributes, which are also the
// names of the table fields.
namespace orcavix::fields {

inline constexpr const char *Entidade = "Entidade";
inline constexpr const char *Id = "Id";
inline constexpr const char *NumeroEdital = "NumeroEdital";
inline constexpr const char *Modalidade = "Modalidade";
inline constexpr const char *ValidadeProposta = "ValidadeProposta";
inline constexpr const char *PrazoProposta = "PrazoProposta";
inline constexpr const char *PrazoEntrega = "PrazoEntrega";
inline constexpr const char *Nome = "Nome";
inline constexpr const char *Tipo = "Tipo";
inline constexpr const char *Endereco = "Endereco";
inline constexpr const char *Numero = "Numero";
inline constexpr const char *Complemento = "Complemento";
inline constexpr const char *Bairro = "Bairro";
inline constexpr const char *Cidade = "Cidade";
inline constexpr const char *Estado = "Estado";
// CEP gets the postal code mask when a table pair is built, and Telefone, Fax, Celular and
// TelefoneContador get the phone mask.
inline constexpr const char *CEP = "CEP";
inline constexpr const char *Email = "Email";
inline constexpr const char *Telefone = "Telefone";
inline constexpr const char *Fax = "Fax";
inline constexpr const char *Celular = "Celular";
inline constexpr const char *CNPJCPF = "CNPJCPF";
inline constexpr const char *IERG = "IERG";
inline constexpr const char *InscricaoMunicipal = "InscricaoMunicipal";
inline constexpr const char *NomeContador = "NomeContador";
inline constexpr const char *TelefoneContador = "TelefoneContador";
inline constexpr const char *Banco = "Banco";
inline constexpr const char *Agencia = "Agencia";
inline constexpr const char *BancoNome = "BancoNome";
inline constexpr const char *BancoCidade = "BancoCidade";
inline constexpr const char *BancoUF = "BancoUF";
inline constexpr const char *Conta = "Conta";
inline constexpr const char *DataAbertura = "DataAbertura";
inline constexpr const char *Microempresa = "Microempresa";
inline constexpr const char *Itens = "Itens";

// The item table's fields: ItemFields resolves the positions of all ten of them when the item
// table opens.
inline constexpr const char *IdItem = "IdItem";
// Item orders the item table: the IDX order sorts rows by its integer value, nulls first.
inline constexpr const char *Item = "Item";
inline constexpr const char *IdProd = "IdProd";
inline constexpr const char *DescProd = "DescProd";
// Un, Qtde and ValorTotal get display labels, and Valor and ValorTotal the money format.
inline constexpr const char *Un = "Un";
// Qtde and Valor feed the running totals: a row holding both adds Valor times Qtde to the total,
// and a row with a Qtde adds to the quantity total.
inline constexpr const char *Qtde = "Qtde";
inline constexpr const char *Valor = "Valor";
inline constexpr const char *ValorTotal = "ValorTotal";
inline constexpr const char *InformarMarca = "InformarMarca";
inline constexpr const char *Marca = "Marca";

} // namespace orcavix::fields
