/*
 * Keeps data packets as a small element tree and maps that tree to and from the program's
 * header-and-items table data. parse copies a libxml2 tree into nodes created by the
 * PacketDocument, and readPacket checks the METADATA field list and turns each ROW of ROWDATA into
 * header values, plus the rows of at most one nested table. writePacket builds the same layout
 * back, and toText serializes it. Text fields are Windows-1252 bytes in the values but UTF-8 in
 * the XML, and memo fields are base64 in the XML.
 */
#include "data_packet.h"

#include "base64.h"
#include "cp1252.h"
#include "error.h"
#include "text_forms.h"
#include "xml_document.h"

namespace orcavix {

// ---------------------------------------------------------------- tree

const std::string *PacketNode::attribute(std::string_view attrName) const
{
    // Searches in insertion order, so the first attribute with that name wins. nullptr means
    // absent, which convertValue reads as a null value.
    for (const auto &a : attributes)
        if (a.first == attrName)
            return &a.second;
    return nullptr;
}

// Replaces the value of an existing name in place, keeping attribute order, and appends otherwise,
// so setting a name twice never duplicates it.
void PacketNode::setAttribute(std::string_view attrName, std::string value)
{
    for (auto &a : attributes)
        if (a.first == attrName) {
            a.second = std::move(value);
            return;
        }
    attributes.emplace_back(std::string(attrName), std::move(value));
}

// Searches only direct children, not deeper descendants.
PacketNode *PacketNode::firstChildNamed(std::string_view childName) const
{
    for (PacketNode *c = firstChild; c; c = c->next)
        if (c->name == childName)
            return c;
    return nullptr;
}

// The new node is detached until appendChild or setRoot places it, and toText writes only the
// nodes reachable from the root.
PacketNode *PacketDocument::createElement(std::string_view name)
{
    PacketNode &n = m_nodes.emplace_back();
    n.name = name;
    return &n;
}

// Links the child as the last of the parent's children in constant time. The child must not be
// linked elsewhere already, because its old siblings' pointers are not updated here.
void PacketDocument::appendChild(PacketNode *parent, PacketNode *child)
{
    child->parent = parent;
    child->next = nullptr;
    child->prev = parent->lastChild;
    if (parent->lastChild)
        parent->lastChild->next = child;
    else
        parent->firstChild = child;
    parent->lastChild = child;
}

// Unlinks the node and mends its neighbours and the parent's first and last pointers; the node and
// its subtree stay in the document's storage. A parentless node is detached only by clearing the
// root, and only when it is the root.
void PacketDocument::remove(PacketNode *node)
{
    PacketNode *p = node->parent;
    if (!p) {
        if (node == m_root)
            m_root = nullptr;
        return;
    }
    if (node->prev)
        node->prev->next = node->next;
    else
        p->firstChild = node->next;
    if (node->next)
        node->next->prev = node->prev;
    else
        p->lastChild = node->prev;
    node->parent = node->next = node->prev = nullptr;
}

// Copies recursively into this document, appending children in order so the copy keeps sibling
// order. The copy has no parent until it is placed.
PacketNode *PacketDocument::deepCopy(const PacketNode *node)
{
    PacketNode *copy = createElement(node->name);
    copy->attributes = node->attributes;
    copy->text = node->text;
    for (const PacketNode *c = node->firstChild; c; c = c->next)
        appendChild(copy, deepCopy(c));
    return copy;
}

namespace {

// Names lose their namespace prefix. Text and CDATA children are joined into one text, so "a<b/>c"
// gives the text "ac" and one child b, losing the text's position around the child. Comments and
// other node kinds are dropped.
PacketNode *convertElement(PacketDocument &doc, const xmlNode *element)
{
    PacketNode *n = doc.createElement(xml::localName(element));
    for (const xmlAttr *a = element->properties; a; a = a->next) {
        std::string name(xml::localName(reinterpret_cast<const xmlNode *>(a)));
        n->attributes.emplace_back(name, *xml::attribute(element, name));
    }
    for (const xmlNode *c = element->children; c; c = c->next) {
        if (c->type == XML_ELEMENT_NODE)
            doc.appendChild(n, convertElement(doc, c));
        else if (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE)
            n->text += xml::textContent(c);
    }
    return n;
}

// Besides the XML specials, CR, LF and tab become numeric references, so they survive a reader's
// attribute-value normalization, which turns a literal one into a space.
void escapeAttribute(std::string &out, std::string_view value)
{
    for (char c : value) {
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '\'': out += "&apos;"; break;
        case '"': out += "&quot;"; break;
        case '\r': out += "&#013;"; break;
        case '\n': out += "&#010;"; break;
        case '\t': out += "&#009;"; break;
        case '\\': out += "&#092;"; break;
        default: out += c;
        }
    }
}

// Element text needs only <, > and & escaped; quotes stay literal.
void escapeText(std::string &out, std::string_view value)
{
    for (char c : value) {
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        default: out += c;
        }
    }
}

// Writes without indentation or line breaks, and an element with neither children nor text closes
// itself, as in <PARAMS/>. The text goes before all children, matching how convertElement gathers
// it.
void writeNode(std::string &out, const PacketNode *n)
{
    out += '<';
    out += n->name;
    for (const auto &a : n->attributes) {
        out += ' ';
        out += a.first;
        out += "=\"";
        escapeAttribute(out, a.second);
        out += '"';
    }
    if (!n->firstChild && n->text.empty()) {
        out += "/>";
        return;
    }
    out += '>';
    escapeText(out, n->text);
    for (const PacketNode *c = n->firstChild; c; c = c->next)
        writeNode(out, c);
    out += "</";
    out += n->name;
    out += '>';
}

} // namespace

PacketDocument PacketDocument::parse(std::string_view xmlText, const std::string &name)
{
    xml::DocPtr doc = xml::parseText(xmlText, name);
    PacketDocument packet;
    packet.setRoot(convertElement(packet, xmlDocGetRootElement(doc.get())));
    return packet;
}

std::string PacketDocument::toText() const
{
    // The declaration names no encoding, so a reader takes the text as UTF-8, the form
    // attributeText gives text fields.
    std::string out = "<?xml version=\"1.0\" standalone=\"yes\"?>";
    if (m_root)
        writeNode(out, m_root);
    return out;
}

// ---------------------------------------------------------------- tables

namespace {

std::string invalidPacket(const std::string &why)
{
    return "Pacote de dados inválido: " + why;
}

// Reads only FIELD children. The inner list is read with nestedAllowed false, so a nested table
// inside a nested table is refused. Duplicate names in one list and unknown types throw, and a
// missing fieldtype counts as the empty type, so it throws too.
std::vector<FieldDef> readFields(const PacketNode *fieldsNode, bool nestedAllowed)
{
    std::vector<FieldDef> out;
    if (!fieldsNode)
        return out;
    for (const PacketNode *f = fieldsNode->firstChild; f; f = f->next) {
        if (f->name != "FIELD")
            continue;
        FieldDef def;
        const std::string *name = f->attribute("attrname");
        const std::string *type = f->attribute("fieldtype");
        if (!name || name->empty())
            throw Error(invalidPacket("um FIELD sem attrname"));
        def.name = *name;
        const std::string t = type ? *type : std::string();
        if (t == "string" || t == "string.uni") {
            def.type = FieldType::Text;
            const std::string *width = f->attribute("WIDTH");
            auto w = width ? parseIntegerText(*width) : std::nullopt;
            // A missing, unreadable or non-positive WIDTH gives 0, which convertValue takes as no
            // limit.
            def.width = w && *w > 0 ? *w : 0;
        } else if (t == "i4" || t == "i2" || t == "i1" || t == "ui4" || t == "ui2" ||
                   t == "ui1") {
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

// A missing attribute gives null. Integers and decimals that fail to parse, and empty memos, also
// give null rather than an error.
Value convertValue(const FieldDef &def, const std::string *text)
{
    if (!text)
        return {};
    switch (def.type) {
    case FieldType::Text: {
        // Converts to Windows-1252 first, so the width counts bytes of that code page, not UTF-8
        // bytes. With WIDTH 5, "ab cdef" becomes "ab cd", and "abc   " becomes "abc".
        std::string v = utf8ToCp1252(*text);
        if (def.width > 0 && v.size() > static_cast<size_t>(def.width))
            v.resize(def.width);
        while (!v.empty() && v.back() == ' ')
            v.pop_back();
        return Value::bytes(std::move(v));
    }
    case FieldType::Integer:
        if (auto i = parseIntegerText(*text))
            return Value::integer(*i);
        return {};
    case FieldType::Float:
        if (auto d = parseDecimalText(*text))
            return Value::number(*d);
        return {};
    case FieldType::Memo:
        if (text->empty())
            return {};
        return Value::bytes(base64Decode(*text));
    case FieldType::Nested:
        break;
    }
    return {};
}

// Gives one value per definition, in definition order, whatever the attribute order in the row;
// attributes with no definition are ignored.
std::vector<Value> convertRow(const std::vector<FieldDef> &defs, const PacketNode *row)
{
    std::vector<Value> values;
    values.reserve(defs.size());
    for (const FieldDef &def : defs)
        values.push_back(convertValue(def, row->attribute(def.name)));
    return values;
}

// Reverses convertValue: text bytes go back to UTF-8 and memo bytes to base64.
std::string attributeText(const FieldDef &def, const Value &v)
{
    switch (v.kind()) {
    case Value::Kind::Null:
        return {};
    case Value::Kind::Integer:
        return formatInteger(v.asInteger());
    case Value::Kind::Float:
        return formatDecimal(v.asFloat());
    case Value::Kind::Bytes:
        return def.type == FieldType::Memo ? base64Encode(v.asBytes()) : cp1252ToUtf8(v.asBytes());
    }
    return {};
}

// Writes a null value as no attribute at all, which readPacket reads back as null. It stops at the
// shorter of the two lists, so extra or missing values are not an error.
void writeRowAttributes(PacketNode *node, const std::vector<FieldDef> &defs,
                        const std::vector<Value> &values)
{
    node->attributes.reserve(defs.size());
    for (size_t i = 0; i < defs.size() && i < values.size(); ++i)
        if (!values[i].isNull())
            node->attributes.emplace_back(defs[i].name, attributeText(defs[i], values[i]));
}

// Writes every Integer as i4 and every Float as r8, whatever subtype was read, and text as string
// with its WIDTH. A nested field holds its own FIELDS, then an empty PARAMS.
void writeFieldDefs(PacketDocument &doc, PacketNode *parent, const std::vector<FieldDef> &defs)
{
    PacketNode *fieldsNode = doc.createElement("FIELDS");
    doc.appendChild(parent, fieldsNode);
    for (const FieldDef &def : defs) {
        PacketNode *f = doc.createElement("FIELD");
        doc.appendChild(fieldsNode, f);
        f->setAttribute("attrname", def.name);
        switch (def.type) {
        case FieldType::Text:
            f->setAttribute("fieldtype", "string");
            f->setAttribute("WIDTH", std::to_string(def.width));
            break;
        case FieldType::Integer:
            f->setAttribute("fieldtype", "i4");
            break;
        case FieldType::Float:
            f->setAttribute("fieldtype", "r8");
            break;
        case FieldType::Memo:
            f->setAttribute("fieldtype", "bin.hex");
            f->setAttribute("SUBTYPE", "Text");
            break;
        case FieldType::Nested:
            f->setAttribute("fieldtype", "nested");
            writeFieldDefs(doc, f, def.nested);
            doc.appendChild(f, doc.createElement("PARAMS"));
            break;
        }
    }
}

} // namespace

// A missing root, a missing METADATA, no field definitions or more than one nested field throws
// Error. Header fields keep their order with the nested one taken out.
PairData readPacket(const PacketDocument &packet)
{
    const PacketNode *root = packet.root();
    if (!root)
        throw Error(invalidPacket("está vazio"));
    const PacketNode *metadata = root->firstChildNamed("METADATA");
    if (!metadata)
        throw Error(invalidPacket("não tem METADATA"));
    std::vector<FieldDef> defs = readFields(metadata->firstChildNamed("FIELDS"), true);
    if (defs.empty())
        throw Error(invalidPacket("não define campos"));

    PairData data;
    for (auto &def : defs) {
        if (def.type == FieldType::Nested) {
            if (!data.nestedFieldName.empty())
                throw Error(invalidPacket("define mais de uma tabela aninhada"));
            data.nestedFieldName = def.name;
            data.itemFields = std::move(def.nested);
        } else {
            data.headerFields.push_back(std::move(def));
        }
    }

    // A packet that defines fields but has no ROWDATA is still accepted and gives no headers.
    const PacketNode *rowdata = root->firstChildNamed("ROWDATA");
    if (!rowdata)
        return data;
    // Item rows are named ROW followed by the nested field's name, so the field ITENS gives
    // ROWITENS; other children of the nested element are skipped.
    const std::string itemRowName = "ROW" + data.nestedFieldName;
    for (const PacketNode *row = rowdata->firstChild; row; row = row->next) {
        if (row->name != "ROW")
            continue;
        HeaderData h;
        h.values = convertRow(data.headerFields, row);
        // A row without the nested element, or a packet with no nested field, gives a header with
        // no items.
        if (!data.nestedFieldName.empty()) {
            if (const PacketNode *nested = row->firstChildNamed(data.nestedFieldName)) {
                for (const PacketNode *item = nested->firstChild; item; item = item->next) {
                    if (item->name != itemRowName)
                        continue;
                    RowData r;
                    r.values = convertRow(data.itemFields, item);
                    h.items.push_back(std::move(r));
                }
            }
        }
        data.headers.push_back(std::move(h));
    }
    return data;
}

// Builds the layout readPacket expects: DATAPACKET with Version 2.0, then METADATA with FIELDS and
// PARAMS, then ROWDATA.
PacketDocument writePacket(const PairData &data)
{
    PacketDocument doc;
    PacketNode *root = doc.createElement("DATAPACKET");
    doc.setRoot(root);
    root->setAttribute("Version", "2.0");
    PacketNode *metadata = doc.createElement("METADATA");
    doc.appendChild(root, metadata);
    std::vector<FieldDef> defs = data.headerFields;
    // The nested field goes last among the definitions, after the header fields, whatever its
    // place when the packet was read.
    if (!data.nestedFieldName.empty())
        defs.push_back(FieldDef{data.nestedFieldName, FieldType::Nested, 0, data.itemFields});
    writeFieldDefs(doc, metadata, defs);
    doc.appendChild(metadata, doc.createElement("PARAMS"));
    PacketNode *rowdata = doc.createElement("ROWDATA");
    doc.appendChild(root, rowdata);
    const std::string itemRowName = "ROW" + data.nestedFieldName;
    for (const HeaderData &h : data.headers) {
        PacketNode *row = doc.createElement("ROW");
        doc.appendChild(rowdata, row);
        writeRowAttributes(row, data.headerFields, h.values);
        if (data.nestedFieldName.empty())
            continue;
        // Every ROW gets the nested element when a nested table is defined, even when the header
        // has no items.
        PacketNode *nested = doc.createElement(data.nestedFieldName);
        doc.appendChild(row, nested);
        for (const RowData &item : h.items) {
            PacketNode *r = doc.createElement(itemRowName);
            doc.appendChild(nested, r);
            writeRowAttributes(r, data.itemFields, item.values);
        }
    }
    return doc;
}

} // namespace orcavix
