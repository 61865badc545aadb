// A proposal file's bytes, loaded as the program loads them, streamed and
// through the tree alike (the same content or the same error). When they load:
// the bytes a save writes must load again and, saved once more, give the
// same bytes; and a save through the whole save sequence (a change merged
// into the file on disk) must leave a file that loads.
#include "fuzz/fuzz_support.h"

#include "proposal/base/error.h"
#include "proposal/exchange/data_packet.h"
#include "proposal/exchange/proposal_reading.h"
#include "proposal/tables/table_pair.h"
#include "proposal/xml/xml_document.h"
#include "proposal/xml/xml_writer.h"

#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void broken(const char *what, const std::string &detail)
{
    std::fprintf(stderr, "%s: %s\n", what, detail.c_str());
    std::abort();
}

// The bytes a save writes for the file's content, in its declared encoding;
// nothing when the save refuses (an encoding it cannot write).
std::optional<std::string> savedBytes(const std::string &path, const orcavix::ProposalContent &data)
{
    const orcavix::XMLTransformProvider provider = fuzz::providerFor(path);
    const auto encoding = orcavix::xml::declaredEncoding(orcavix::xml::parseFile(path).get());
    try {
        return provider.writeText(data, encoding);
    } catch (const orcavix::Error &) {
        return std::nullopt;
    }
}

void roundTrip(const std::string &path, const orcavix::ProposalContent &data)
{
    const std::optional<std::string> first = savedBytes(path, data);
    if (!first)
        return;
    const std::string again = fuzz::writeWorkFile("saved.xml", *first);
    orcavix::ProposalContent reread;
    try {
        reread = fuzz::providerFor(again).read();
    } catch (const orcavix::Error &e) {
        broken("a saved file does not load", e.what());
    }
    const std::optional<std::string> second = savedBytes(again, reread);
    if (!second)
        broken("a saved file cannot be saved again", *first);
    if (*second != *first) {
        // Where the two saves part, with some of each around it.
        size_t at = 0;
        while (at < first->size() && at < second->size() && (*first)[at] == (*second)[at])
            ++at;
        const size_t from = at < 80 ? 0 : at - 80;
        broken("saving a saved file changed it", "first save: ..." + first->substr(from, 240) +
                                                     "\nsecond save: ..." +
                                                     second->substr(from, 240));
    }
}

// A supplier's name typed and saved through the save sequence.
void saveAChange(const std::string &path)
{
    const orcavix::XMLTransformProvider provider = fuzz::providerFor(path);
    orcavix::TablePair pair;
    provider.open(pair);
    orcavix::Table &header = pair.header();
    if (header.isEmpty() || header.fieldIndex("Nome") < 0)
        return;
    header.first();
    header.setText("Nome", "Fornecedor \xC1gil");
    try {
        provider.applyUpdates(pair);
    } catch (const orcavix::Error &) {
        return; // refused before anything was written
    }
    try {
        provider.read();
    } catch (const orcavix::Error &e) {
        broken("a file saved with a change does not load", e.what());
    }
}

// A read's content and encoding as text, or its error.
template <class Read> std::string outcome(Read &&read)
{
    try {
        const std::optional<orcavix::ProposalRead> r = read();
        if (!r)
            return "(through the tree)";
        return r->encoding.value_or("(none)") + "\n" +
               orcavix::writePacketText(orcavix::writePacket(r->data));
    } catch (const orcavix::Error &e) {
        return std::string("error: ") + e.what();
    }
}

// The streamed read gives what the tree's does, or leaves the file to it.
void streamedAsTheTree(const std::string &path)
{
    const orcavix::XMLTransformProvider provider = fuzz::providerFor(path);
    const std::string streamed = outcome(
        [&] { return orcavix::readProposalStreamed(path, provider.transformReadFile, {}); });
    if (streamed == "(through the tree)")
        return;
    const std::string tree = outcome([&] {
        return std::optional(
            orcavix::readProposalThroughTree(path, provider.transformReadFile, {}));
    });
    if (streamed != tree)
        broken("the streamed read differs from the tree's",
               "streamed: " + streamed.substr(0, 400) + "\ntree: " + tree.substr(0, 400));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string path =
        fuzz::writeWorkFile("proposta.xml", {reinterpret_cast<const char *>(data), size});
    streamedAsTheTree(path);
    orcavix::ProposalContent content;
    try {
        content = fuzz::providerFor(path).read();
    } catch (const orcavix::Error &) {
        return 0;
    }
    roundTrip(path, content);
    saveAChange(path);
    return 0;
}
