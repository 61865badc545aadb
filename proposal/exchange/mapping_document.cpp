/*
 * Reads mapping documents, which hold a Transform of Select and SelectEach rules and a Skeleton
 * template in CDATA, and applies their rules to fill a fresh copy of the skeleton from a source
 * tree. One Interpreter template drives everything through a shared static interface: name,
 * findChild, hasAttribute, attributeValue, text and nextNamed. Three source adapters implement it:
 * a libxml2 document, an element tree, and table content presented as the data packet writePacket
 * would make of it. A single destination adapter writes into an element tree. Select copies one
 * text or attribute value, while SelectEach repeats a destination element once per matching source
 * sibling and applies its nested rules inside each copy.
 */
#include "proposal/exchange/mapping_document.h"

#include "proposal/base/error.h"
#include "proposal/exchange/data_packet.h"
#include "proposal/values/text_forms.h"

#include <libxml/tree.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace orcavix {

// Splits on backslashes and drops empty segments, so "DATAPACKET\\\\ROW\\@Nome" gives names
// [DATAPACKET, ROW] with attribute "Nome".
MappingPath MappingPath::parse(std::string_view text)
{
    MappingPath p;
    size_t pos = 0;
    // The bound is inclusive so that the segment after the last backslash is still taken; pos =
    // end + 1 then moves past size and ends the loop.
    while (pos <= text.size()) {
        size_t end = text.find('\\', pos);
        if (end == std::string_view::npos)
            end = text.size();
        if (end > pos)
            p.names.emplace_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    // Only the last name can become the attribute, and a bare "@" stays an element name because at
    // least one character must follow the sign.
    if (!p.names.empty() && p.names.back().size() > 1 && p.names.back()[0] == '@') {
        p.attribute = p.names.back().substr(1);
        p.names.pop_back();
    }
    return p;
}

namespace {

std::string fileError(const std::string &name, const std::string &problem)
{
    return "Arquivo de transformação \"" + name + "\": " + problem;
}

// Whole number as the platform's integer conversion reads it: optional
// leading blanks, an optional sign, decimal digits (or "$"/"0x" hexadecimal).
std::optional<long long> wholeNumber(std::string_view s)
{
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';
    int base = 10;
    if (i < s.size() && s[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // A sign or prefix with nothing after it fails; for example, "0x" sets base 16, moves i to 2
    // and stops here.
    if (i >= s.size())
        return std::nullopt;
    long long v = 0;
    for (; i < s.size(); ++i) {
        int d;
        char c = s[i];
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (base == 16 && std::isxdigit(static_cast<unsigned char>(c)))
            d = std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
        else
            return std::nullopt;
        v = v * base + d;
        // Stops as soon as the magnitude passes 2147483648, so the accumulator cannot overflow. A
        // magnitude up to that bound is accepted with either sign, e.g. "$1F" gives 31.
        if (v > INT32_MAX + 1LL)
            return std::nullopt;
    }
    return negative ? -v : v;
}

// Checks direct children only, by local name, and returns the first match.
const xmlNode *firstChildElement(const xmlNode *parent, std::string_view name)
{
    for (const xmlNode *c = parent->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE && xml::localName(c) == name)
            return c;
    return nullptr;
}

// Validates one rule element and, for SelectEach, its nested rules recursively; the first problem
// found throws an Error that names the file.
MappingRule readRule(const xmlNode *element, const std::string &file)
{
    MappingRule rule;
    std::string_view kind = xml::localName(element);
    if (kind == "Select")
        rule.kind = MappingRule::Kind::Select;
    else if (kind == "SelectEach")
        rule.kind = MappingRule::Kind::SelectEach;
    else
        throw Error(
            fileError(file, "o tipo de regra \"" + std::string(kind) + "\" não é suportado"));
    // Any attribute other than from and dest is rejected, so a typo in a rule fails loudly instead
    // of being ignored.
    bool hasFrom = false, hasDest = false;
    for (const xmlAttr *a = element->properties; a; a = a->next) {
        std::string_view attr = xml::localName(reinterpret_cast<const xmlNode *>(a));
        std::string value = *xml::attribute(element, attr);
        if (attr == "from") {
            rule.from = MappingPath::parse(value);
            hasFrom = true;
        } else if (attr == "dest") {
            rule.dest = MappingPath::parse(value);
            hasDest = true;
        } else {
            throw Error(fileError(file, "o atributo \"" + std::string(attr) + "\" da regra " +
                                            std::string(kind) + " não é suportado"));
        }
    }
    // When both attributes are missing, the message names "from".
    if (!hasFrom || !hasDest)
        throw Error(fileError(file, "uma regra " + std::string(kind) + " sem o atributo \"" +
                                        (hasFrom ? "dest" : "from") + "\""));
    // SelectEach copies and repeats the destination element, so both paths must name elements. An
    // empty dest would repeat the start node itself.
    if (rule.kind == MappingRule::Kind::SelectEach) {
        if (rule.from.isAttribute() || rule.dest.isAttribute() || rule.dest.names.empty())
            throw Error(
                fileError(file, "uma regra SelectEach deve ir de elementos para elementos"));
    }
    // Text and comment nodes between rules are skipped; only element children count as nested
    // rules.
    for (const xmlNode *c = element->children; c; c = c->next) {
        if (c->type != XML_ELEMENT_NODE)
            continue;
        if (rule.kind == MappingRule::Kind::Select)
            throw Error(fileError(file, "uma regra Select não pode conter outras regras"));
        rule.children.push_back(readRule(c, file));
    }
    return rule;
}

// ---------------------------------------------------------------- sources

// Reads a libxml2 document.
struct XmlSource
{
    using Node = const xmlNode *;
    static std::string_view name(Node n) { return xml::localName(n); }
    // accept lets the caller reject a child whose remaining path fails, and the search then goes
    // on to the next child of that name.
    template <class F> static Node findChild(Node parent, std::string_view childName, F &&accept)
    {
        for (Node c = parent->children; c; c = c->next)
            if (c->type == XML_ELEMENT_NODE && xml::localName(c) == childName && accept(c))
                return c;
        return nullptr;
    }
    // Attributes are matched by local name, just as elements are.
    static bool hasAttribute(Node n, const std::string &attr)
    {
        for (const xmlAttr *a = n->properties; a; a = a->next)
            if (xml::localName(reinterpret_cast<const xmlNode *>(a)) == attr)
                return true;
        return false;
    }
    static std::string attributeValue(Node n, const std::string &attr)
    {
        return xml::attribute(n, attr).value_or(std::string());
    }
    // An element's text without the white space an indenting writer puts around it.
    static std::string text(Node n)
    {
        std::string all = xml::textContent(n);
        const std::string_view kept = withoutLayoutSpace(all);
        // Returns the original string when nothing was trimmed, which avoids a second copy.
        if (kept.size() == all.size())
            return all;
        return std::string(kept);
    }
    // Searches later siblings only, skipping nodes of other names and non-element nodes.
    static Node nextNamed(Node n, std::string_view wanted)
    {
        for (Node s = n->next; s; s = s->next)
            if (s->type == XML_ELEMENT_NODE && xml::localName(s) == wanted)
                return s;
        return nullptr;
    }
};

// Reads an element tree (a data packet).
struct TreeSource
{
    using Node = const ElementNode *;
    static std::string_view name(Node n) { return n->name; }
    template <class F> static Node findChild(Node parent, std::string_view childName, F &&accept)
    {
        for (Node c = parent->firstChild; c; c = c->next)
            if (c->name == childName && accept(c))
                return c;
        return nullptr;
    }
    // The attribute pointer converts to bool: present or not.
    static bool hasAttribute(Node n, const std::string &attr) { return n->attribute(attr); }
    static std::string attributeValue(Node n, const std::string &attr)
    {
        const std::string_view *v = n->attribute(attr);
        return v ? std::string(*v) : std::string();
    }
    // Concatenates the node's own text and then, depth first, the text of every descendant,
    // without the trimming XmlSource applies.
    static void collectText(Node n, std::string &out)
    {
        out += n->text;
        for (Node c = n->firstChild; c; c = c->next)
            collectText(c, out);
    }
    static std::string text(Node n)
    {
        std::string out;
        collectText(n, out);
        return out;
    }
    static Node nextNamed(Node n, std::string_view wanted)
    {
        for (Node s = n->next; s; s = s->next)
            if (s->name == wanted)
                return s;
        return nullptr;
    }
};

// Reads table content as the data packet writePacket makes of it, without
// making it: the packet's metadata is built (it is small), its rows are the
// content's rows.
class ContentSource
{
public:
    // Builds a packet from the field definitions only, with no records, so the metadata elements
    // exist as real nodes. The content itself is held by reference and must outlive this source.
    // The item rows' element name is "ROW" plus the nested field name; e.g. "ITENS" gives
    // "ROWITENS".
    explicit ContentSource(const ProposalContent &data)
        : m_data(data), m_itemRowName("ROW" + data.nestedFieldName)
    {
        ProposalContent fields;
        fields.headerFields = data.headerFields;
        fields.itemFields = data.itemFields;
        fields.nestedFieldName = data.nestedFieldName;
        m_packet = writePacket(fields);
        // Kept by address so findChild can recognise ROWDATA and serve the records in place of its
        // empty children.
        m_rowdata = m_packet.root()->firstChildNamed("ROWDATA");
    }

    // Packet is a real element of the built packet. Row is header record `record`, Nested is that
    // record's nested-field element, and Item is item `item` of that record.
    enum class Kind { Packet, Row, Nested, Item };
    // A small value type that stands in for a node pointer in the Interpreter; a null src plays
    // the role of a null pointer.
    struct Node
    {
        const ContentSource *src = nullptr; // null for no node
        Kind kind = Kind::Packet;
        const ElementNode *packet = nullptr;
        size_t record = 0;
        size_t item = 0;

        Node() = default;
        // Lets `return nullptr` and `Node found = nullptr` in the generic code produce the empty
        // node.
        Node(std::nullptr_t) {}
        explicit operator bool() const { return src != nullptr; }
        // Supports `found != nullptr` in Interpreter::selectFrom.
        bool operator!=(std::nullptr_t) const { return src != nullptr; }
    };

    Node root() const { return packetNode(m_packet.root()); }

    static std::string_view name(Node n)
    {
        switch (n.kind) {
        case Kind::Packet:
            return n.packet->name;
        case Kind::Row:
            return "ROW";
        case Kind::Nested:
            return n.src->m_data.nestedFieldName;
        case Kind::Item:
            return n.src->m_itemRowName;
        }
        return {};
    }
    // Children are computed from the node kind rather than stored. Only ROWDATA yields ROW nodes,
    // a row yields at most its one nested element, and a nested element yields its items.
    template <class F> static Node findChild(Node parent, std::string_view childName, F &&accept)
    {
        const ContentSource &s = *parent.src;
        switch (parent.kind) {
        case Kind::Packet:
            if (parent.packet == s.m_rowdata) {
                if (childName != "ROW")
                    return nullptr;
                for (size_t r = 0; r < s.m_data.records.size(); ++r)
                    if (Node c = s.rowNode(Kind::Row, r, 0); accept(c))
                        return c;
                return nullptr;
            }
            // Every other packet element is walked as a real tree.
            for (const ElementNode *c = parent.packet->firstChild; c; c = c->next)
                if (c->name == childName && accept(s.packetNode(c)))
                    return s.packetNode(c);
            return nullptr;
        case Kind::Row:
            // Tables without a nested field (empty name) have no child under a row.
            if (!s.m_data.nestedFieldName.empty() && childName == s.m_data.nestedFieldName)
                if (Node c = s.rowNode(Kind::Nested, parent.record, 0); accept(c))
                    return c;
            return nullptr;
        case Kind::Nested:
            if (childName != s.m_itemRowName)
                return nullptr;
            for (size_t i = 0; i < s.m_data.records[parent.record].items.size(); ++i)
                if (Node c = s.rowNode(Kind::Item, parent.record, i); accept(c))
                    return c;
            return nullptr;
        // Item rows have attributes only, never child elements.
        case Kind::Item:
            break;
        }
        return nullptr;
    }
    // A row's attribute exists only for a known field with a non-null value, matching writePacket,
    // which writes no attribute for null values.
    static bool hasAttribute(Node n, const std::string &attr)
    {
        if (n.kind == Kind::Packet)
            return n.packet->attribute(attr);
        const FieldDef *def = nullptr;
        const Value *v = n.src->field(n, attr, def);
        return v && !v->isNull();
    }
    static std::string attributeValue(Node n, const std::string &attr)
    {
        if (n.kind == Kind::Packet) {
            const std::string_view *v = n.packet->attribute(attr);
            return v ? std::string(*v) : std::string();
        }
        const FieldDef *def = nullptr;
        const Value *v = n.src->field(n, attr, def);
        // attributeText formats the value by its field definition, the same text a built packet
        // would carry.
        return v && !v->isNull() ? attributeText(*def, *v) : std::string();
    }
    // Rows have attributes only; the packet's other elements no text.
    static std::string text(Node n)
    {
        return n.kind == Kind::Packet ? TreeSource::text(n.packet) : std::string();
    }
    // Siblings of rows and items are the next index in the same vector. A nested element is the
    // only one in its row, so it has no named sibling.
    static Node nextNamed(Node n, std::string_view wanted)
    {
        const ContentSource &s = *n.src;
        switch (n.kind) {
        case Kind::Packet:
            for (const ElementNode *c = n.packet->next; c; c = c->next)
                if (c->name == wanted)
                    return s.packetNode(c);
            return nullptr;
        case Kind::Row:
            if (wanted == "ROW" && n.record + 1 < s.m_data.records.size())
                return s.rowNode(Kind::Row, n.record + 1, 0);
            return nullptr;
        case Kind::Nested:
            return nullptr;
        case Kind::Item:
            if (wanted == s.m_itemRowName && n.item + 1 < s.m_data.records[n.record].items.size())
                return s.rowNode(Kind::Item, n.record, n.item + 1);
            return nullptr;
        }
        return nullptr;
    }

private:
    // kind keeps its default, Packet.
    Node packetNode(const ElementNode *e) const
    {
        Node n;
        n.src = this;
        n.packet = e;
        return n;
    }
    Node rowNode(Kind kind, size_t record, size_t item) const
    {
        Node n;
        n.src = this;
        n.kind = kind;
        n.record = record;
        n.item = item;
        return n;
    }
    // A row's value of the field named `attr`, or null.
    const Value *field(const Node &n, std::string_view attr, const FieldDef *&def) const
    {
        // Only header rows and item rows carry field values.
        const bool item = n.kind == Kind::Item;
        if (!item && n.kind != Kind::Row)
            return nullptr;
        const std::vector<FieldDef> &defs = item ? m_data.itemFields : m_data.headerFields;
        const ProposalRecord &record = m_data.records[n.record];
        const std::vector<Value> &values = item ? record.items[n.item].values : record.values;
        // A name not among the definitions (negative index), or an index beyond a shorter values
        // vector, gives null.
        const int i = fieldIndexIn(defs, attr);
        if (i < 0 || size_t(i) >= values.size())
            return nullptr;
        // def is written only when a value is returned.
        def = &defs[i];
        return &values[i];
    }

    const ProposalContent &m_data;
    std::string m_itemRowName;
    // Owns the metadata-only tree that Packet nodes point into, so it must live as long as those
    // nodes.
    ElementTree m_packet;
    const ElementNode *m_rowdata = nullptr;
};

// ---------------------------------------------------------------- destinations

struct TreeDest
{
    using Node = ElementNode *;
    ElementTree &doc;

    static std::string_view name(Node n) { return n->name; }
    // Reuses the first existing child of that name, so several rules that share a path prefix
    // write into the same element; otherwise a new last child is appended.
    Node child(Node parent, const std::string &childName)
    {
        if (Node c = parent->firstChildNamed(childName))
            return c;
        Node c = doc.createElement(childName);
        doc.appendChild(parent, c);
        return c;
    }
    void setAttribute(Node n, const std::string &attr, const std::string &value)
    {
        doc.setAttribute(n, attr, value);
    }
    // Text is appended, not replaced, so two Selects into one element concatenate.
    void appendText(Node n, const std::string &value) { doc.appendText(n, value); }
    Node copy(Node n) { return doc.deepCopy(n); }
    // Nothing to release for an element tree; the Interpreter calls this for its template copy
    // when a SelectEach ends.
    void discardCopy(Node) {}
    // The copy goes to the end of the parent's children, not directly after `after`.
    void appendSibling(Node after, Node copy) { doc.appendChild(after->parent, copy); }
    void remove(Node n) { doc.remove(n); }
};

// ---------------------------------------------------------------- interpreter

template <class Src, class Dst> class Interpreter
{
public:
    explicit Interpreter(Dst &dst, ReadProgress *progress = nullptr)
        : m_dst(dst), m_progress(progress)
    {
    }

    // Rules run in order. A Select whose source matches nothing still creates its destination path
    // and writes an empty value.
    void apply(const std::vector<MappingRule> &rules, typename Src::Node src,
               typename Dst::Node dst)
    {
        for (const MappingRule &rule : rules) {
            if (rule.kind == MappingRule::Kind::Select)
                put(dst, rule.dest, selectValue(src, rule.from));
            else
                selectEach(rule, src, dst);
        }
    }

private:
    // A path may begin with the start node's own name, which is then skipped. With start
    // DATAPACKET, "DATAPACKET\\\\ROWDATA" and "ROWDATA" both begin at ROWDATA.
    static size_t firstName(const MappingPath &p, std::string_view startName)
    {
        return !p.names.empty() && p.names[0] == startName ? 1 : 0;
    }

    // The first node reached by the path; at each step the first child from
    // which the rest of the path can be selected.
    static typename Src::Node select(typename Src::Node start, const MappingPath &p)
    {
        return selectFrom(start, p, firstName(p, Src::name(start)));
    }
    // Depth-first with backtracking: the first child of each name whose subtree completes the path
    // wins. For "ROW\\@Nome", a ROW without Nome is passed over for a later ROW that has it.
    static typename Src::Node selectFrom(typename Src::Node n, const MappingPath &p, size_t i)
    {
        if (i == p.names.size()) {
            if (p.isAttribute() && !Src::hasAttribute(n, p.attribute))
                return nullptr;
            return n;
        }
        typename Src::Node found = nullptr;
        Src::findChild(n, p.names[i], [&](typename Src::Node c) {
            found = selectFrom(c, p, i + 1);
            return found != nullptr;
        });
        return found;
    }

    // An unmatched path and an empty value both give an empty string.
    static std::string selectValue(typename Src::Node start, const MappingPath &p)
    {
        typename Src::Node n = select(start, p);
        if (!n)
            return {};
        return p.isAttribute() ? Src::attributeValue(n, p.attribute) : Src::text(n);
    }

    // Creates each missing element along the path; existing ones are reused through Dst::child.
    typename Dst::Node selectOrCreate(typename Dst::Node start, const MappingPath &p)
    {
        typename Dst::Node n = start;
        for (size_t i = firstName(p, Dst::name(start)); i < p.names.size(); ++i)
            n = m_dst.child(n, p.names[i]);
        return n;
    }

    void put(typename Dst::Node start, const MappingPath &p, std::string value)
    {
        typename Dst::Node n = selectOrCreate(start, p);
        if (p.isAttribute())
            m_dst.setAttribute(n, p.attribute, value);
        else
            m_dst.appendText(n, value);
    }

    // The first source match fills the destination element itself, and each later sibling of the
    // same name fills a fresh copy of the untouched template. With no match at all, the template
    // element is removed from the result.
    void selectEach(const MappingRule &rule, typename Src::Node src, typename Dst::Node dst)
    {
        typename Src::Node first = select(src, rule.from);
        typename Dst::Node target = selectOrCreate(dst, rule.dest);
        if (!first) {
            m_dst.remove(target);
            return;
        }
        // Copied before the first fill, so later repetitions start from the template and not from
        // the first row's values.
        typename Dst::Node pristine = m_dst.copy(target);
        // Releases the template copy even when a nested rule throws.
        struct Discard
        {
            Dst &d;
            typename Dst::Node n;
            ~Discard() { d.discardCopy(n); }
        } discard{m_dst, pristine};
        const std::string_view wanted = Src::name(first);
        // The extra counting pass over the siblings runs only when progress is being reported.
        const uint64_t total = m_progress ? countNamed(first, wanted) : 0;
        // The longest repetition (the items) tells the mapping's progress;
        // a short one passes too quickly to matter.
        const bool tells = m_progress && total >= m_longest && total >= ReportEvery;
        m_longest = std::max(m_longest, total);
        apply(rule.children, first, target);
        typename Dst::Node last = target;
        uint64_t done = 1;
        for (auto s = Src::nextNamed(first, wanted); s; s = Src::nextNamed(s, wanted)) {
            typename Dst::Node copy = m_dst.copy(pristine);
            m_dst.appendSibling(last, copy);
            apply(rule.children, s, copy);
            last = copy;
            // done starts at 1 for the first match, so reports fall at 256, 512 and so on, with a
            // final one at total below.
            if (tells && ++done % ReportEvery == 0)
                m_progress->advance(readsteps::ParseEnd, readsteps::MappingEnd, done, total);
        }
        if (tells)
            m_progress->advance(readsteps::ParseEnd, readsteps::MappingEnd, total, total);
    }

    static constexpr uint64_t ReportEvery = 256;

    // The count includes `first`, so it is never zero.
    static uint64_t countNamed(typename Src::Node first, std::string_view wanted)
    {
        uint64_t n = 1;
        for (auto s = Src::nextNamed(first, wanted); s; s = Src::nextNamed(s, wanted))
            ++n;
        return n;
    }

    Dst &m_dst;
    ReadProgress *m_progress;
    // Carried across every rule and nesting level applied by this interpreter.
    uint64_t m_longest = 0;
};

} // namespace

// Accepts any Version whose part before the first dot reads as a whole number of at least 1; e.g.
// "2.0" passes and "0.9" is unsupported. A missing or empty Version is not checked.
MappingDocument MappingDocument::fromDocument(const xmlDoc *doc, const std::string &name)
{
    MappingDocument m;
    const xmlNode *root = xmlDocGetRootElement(const_cast<xmlDoc *>(doc));
    if (auto version = xml::attribute(root, "Version"); version && !version->empty()) {
        std::string major = version->substr(0, version->find('.'));
        auto v = wholeNumber(major);
        if (!v)
            throw Error(fileError(name, "a versão \"" + clipped(*version) + "\" não é um número"));
        if (*v < 1)
            throw Error(fileError(name, "a versão \"" + clipped(*version) + "\" não é suportada"));
    }
    // Transform and Skeleton are looked up as direct children of the root, and their order does
    // not matter.
    const xmlNode *transform = firstChildElement(root, "Transform");
    if (!transform)
        throw Error(fileError(name, "não tem o elemento Transform"));
    m.m_direction = xml::attribute(transform, "Direction").value_or(std::string());
    const xmlNode *skeleton = firstChildElement(root, "Skeleton");
    if (!skeleton)
        throw Error(fileError(name, "não tem o elemento Skeleton"));
    // The CDATA must be the first child, so even white space before it fails this check.
    if (!skeleton->children || skeleton->children->type != XML_CDATA_SECTION_NODE)
        throw Error(fileError(name, "o elemento Skeleton não começa com uma seção CDATA"));
    m.m_skeleton = xml::textContent(skeleton->children);
    // Rules are read in document order, and that is the order apply runs them.
    for (const xmlNode *c = transform->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE)
            m.m_rules.push_back(readRule(c, name));
    return m;
}

MappingDocument MappingDocument::load(const std::string &path)
{
    // The path doubles as the name in error messages.
    xml::DocPtr doc = xml::parseFile(path);
    return fromDocument(doc.get(), path);
}

MappingDocument MappingDocument::fromText(std::string_view text, const std::string &name)
{
    xml::DocPtr doc = xml::parseText(text, name);
    return fromDocument(doc.get(), name);
}

// Each call parses the skeleton anew, so the MappingDocument is not changed and can be applied
// again.
ElementTree MappingDocument::toPacket(const xmlDoc *source, ReadProgress *progress) const
{
    ElementTree packet = ElementTree::parse(m_skeleton, "Skeleton");
    TreeDest dest{packet};
    Interpreter<XmlSource, TreeDest> interpreter(dest, progress);
    interpreter.apply(m_rules, xmlDocGetRootElement(const_cast<xmlDoc *>(source)), packet.root());
    return packet;
}

ElementTree MappingDocument::toFile(const ElementTree &packet) const
{
    ElementTree file = ElementTree::parse(m_skeleton, "Skeleton");
    TreeDest dest{file};
    // No progress is reported on this path.
    Interpreter<TreeSource, TreeDest> interpreter(dest);
    interpreter.apply(m_rules, packet.root(), file.root());
    return file;
}

ElementTree MappingDocument::toFile(const ProposalContent &data) const
{
    ElementTree file = ElementTree::parse(m_skeleton, "Skeleton");
    TreeDest dest{file};
    // Serves the table content in place of a built packet; it refers to data and to its own
    // metadata tree for as long as apply runs.
    const ContentSource source(data);
    Interpreter<ContentSource, TreeDest> interpreter(dest);
    interpreter.apply(m_rules, source.root(), file.root());
    return file;
}

} // namespace orcavix
