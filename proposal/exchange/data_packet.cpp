/*
 * Converts between a data packet's element tree and a ProposalContent. readPacket turns the FIELD
 * definitions under METADATA into field layouts, with the one nested field becoming the item
 * layout, and each ROW under ROWDATA into a record with its item rows; writePacket builds the same
 * shape back. convertValue and attributeText are the per-value pair for the two directions. In the
 * packet, text travels as UTF-8 and memos as base64, while in memory both are bytes, text in
 * CP1252. A missing attribute reads as null, and a null value is written as no attribute.
 */
#include "proposal/exchange/data_packet.h"

#include "proposal/base/base64.h"
#include "proposal/base/cp1252.h"
#include "proposal/base/error.h"
#include "proposal/values/text_forms.h"

namespace orcavix {

namespace {

std::string invalidPacket(const std::string &why)
{
    return "Pacote de dados inválido: " + why;
}

// Reads the FIELD children in order and skips other elements; a null node gives no fields. The
// recursive call passes nestedAllowed as false, so nesting stops at one level. A missing attrname,
// an unsupported type or a repeated name throws.
std::vector<FieldDef> readFields(const ElementNode *fieldsNode, bool nestedAllowed)
{
    std::vector<FieldDef> out;
    if (!fieldsNode)
        return out;
    for (const ElementNode *f = fieldsNode->firstChild; f; f = f->next) {
        if (f->name != "FIELD")
            continue;
        FieldDef def;
        const std::string_view *name = f->attribute("attrname");
        const std::string_view *type = f->attribute("fieldtype");
        if (!name || name->empty())
            throw Error(invalidPacket("um FIELD sem attrname"));
        def.name = *name;
        // A missing fieldtype becomes empty text, which matches no type and is reported as
        // unsupported.
        const std::string t(type ? *type : std::string_view());
        if (t == "string" || t == "string.uni") {
            def.type = FieldType::Text;
            const std::string_view *width = f->attribute("WIDTH");
            auto w = width ? parseIntegerText(*width) : std::nullopt;
            // A missing, unparsable or non-positive WIDTH becomes 0; for example, WIDTH="-5" gives
            // 0.
            def.width = w && *w > 0 ? *w : 0;
        } else if (t == "i4" || t == "i2" || t == "i1" || t == "ui4" || t == "ui2" || t == "ui1") {
            def.type = FieldType::Integer;
        } else if (t == "r8" || t == "r4") {
            def.type = FieldType::Float;
        } else if (t == "bin.hex") {
            def.type = FieldType::Memo;
        } else if (t == "nested") {
            if (!nestedAllowed)
                throw Error(invalidPacket("a tabela aninhada \"" + def.name +
                                          "\" não pode conter outra tabela aninhada"));
            def.type = FieldType::Nested;
            def.nested = readFields(f->firstChildNamed("FIELDS"), false);
        } else {
            throw Error(invalidPacket("o campo \"" + def.name + "\" tem o tipo não suportado \"" +
                                      t + "\""));
        }
        for (const auto &other : out)
            if (other.name == def.name)
                throw Error(invalidPacket("o campo \"" + def.name + "\" está definido duas vezes"));
        out.push_back(std::move(def));
    }
    return out;
}

// Yields one value per definition, in definition order. Attributes the definitions lack are
// ignored, and attributes the row lacks become null in convertValue.
std::vector<Value> convertRow(const std::vector<FieldDef> &defs, const ElementNode *row)
{
    std::vector<Value> values;
    values.reserve(defs.size());
    for (const FieldDef &def : defs)
        values.push_back(convertValue(def, row->attribute(def.name)));
    return values;
}

void writeRowAttributes(ElementTree &doc, ElementNode *node, const std::vector<FieldDef> &defs,
                        const std::vector<Value> &values)
{
    // Stops at the shorter of the two lists. Null values get no attribute, so reading the packet
    // back restores them as null.
    for (size_t i = 0; i < defs.size() && i < values.size(); ++i)
        if (!values[i].isNull())
            doc.setAttribute(node, defs[i].name, attributeText(defs[i], values[i]));
}

void writeFieldDefs(ElementTree &doc, ElementNode *parent, const std::vector<FieldDef> &defs)
{
    ElementNode *fieldsNode = doc.createElement("FIELDS");
    doc.appendChild(parent, fieldsNode);
    for (const FieldDef &def : defs) {
        ElementNode *f = doc.createElement("FIELD");
        doc.appendChild(fieldsNode, f);
        doc.setAttribute(f, "attrname", def.name);
        // The type is written back in one form per kind: every integer as i4, every decimal as r8
        // and all text as "string", whatever narrower or "string.uni" type was read.
        switch (def.type) {
        case FieldType::Text:
            doc.setAttribute(f, "fieldtype", "string");
            doc.setAttribute(f, "WIDTH", std::to_string(def.width));
            break;
        case FieldType::Integer:
            doc.setAttribute(f, "fieldtype", "i4");
            break;
        case FieldType::Float:
            doc.setAttribute(f, "fieldtype", "r8");
            break;
        case FieldType::Memo:
            doc.setAttribute(f, "fieldtype", "bin.hex");
            doc.setAttribute(f, "SUBTYPE", "Text");
            break;
        case FieldType::Nested:
            doc.setAttribute(f, "fieldtype", "nested");
            writeFieldDefs(doc, f, def.nested);
            doc.appendChild(f, doc.createElement("PARAMS"));
            break;
        }
    }
}

} // namespace

std::string attributeText(const FieldDef &def, const Value &v)
{
    // Non-byte values use valueText. Byte values become base64 for memos and are converted from
    // CP1252 to UTF-8 for text fields.
    if (v.kind() != Value::Kind::Bytes)
        return valueText(v);
    return def.type == FieldType::Memo ? base64Encode(v.asBytes()) : cp1252ToUtf8(v.asBytes());
}

Value convertValue(const FieldDef &def, const std::string_view *text)
{
    if (!text)
        return {};
    switch (def.type) {
    case FieldType::Text:
        // The UTF-8 attribute is converted to CP1252 bytes and then passed through fitToField for
        // this definition.
        return Value::bytes(fitToField(def, utf8ToCp1252(*text)));
    case FieldType::Integer:
        // Unparsable integer or decimal text becomes null rather than an error.
        if (auto i = parseIntegerText(*text))
            return Value::integer(*i);
        return {};
    case FieldType::Float:
        if (auto d = parseDecimalText(*text))
            return Value::number(*d);
        return {};
    case FieldType::Memo:
        // An empty memo attribute reads as null, not as empty bytes.
        if (text->empty())
            return {};
        return Value::bytes(base64Decode(*text));
    // A nested field has no attribute value of its own, so it reads as null.
    case FieldType::Nested:
        break;
    }
    return {};
}

ProposalContent readPacket(const ElementTree &packet)
{
    const ElementNode *root = packet.root();
    if (!root)
        throw Error(invalidPacket("está vazio"));
    const ElementNode *metadata = root->firstChildNamed("METADATA");
    if (!metadata)
        throw Error(invalidPacket("não tem METADATA"));
    // Only the first METADATA and the first FIELDS inside it are used.
    std::vector<FieldDef> defs = readFields(metadata->firstChildNamed("FIELDS"), true);
    if (defs.empty())
        throw Error(invalidPacket("não define campos"));

    ProposalContent data;
    for (auto &def : defs) {
        // The nested field is taken out of the header layout, and its sub-fields become
        // itemFields. Header values therefore line up with headerFields by index. A second nested
        // field throws.
        if (def.type == FieldType::Nested) {
            if (!data.nestedFieldName.empty())
                throw Error(invalidPacket("define mais de uma tabela aninhada"));
            data.nestedFieldName = def.name;
            data.itemFields = std::move(def.nested);
        } else {
            data.headerFields.push_back(std::move(def));
        }
    }

    const ElementNode *rowdata = root->firstChildNamed("ROWDATA");
    // A packet without ROWDATA gives the layout with no records.
    if (!rowdata)
        return data;
    // Item rows are named "ROW" plus the nested field's name, so a nested field "Itens" gives
    // "ROWItens"; other children of the nested element are skipped.
    const std::string itemRowName = "ROW" + data.nestedFieldName;
    for (const ElementNode *row = rowdata->firstChild; row; row = row->next) {
        if (row->name != "ROW")
            continue;
        ProposalRecord &h = data.records.emplace_back();
        h.values = convertRow(data.headerFields, row);
        if (!data.nestedFieldName.empty()) {
            if (const ElementNode *nested = row->firstChildNamed(data.nestedFieldName)) {
                for (const ElementNode *item = nested->firstChild; item; item = item->next) {
                    if (item->name != itemRowName)
                        continue;
                    h.items.emplace_back().values = convertRow(data.itemFields, item);
                }
            }
        }
    }
    return data;
}

ElementTree writePacket(const ProposalContent &data)
{
    ElementTree doc;
    ElementNode *root = doc.createElement("DATAPACKET");
    doc.setRoot(root);
    doc.setAttribute(root, "Version", "2.0");
    ElementNode *metadata = doc.createElement("METADATA");
    doc.appendChild(root, metadata);
    std::vector<FieldDef> defs = data.headerFields;
    if (!data.nestedFieldName.empty())
        defs.push_back(FieldDef{data.nestedFieldName, FieldType::Nested, 0, data.itemFields});
    writeFieldDefs(doc, metadata, defs);
    doc.appendChild(metadata, doc.createElement("PARAMS"));
    ElementNode *rowdata = doc.createElement("ROWDATA");
    doc.appendChild(root, rowdata);
    const std::string itemRowName = "ROW" + data.nestedFieldName;
    for (const ProposalRecord &h : data.records) {
        ElementNode *row = doc.createElement("ROW");
        doc.appendChild(rowdata, row);
        // Only headerFields are written as attributes; the nested field is carried by the child
        // element below.
        writeRowAttributes(doc, row, data.headerFields, h.values);
        // Without a nested field, rows get no child element.
        if (data.nestedFieldName.empty())
            continue;
        ElementNode *nested = doc.createElement(data.nestedFieldName);
        doc.appendChild(row, nested);
        for (const ItemRow &item : h.items) {
            ElementNode *r = doc.createElement(itemRowName);
            doc.appendChild(nested, r);
            writeRowAttributes(doc, r, data.itemFields, item.values);
        }
    }
    return doc;
}

} // namespace orcavix
