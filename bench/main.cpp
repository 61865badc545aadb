// Load and save of large proposal files, against a plain libxml2 parse of
// the same file: time and peak heap, with the goals checked at the end.
#include "bench/heap_counter.h"
#include "bench/proposal_generator.h"

#include "proposal/base/error.h"
#include "proposal/exchange/proposal_exchange.h"
#include "proposal/files/input_files.h"
#include "proposal/rules/pricing.h"
#include "proposal/xml/xml_document.h"

#include <libxml/parser.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using bench::heap::Phase;

namespace {

constexpr double MiB = 1024.0 * 1024.0;

// ---------------------------------------------------------------- measuring

struct Sample
{
    double ms = 0;
    int64_t peakBytes = 0;
};

// Median time and highest peak over the repetitions.
struct Measure
{
    double ms = 0;
    int64_t peakBytes = 0;
};

Measure summarise(std::vector<Sample> samples)
{
    Measure m;
    std::vector<double> times;
    for (const Sample &s : samples) {
        times.push_back(s.ms);
        m.peakBytes = std::max(m.peakBytes, s.peakBytes);
    }
    std::sort(times.begin(), times.end());
    const size_t n = times.size();
    m.ms = n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
    return m;
}

// Repetition 0 warms up (its pages mapped, its first-time work done) and is
// not counted; repetitions 1 to `repetitions` are.
Measure repeat(int repetitions, const std::function<Sample(int rep)> &once)
{
    once(0);
    std::vector<Sample> samples;
    for (int rep = 1; rep <= repetitions; ++rep)
        samples.push_back(once(rep));
    return summarise(std::move(samples));
}

class Stopwatch
{
public:
    double ms() const
    {
        return std::chrono::duration<double, std::milli>(Clock::now() - m_start).count();
    }

private:
    using Clock = std::chrono::steady_clock;
    Clock::time_point m_start = Clock::now();
};

void check(bool ok, const std::string &what)
{
    if (!ok)
        throw std::runtime_error("benchmark check failed: " + what);
}

void writeBytes(const std::string &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    check(out.good(), "cannot write " + path);
}

std::string readBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    check(!in.bad(), "cannot read " + path);
    return bytes;
}

// ---------------------------------------------------------------- workspace

// A fresh directory holding the mapping documents; removed with the object.
class Workspace
{
public:
    Workspace()
    {
        std::string tmpl = (fs::temp_directory_path() / "orcavix-bench-XXXXXX").string();
        check(::mkdtemp(tmpl.data()) != nullptr, "cannot create a temporary directory");
        m_dir = tmpl;
        orcavix::XMLTransformProvider::ensureMappingDocuments(m_dir);
    }
    ~Workspace()
    {
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    Workspace(const Workspace &) = delete;
    Workspace &operator=(const Workspace &) = delete;

    const std::string &dir() const { return m_dir; }
    std::string path(const std::string &name) const { return (fs::path(m_dir) / name).string(); }

private:
    std::string m_dir;
};

// ---------------------------------------------------------------- phases

struct Proposal
{
    int items = 0;
    std::string dir;
    std::string path;
    std::string bytes; // the original file, written back before each save
};

orcavix::XMLTransformProvider providerFor(const Proposal &p)
{
    orcavix::XMLTransformProvider provider;
    provider.configure(p.dir, p.path);
    return provider;
}

Sample floorOnce(const Proposal &p)
{
    Phase phase;
    Stopwatch watch;
    xmlDocPtr doc = xmlReadFile(p.path.c_str(), nullptr, XML_PARSE_NONET);
    check(doc != nullptr, "libxml2 cannot parse " + p.path);
    xmlFreeDoc(doc);
    return {watch.ms(), phase.peakAboveStart()};
}

// The window's load reads with a progress (on its worker thread), then opens
// the tables.
Sample loadOnce(const Proposal &p, bool verify, bool withProgress = false)
{
    Sample s;
    {
        Phase phase;
        Stopwatch watch;
        orcavix::XMLTransformProvider provider;
        provider.configure(p.dir, p.path);
        orcavix::TablePair loaded;
        if (withProgress) {
            orcavix::ReadProgress progress;
            loaded.open(provider.read(&progress));
            check(progress.percent() == 100, "the progress did not reach 100 %");
        } else {
            provider.open(loaded);
        }
        s.ms = watch.ms();
        s.peakBytes = phase.peakAboveStart();
        if (verify)
            check(loaded.header().recordCount() == 1 && loaded.items().recordCount() == p.items,
                  "the load did not give every item");
    }
    return s;
}

// Price each item's Item number should have in the file after a save.
using ExpectedPrices = std::map<int, double>;

double newPrice(double old)
{
    return std::round((old * 1.05 + 0.01) * 100) / 100;
}

// One price changed, on the row in the middle of the grid.
ExpectedPrices changeOnePrice(orcavix::TablePair &pair)
{
    orcavix::Table &items = pair.items();
    items.moveTo(items.recordCount() / 2);
    const double price = newPrice(items.asFloat("Valor"));
    const int item = static_cast<int>(items.asFloat("Item"));
    items.setFloat("Valor", price);
    return {{item, price}};
}

// The first `rows` items of the grid repriced the way a user types prices
// down the grid; the last row is left in editing.
ExpectedPrices repriceThroughTable(orcavix::TablePair &pair, int rows)
{
    orcavix::Table &items = pair.items();
    ExpectedPrices expected;
    for (int r = 0; r < rows; ++r) {
        items.moveTo(r);
        const double price = newPrice(items.asFloat("Valor"));
        expected[static_cast<int>(items.asFloat("Item"))] = price;
        items.setFloat("Valor", price);
    }
    return expected;
}

size_t itemField(const orcavix::ProposalContent &data, const char *name)
{
    for (size_t i = 0; i < data.itemFields.size(); ++i)
        if (data.itemFields[i].name == name)
            return i;
    throw std::runtime_error(std::string("no item field ") + name);
}

// The change log repriceThroughTable leaves for every item, written straight
// into freshly read rows: posting an item row does work in proportion to the
// whole grid, so typing every price of a large file takes too long to repeat.
ExpectedPrices repriceInLog(orcavix::ProposalContent &data)
{
    const size_t item = itemField(data, "Item"), qtde = itemField(data, "Qtde"),
                 valor = itemField(data, "Valor"), total = itemField(data, "ValorTotal");
    ExpectedPrices expected;
    for (orcavix::ItemRow &row : data.records.at(0).items) {
        const double price = newPrice(row.values[valor].asFloat());
        const double q = row.values[qtde].asFloat();
        check(q > 0, "generated quantities are positive");
        std::vector<orcavix::Value> changed = row.values;
        row.logModification();
        row.values = std::move(changed);
        row.values[valor] = orcavix::Value::number(price);
        // What the pricing rule stores for a unit price typed in Unit mode.
        row.values[total] = orcavix::Value::number(price * q);
        expected[row.values[item].asInteger()] = price;
    }
    return expected;
}

void verifySaved(const Proposal &p, const ExpectedPrices &expected)
{
    orcavix::ProposalContent data = providerFor(p).read();
    check(data.records.size() == 1 && data.records[0].items.size() == size_t(p.items),
          "the saved file lost items");
    const size_t item = itemField(data, "Item"), qtde = itemField(data, "Qtde"),
                 valor = itemField(data, "Valor"), total = itemField(data, "ValorTotal");
    size_t found = 0;
    for (const orcavix::ItemRow &row : data.records[0].items) {
        auto it = expected.find(row.values[item].asInteger());
        if (it == expected.end())
            continue;
        ++found;
        const double v = row.values[valor].asFloat();
        const double t = row.values[total].asFloat();
        check(v == it->second, "a changed price was not saved");
        check(std::abs(t - v * row.values[qtde].asFloat()) <= 1e-9 * t,
              "the line total did not follow the price");
    }
    check(found == expected.size(), "changed items missing from the saved file");
}

// How the changes before a save are made.
enum class Edit {
    OnePrice,         // one price typed through the item table
    EveryItemByTable, // every price typed through the item table
    EveryItemInLog,   // the same changes written into the change log directly
};

struct SaveRun
{
    Sample sample;
    double editMs = 0;
    std::string savedBytes; // only when asked for
};

// Loads and edits untimed, then times the save alone.
SaveRun saveOnce(const Proposal &p, Edit edit, bool verify, bool keepSaved)
{
    writeBytes(p.path, p.bytes);
    const orcavix::XMLTransformProvider provider = providerFor(p);
    orcavix::TablePair pair;
    ExpectedPrices expected;
    SaveRun run;
    if (edit == Edit::EveryItemInLog) {
        orcavix::ProposalContent data = provider.read();
        Stopwatch editWatch;
        expected = repriceInLog(data);
        pair.open(std::move(data));
        run.editMs = editWatch.ms();
        orcavix::attachPricingRules(pair, [] { return orcavix::ValueMode::Unit; });
    } else {
        provider.open(pair);
        orcavix::attachPricingRules(pair, [] { return orcavix::ValueMode::Unit; });
        Stopwatch editWatch;
        pair.header().moveTo(0);
        expected = edit == Edit::OnePrice ? changeOnePrice(pair)
                                          : repriceThroughTable(pair, pair.items().recordCount());
        pair.header().checkBrowseMode();
        run.editMs = editWatch.ms();
    }
    check(pair.items().changeCount() == static_cast<int>(expected.size()),
          "the edit did not log one change per repriced item");

    {
        Phase phase;
        Stopwatch watch;
        const orcavix::SaveResult result = provider.applyUpdates(pair);
        run.sample.ms = watch.ms();
        run.sample.peakBytes = phase.peakAboveStart();
        check(result.written && result.failures.empty(), "the save failed");
    }
    check(pair.items().changeCount() == 0, "changes still pending after the save");
    if (verify)
        verifySaved(p, expected);
    if (keepSaved)
        run.savedBytes = readBytes(p.path);
    return run;
}

// Cost of typing one price through the item table, from the first `rows` rows.
double tableRepriceMsPerRow(const Proposal &p, int rows)
{
    writeBytes(p.path, p.bytes);
    orcavix::TablePair pair;
    providerFor(p).open(pair);
    orcavix::attachPricingRules(pair, [] { return orcavix::ValueMode::Unit; });
    pair.header().moveTo(0);
    Stopwatch watch;
    repriceThroughTable(pair, rows);
    pair.header().checkBrowseMode();
    return watch.ms() / rows;
}

// ---------------------------------------------------------------- report

struct SizeResult
{
    int items = 0;
    size_t fileBytes = 0;
    Measure floor, load, loadProgress, saveOne, saveAll;
    double tableMsPerRow = 0; // typing one price through the item table
};

// Above this many items typing every price through the table takes too long
// to repeat; it is sampled instead.
constexpr int TableRepriceLimit = 10000;
constexpr int TableSampleRows = 200;

int repetitionsFor(int items)
{
    return items <= 1000 ? 7 : items <= 10000 ? 5 : 3;
}

void printRow(const char *phase, const Measure &m, const Measure &floor)
{
    std::printf("  %-28s %11.1f %8.2fx %11.1f %8.2fx\n", phase, m.ms, m.ms / floor.ms,
                m.peakBytes / MiB, double(m.peakBytes) / floor.peakBytes);
    std::fflush(stdout);
}

SizeResult runSize(const Workspace &ws, int items)
{
    Proposal p;
    p.items = items;
    p.dir = ws.dir();
    p.path = ws.path("proposta-" + std::to_string(items) + ".xml");
    p.bytes = bench::generateProposalFile(items);
    writeBytes(p.path, p.bytes);

    SizeResult r;
    r.items = items;
    r.fileBytes = p.bytes.size();
    const int reps = repetitionsFor(items);
    std::printf("\n%d items: file %.1f MiB, %d repetitions after a warm-up (median time, highest "
                "peak)\n",
                items, r.fileBytes / MiB, reps);
    std::printf("  %-28s %11s %9s %11s %9s\n", "phase", "time ms", "x floor", "peak MiB",
                "x floor");

    r.floor = repeat(reps, [&](int) { return floorOnce(p); });
    printRow("floor (libxml2 parse)", r.floor, r.floor);
    r.load = repeat(reps, [&](int rep) { return loadOnce(p, rep == 0); });
    printRow("load", r.load, r.floor);
    r.loadProgress = repeat(reps, [&](int rep) { return loadOnce(p, rep == 0, true); });
    printRow("load, with progress", r.loadProgress, r.floor);
    r.saveOne =
        repeat(reps, [&](int rep) { return saveOnce(p, Edit::OnePrice, rep == 0, false).sample; });
    printRow("save, one price changed", r.saveOne, r.floor);

    // Repetition 0 types every price through the table where that is
    // affordable; the others write the same change log directly, and must
    // save the very same bytes.
    const bool byTable = items <= TableRepriceLimit;
    std::string firstSaved;
    r.saveAll = repeat(reps, [&](int rep) {
        const Edit edit = byTable && rep == 0 ? Edit::EveryItemByTable : Edit::EveryItemInLog;
        SaveRun run = saveOnce(p, edit, rep == 0, byTable);
        if (edit == Edit::EveryItemByTable) {
            r.tableMsPerRow = run.editMs / items;
            firstSaved = std::move(run.savedBytes);
        } else if (byTable) {
            check(
                run.savedBytes == firstSaved,
                "the change log written directly saves other bytes than typing through the table");
        }
        return run.sample;
    });
    printRow("save, every item repriced", r.saveAll, r.floor);
    if (byTable) {
        std::printf("  (untimed setup: typing every price through the item table took %.0f ms,"
                    " %.3f ms per row)\n",
                    r.tableMsPerRow * items, r.tableMsPerRow);
    } else {
        const int rows = std::min(items, TableSampleRows);
        r.tableMsPerRow = tableRepriceMsPerRow(p, rows);
        std::printf("  (untimed setup: typing a price through the item table costs %.3f ms per row"
                    " over the first %d rows,\n   about %.0f s for every item; the repetitions"
                    " wrote the same change log directly)\n",
                    r.tableMsPerRow, rows, r.tableMsPerRow * items / 1000);
    }
    writeBytes(p.path, p.bytes);
    return r;
}

void printSummary(const SizeResult &r)
{
    auto peak = [&](const Measure &m) { return double(m.peakBytes) / r.floor.peakBytes; };
    std::printf("summary %d items: file %.1f MiB | floor %.1f ms %.1f MiB | load %.2fx time "
                "%.2fx peak | save one %.2fx time %.2fx peak | save all %.2fx time %.2fx peak\n",
                r.items, r.fileBytes / MiB, r.floor.ms, r.floor.peakBytes / MiB,
                r.load.ms / r.floor.ms, peak(r.load), r.saveOne.ms / r.floor.ms, peak(r.saveOne),
                r.saveAll.ms / r.floor.ms, peak(r.saveAll));
    // What sizes the file limit: the load's peak against the file (the
    // floor's own tree of the file beside it, for scale).
    const double file = r.fileBytes;
    std::printf("  load peak %.2fx the file size (libxml2's tree of the file alone: %.2fx); a "
                "file at the %llu MiB limit would peak near %.0f MiB\n",
                r.load.peakBytes / file, r.floor.peakBytes / file,
                static_cast<unsigned long long>(orcavix::MaxProposalBytes / (1024 * 1024)),
                r.load.peakBytes / file * double(orcavix::MaxProposalBytes) / MiB);
}

void printGoal(const char *what, std::optional<double> ratio, double limit, const char *of,
               const char *missing)
{
    if (!ratio)
        std::printf("SKIP %-40s (%s)\n", what, missing);
    else
        std::printf("%s %-40s %6.2fx %s (goal <= %gx)\n", *ratio <= limit ? "PASS" : "MISS", what,
                    *ratio, of, limit);
}

void printGoals(const std::vector<SizeResult> &results)
{
    auto at = [&](int items) -> const SizeResult * {
        for (const SizeResult &r : results)
            if (r.items == items)
                return &r;
        return nullptr;
    };
    const SizeResult *big = at(100000);
    const SizeResult *mid = at(10000);
    auto ratio = [&](auto get) -> std::optional<double> {
        if (!big)
            return std::nullopt;
        return get(*big);
    };
    const char *noBig = "100000 items not run";
    std::printf("\ngoals at 100000 items:\n");
    printGoal("load time", ratio([](const SizeResult &r) { return r.load.ms / r.floor.ms; }), 1.2,
              "floor", noBig);
    printGoal("save time, one price changed",
              ratio([](const SizeResult &r) { return r.saveOne.ms / r.floor.ms; }), 2, "floor",
              noBig);
    printGoal("save time, every item repriced",
              ratio([](const SizeResult &r) { return r.saveAll.ms / r.floor.ms; }), 2.5, "floor",
              noBig);
    std::optional<double> growth;
    if (big && mid)
        growth = big->saveAll.ms / mid->saveAll.ms;
    printGoal("save every item, 100000 vs 10000 items", growth, 12, "10000 items",
              "needs 10000 and 100000 items");
    printGoal("load peak memory",
              ratio([](const SizeResult &r) { return double(r.load.peakBytes) / r.fileBytes; }), 3,
              "file size", noBig);
}

// ---------------------------------------------------------------- hostile and long inputs

// A file the load must refuse (or, for a long text, accept) quickly and
// within bounded memory, whatever libxml2's lifted size limits allow.
struct Hostile
{
    const char *what;
    std::string bytes;
    bool loads;
};

// Ten levels of ten references each, around `use`'s reference to the last.
std::string entityBomb(const std::string &innermost, const std::string &use)
{
    std::string dtd = "<!DOCTYPE Licitacao [\n<!ENTITY e0 \"" + innermost + "\">\n";
    for (int level = 1; level <= 10; ++level) {
        dtd += "<!ENTITY e" + std::to_string(level) + " \"";
        for (int i = 0; i < 10; ++i)
            dtd += "&e" + std::to_string(level - 1) + ";";
        dtd += "\">\n";
    }
    return "<?xml version=\"1.0\"?>\n" + dtd + "]>\n" + use + "\n";
}

std::vector<Hostile> hostileInputs()
{
    std::string deep = "<Licitacao><Proposta><Fornecedor><Nome>";
    for (int i = 0; i < 1'000'000; ++i)
        deep += "<b>";
    std::string text(12'000'000, 'Q');
    std::string longText = "<Licitacao><Proposta><Itens><prod><DescProd>" + text +
                           "</DescProd></prod></Itens></Proposta></Licitacao>\n";
    return {
        {"entity bomb in a text",
         entityBomb("lol", "<Licitacao><Proposta><Fornecedor><Nome>&e10;"
                           "</Nome></Fornecedor></Proposta></Licitacao>"),
         false},
        {"entity bomb in an attribute",
         entityBomb("lol", "<Licitacao><Proposta Entidade=\"&e10;\"/></Licitacao>"), false},
        {"entity bomb of elements",
         entityBomb("<b>lol</b>", "<Licitacao><Proposta><Fornecedor><Nome>&e10;</Nome>"
                                  "</Fornecedor></Proposta></Licitacao>"),
         false},
        {"1,000,000 nested elements", deep, false},
        {"a 12 MB description", longText, true},
    };
}

// Goals: refused (or loaded) within a second and 64 MiB of heap.
constexpr double HostileMsGoal = 1000;
constexpr double HostileMiBGoal = 64;

void runHostile(const Workspace &ws)
{
    std::printf("\nhostile and long inputs: time and peak heap of one load\n");
    std::printf("  %-30s %10s %10s %10s\n", "input", "result", "time ms", "peak MiB");
    bool allMet = true;
    for (const Hostile &h : hostileInputs()) {
        Proposal p;
        p.dir = ws.dir();
        p.path = ws.path("hostile.xml");
        writeBytes(p.path, h.bytes);
        bool loaded = false;
        Phase phase;
        Stopwatch watch;
        try {
            orcavix::TablePair pair;
            providerFor(p).open(pair);
            loaded = true;
        } catch (const orcavix::Error &) {
        }
        const double ms = watch.ms();
        const double mib = phase.peakAboveStart() / MiB;
        check(loaded == h.loads, std::string(h.what) + (h.loads ? " did not load" : " loaded"));
        std::printf("  %-30s %10s %10.1f %10.1f\n", h.what, loaded ? "loaded" : "refused", ms, mib);
        allMet = allMet && ms <= HostileMsGoal && mib <= HostileMiBGoal;
    }
    std::printf("%s each within %.0f ms and %.0f MiB\n", allMet ? "PASS" : "MISS", HostileMsGoal,
                HostileMiBGoal);
}

std::vector<int> sizesFrom(int argc, char **argv)
{
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) {
        char *end = nullptr;
        const long n = std::strtol(argv[i], &end, 10);
        if (!*argv[i] || *end || n < 1 || n > 10000000)
            throw std::invalid_argument(argv[i]);
        sizes.push_back(static_cast<int>(n));
    }
    if (sizes.empty())
        sizes = {1000, 10000, 100000};
    return sizes;
}

} // namespace

int main(int argc, char **argv)
{
    // Before anything touches libxml2, so every block it allocates is counted.
    bench::heap::countXmlAllocations();
    // Freed memory stays mapped and the thresholds stop adapting: otherwise
    // page faults, costly on virtual machines, dominate the timings and depend
    // on what earlier phases left behind.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, INT_MAX);
    xmlInitParser();

    // The benchmark's files for other checks (bench/compare_builds.py).
    if (argc == 4 && std::string(argv[1]) == "--generate") {
        const int items = std::atoi(argv[2]);
        try {
            check(items > 0, std::string("not an item count: ") + argv[2]);
            writeBytes(argv[3], bench::generateProposalFile(items));
        } catch (const std::exception &e) {
            std::fprintf(stderr, "orcavix-bench: %s\n", e.what());
            return 1;
        }
        return 0;
    }

    std::vector<int> sizes;
    try {
        sizes = sizesFrom(argc, argv);
    } catch (const std::invalid_argument &e) {
        std::fprintf(stderr, "orcavix-bench: not an item count: \"%s\"\n", e.what());
        std::fprintf(stderr, "usage: orcavix-bench [ITEMS...]   (default: 1000 10000 100000)\n"
                             "       orcavix-bench --generate ITEMS FILE\n");
        return 2;
    }

    try {
        std::printf("orcavix-bench: proposal load and save against a plain libxml2 parse\n");
        std::printf("peak = highest live heap bytes (operator new and libxml2) above the "
                    "phase's start\n");
        Workspace ws;
        std::vector<SizeResult> results;
        for (int items : sizes)
            results.push_back(runSize(ws, items));
        std::printf("\n");
        for (const SizeResult &r : results)
            printSummary(r);
        printGoals(results);
        runHostile(ws);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "orcavix-bench: %s\n", e.what());
        return 1;
    }
    xmlCleanupParser();
    return 0;
}
