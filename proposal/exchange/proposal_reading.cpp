#include "proposal/exchange/proposal_reading.h"

#include "proposal/base/error.h"
#include "proposal/exchange/data_packet.h"
#include "proposal/exchange/mapping_document.h"
#include "proposal/values/text_forms.h"
#include "proposal/xml/element_tree.h"
#include "proposal/xml/xml_document.h"

#include <cstdint>
#include <vector>

namespace orcavix {

namespace {

// A path's names from a start named `startName`: the interpreter skips a
// first name equal to the start's.
std::vector<std::string> namesFrom(const MappingPath &p, std::string_view startName)
{
    if (!p.names.empty() && p.names[0] == startName)
        return {p.names.begin() + 1, p.names.end()};
    return p.names;
}

// One Select into a field: the source path, and the field its value fills
// (-1 for an attribute no field reads).
struct FieldRule
{
    MappingPath from;
    int field = -1;
};

// The rules of one level: the document (the rows' repetition only), a row
// (the proposal's fields and the items' repetition) or an item.
struct Level
{
    std::vector<FieldRule> selects;
    std::optional<MappingPath> each; // the repetition of the level below
};

// The read mapping as the stream runs it. A mapping compiles when it fills
// rows the way the data packet is read: one repetition into the packet's
// rows, Selects into row attributes, at most one repetition into the nested
// table's rows with Selects into their attributes. Anything else it writes
// could change the packet in ways only the tree shows.
struct ReadPlan
{
    ProposalContent shape; // the fields; its records are the skeleton's, none
    Level levels[3];

    // Selects into attributes of the element a repetition makes (`rowName`).
    static bool compileSelects(const MappingRule &each, const std::string &rowName,
                               const std::vector<FieldDef> &fields, Level &level)
    {
        for (const MappingRule &r : each.children) {
            if (r.kind != MappingRule::Kind::Select)
                continue;
            if (!r.dest.isAttribute() || !namesFrom(r.dest, rowName).empty())
                return false;
            level.selects.push_back({r.from, fieldIndexIn(fields, r.dest.attribute)});
        }
        return true;
    }

    static std::optional<ReadPlan> compile(const MappingDocument &mapping)
    {
        ReadPlan plan;
        const ElementTree skeleton = ElementTree::parse(mapping.skeleton(), "Skeleton");
        const ElementNode *root = skeleton.root();
        if (!root)
            return std::nullopt;
        if (const ElementNode *rowdata = root->firstChildNamed("ROWDATA");
            rowdata && rowdata->firstChild)
            return std::nullopt;
        plan.shape = readPacket(skeleton);
        if (mapping.rules().size() != 1)
            return std::nullopt;
        const MappingRule &rows = mapping.rules()[0];
        if (rows.kind != MappingRule::Kind::SelectEach ||
            namesFrom(rows.dest, root->name) != std::vector<std::string>{"ROWDATA", "ROW"})
            return std::nullopt;
        plan.levels[0].each = rows.from;
        if (!compileSelects(rows, "ROW", plan.shape.headerFields, plan.levels[1]))
            return std::nullopt;
        const std::string &nested = plan.shape.nestedFieldName;
        const std::string itemRow = "ROW" + nested;
        for (const MappingRule &r : rows.children) {
            if (r.kind != MappingRule::Kind::SelectEach)
                continue;
            if (plan.levels[1].each || nested.empty() ||
                namesFrom(r.dest, "ROW") != std::vector<std::string>{nested, itemRow})
                return std::nullopt;
            for (const MappingRule &c : r.children)
                if (c.kind != MappingRule::Kind::Select)
                    return std::nullopt;
            if (!compileSelects(r, itemRow, plan.shape.itemFields, plan.levels[2]))
                return std::nullopt;
            plan.levels[1].each = r.from;
        }
        return plan;
    }
};

// Runs a plan over a file's elements. The interpreter's selection is the
// first node, in document order, that the path reaches through children;
// a repetition goes on through the later siblings of its first node that
// have its name.
class PlanRun : public xml::ElementEvents
{
public:
    // At most one scope of each level is open at a time: their places never move.
    explicit PlanRun(const ReadPlan &plan) : m_plan(plan), m_scopes(3)
    {
        m_data.headerFields = plan.shape.headerFields;
        m_data.itemFields = plan.shape.itemFields;
        m_data.nestedFieldName = plan.shape.nestedFieldName;
    }

    ProposalContent take() { return std::move(m_data); }

    bool startElement(std::string_view name, const Attribute *attributes, size_t count) override
    {
        const size_t depth = m_names.size();
        m_names.push_back(name);
        m_serials.push_back(++m_serial);
        if (depth == 0)
            return open(0, depth, attributes, count);
        // Scopes opened here start after the ones already open are matched.
        const size_t opened = m_open;
        for (size_t i = 0; i < opened; ++i) {
            Scope &s = m_scopes[i];
            const size_t rel = depth - s.depth;
            if (s.unfound && rel < s.layout->byLength.size())
                for (int r : s.layout->byLength[rel])
                    if (!s.found[r])
                        matchSelect(i, r, attributes, count);
            if (!s.layout->eachNames || s.layout->eachNames->size() != rel)
                continue;
            const std::vector<std::string> &each = *s.layout->eachNames;
            if (s.eachParent ? m_serials[depth - 1] == s.eachParent && name == each.back()
                             : chainMatches(s, each))
                if (!enterEach(i, depth, attributes, count))
                    return false;
        }
        return true;
    }

    bool text(std::string_view chars) override
    {
        for (const Capture &c : m_captures)
            m_scopes[c.scope].values[c.rule] += chars;
        return true;
    }

    bool endElement() override
    {
        const size_t depth = m_names.size() - 1;
        while (!m_captures.empty() && m_captures.back().depth == depth) {
            std::string &v = m_scopes[m_captures.back().scope].values[m_captures.back().rule];
            const std::string_view kept = withoutLayoutSpace(v);
            if (kept.size() != v.size())
                v = std::string(kept);
            m_captures.pop_back();
        }
        while (m_open > 0 && m_scopes[m_open - 1].depth == depth)
            if (!close(m_scopes[--m_open]))
                return false;
        m_names.pop_back();
        m_serials.pop_back();
        return true;
    }

private:
    // A level's rules as seen from a context element of a given name.
    struct Layout
    {
        std::string contextName;
        std::vector<std::vector<std::string>> names; // each Select's path
        std::vector<std::vector<int>> byLength;      // Selects by path length
        std::optional<std::vector<std::string>> eachNames;
    };

    // One open context element: the document's root, a row or an item.
    struct Scope
    {
        int level = 0;
        size_t depth = 0;
        const Layout *layout = nullptr;
        std::vector<std::string> values;
        std::vector<char> found;
        size_t unfound = 0;
        uint64_t eachParent = 0; // the parent of the repetition's first node
    };

    struct Capture
    {
        size_t scope;
        int rule;
        size_t depth;
    };

    const Layout &layoutFor(int level, std::string_view contextName)
    {
        Layout &l = m_layouts[level];
        if (m_laidOut[level] && l.contextName == contextName)
            return l;
        m_laidOut[level] = true;
        l.contextName = contextName;
        l.names.clear();
        l.byLength.clear();
        const Level &rules = m_plan.levels[level];
        for (size_t r = 0; r < rules.selects.size(); ++r) {
            l.names.push_back(namesFrom(rules.selects[r].from, contextName));
            const size_t k = l.names.back().size();
            if (l.byLength.size() <= k)
                l.byLength.resize(k + 1);
            l.byLength[k].push_back(static_cast<int>(r));
        }
        l.eachNames.reset();
        if (rules.each)
            l.eachNames = namesFrom(*rules.each, contextName);
        return l;
    }

    // Whether the element just started, below scope `s` by the path's
    // length, has the path's names on the way.
    bool chainMatches(const Scope &s, const std::vector<std::string> &names) const
    {
        for (size_t i = 0; i < names.size(); ++i)
            if (m_names[s.depth + 1 + i] != names[i])
                return false;
        return true;
    }

    static const std::string_view *attributeNamed(const Attribute *attributes, size_t count,
                                                  std::string_view name)
    {
        for (size_t i = 0; i < count; ++i)
            if (attributes[i].name == name)
                return &attributes[i].value;
        return nullptr;
    }

    void matchSelect(size_t scope, int r, const Attribute *attributes, size_t count)
    {
        Scope &s = m_scopes[scope];
        if (!chainMatches(s, s.layout->names[r]))
            return;
        const MappingPath &from = m_plan.levels[s.level].selects[r].from;
        if (from.isAttribute()) {
            const std::string_view *v = attributeNamed(attributes, count, from.attribute);
            if (!v)
                return;
            s.values[r] = *v;
        } else {
            m_captures.push_back({scope, r, m_names.size() - 1});
        }
        s.found[r] = true;
        --s.unfound;
    }

    // The element just started is a node of scope `parent`'s repetition.
    bool enterEach(size_t parent, size_t depth, const Attribute *attributes, size_t count)
    {
        Scope &s = m_scopes[parent];
        if (s.layout->eachNames->empty()) {
            // A repetition of the context element itself would run on
            // through the context's siblings: the tree reads that.
            if (s.level > 0)
                return false;
        } else if (!s.eachParent) {
            s.eachParent = m_serials[depth - 1];
        }
        return open(s.level + 1, depth, attributes, count);
    }

    bool open(int level, size_t depth, const Attribute *attributes, size_t count)
    {
        const size_t index = m_open++;
        Scope &s = m_scopes[index];
        s.level = level;
        s.depth = depth;
        s.layout = &layoutFor(level, m_names[depth]);
        const size_t rules = m_plan.levels[level].selects.size();
        s.values.resize(rules);
        for (std::string &v : s.values)
            v.clear();
        s.found.assign(rules, false);
        s.unfound = rules;
        s.eachParent = 0;
        if (level == 1)
            m_data.records.emplace_back();
        if (!s.layout->byLength.empty())
            for (int r : s.layout->byLength[0])
                matchSelect(index, r, attributes, count);
        // A repetition of the root itself: the root is its only node.
        if (s.layout->eachNames && s.layout->eachNames->empty())
            return enterEach(index, depth, attributes, count);
        return true;
    }

    // The scope's values into the fields of its level, the last rule into
    // a field winning; a field no rule fills stays null.
    bool convert(const Scope &s, const std::vector<FieldDef> &fields, std::vector<Value> &out)
    {
        m_filled.assign(fields.size(), nullptr);
        const std::vector<FieldRule> &rules = m_plan.levels[s.level].selects;
        for (size_t r = 0; r < rules.size(); ++r)
            if (rules[r].field >= 0)
                m_filled[rules[r].field] = &s.values[r];
        out.reserve(fields.size());
        try {
            for (size_t f = 0; f < fields.size(); ++f) {
                const std::string_view text = m_filled[f] ? *m_filled[f] : std::string_view();
                out.push_back(convertValue(fields[f], m_filled[f] ? &text : nullptr));
            }
        } catch (const Error &) {
            // The tree reports a value's error after the whole file parsed.
            return false;
        }
        return true;
    }

    bool close(const Scope &s)
    {
        if (s.level == 2)
            return convert(s, m_data.itemFields, m_data.records.back().items.emplace_back().values);
        if (s.level == 1)
            return convert(s, m_data.headerFields, m_data.records.back().values);
        return true;
    }

    const ReadPlan &m_plan;
    ProposalContent m_data;
    std::vector<std::string_view> m_names; // of the open elements, the root first
    std::vector<uint64_t> m_serials;
    uint64_t m_serial = 0;
    std::vector<Scope> m_scopes; // the first m_open are open
    size_t m_open = 0;
    std::vector<Capture> m_captures;
    Layout m_layouts[3];
    bool m_laidOut[3] = {false, false, false};
    std::vector<const std::string *> m_filled;
};

std::optional<ReadPlan> planFor(const std::string &mappingPath)
{
    try {
        return ReadPlan::compile(MappingDocument::load(mappingPath));
    } catch (const Error &) {
        // The tree's read reports it, after the file's own errors.
        return std::nullopt;
    }
}

} // namespace

std::optional<ProposalRead> readProposalStreamed(const std::string &file,
                                                 const std::string &mappingPath,
                                                 std::chrono::milliseconds waitForSaves,
                                                 ReadProgress *progress)
{
    const std::optional<ReadPlan> plan = planFor(mappingPath);
    if (!plan)
        return std::nullopt;
    PlanRun run(*plan);
    const xml::StreamedFile streamed = xml::streamFile(file, waitForSaves, progress, run);
    if (!streamed.complete)
        return std::nullopt;
    if (progress)
        progress->advance(readsteps::MappingEnd, 100, 1, 1);
    return ProposalRead{run.take(), streamed.encoding};
}

ProposalRead readProposalThroughTree(const std::string &file, const std::string &mappingPath,
                                     std::chrono::milliseconds waitForSaves, ReadProgress *progress)
{
    // The proposal file first: its error wins when both are faulty.
    xml::DocPtr doc = xml::parseFile(file, waitForSaves, progress);
    MappingDocument mapping = MappingDocument::load(mappingPath);
    ProposalRead r;
    r.encoding = xml::declaredEncoding(doc.get());
    ElementTree packet = mapping.toPacket(doc.get(), progress);
    if (progress)
        progress->advance(readsteps::MappingEnd, 100, 0, 1);
    doc.reset(); // the source is no longer needed: keep the peak low
    if (progress)
        progress->advance(readsteps::MappingEnd, 100, 1, 2);
    r.data = readPacket(packet);
    if (progress)
        progress->advance(readsteps::MappingEnd, 100, 1, 1);
    return r;
}

ProposalRead readProposal(const std::string &file, const std::string &mappingPath,
                          std::chrono::milliseconds waitForSaves, ReadProgress *progress)
{
    if (std::optional<ProposalRead> streamed =
            readProposalStreamed(file, mappingPath, waitForSaves, progress))
        return std::move(*streamed);
    return readProposalThroughTree(file, mappingPath, waitForSaves, progress);
}

} // namespace orcavix
