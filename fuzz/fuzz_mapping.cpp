// A mapping document's bytes: read and checked as the exchange reads it,
// then applied in both directions to a small proposal.
#include "fuzz/fuzz_support.h"

#include "proposal/base/error.h"
#include "proposal/exchange/data_packet.h"
#include "proposal/exchange/mapping_document.h"
#include "proposal/xml/xml_document.h"
#include "resources/embedded.h"

namespace {

// A proposal with two items, parsed once.
const xmlDoc *sampleProposal()
{
    static const orcavix::xml::DocPtr doc = orcavix::xml::parseText(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Licitacao><Proposta Entidade=\"E\" Id=\"7\">"
        "<Fornecedor><Nome>N</Nome></Fornecedor><Itens IdItem=\"1\"><prod><Item>1</Item>"
        "<Qtde>2</Qtde><Valor>1.5</Valor><Marca>M</Marca></prod></Itens><Itens IdItem=\"2\">"
        "<prod><Item>2</Item><DescProd>QQ==</DescProd></prod></Itens></Proposta></Licitacao>",
        "sample");
    return doc.get();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    try {
        const orcavix::MappingDocument mapping = orcavix::MappingDocument::fromText(text, "fuzz");
        const orcavix::ElementTree packet = mapping.toPacket(sampleProposal());
        // The packet read by the table engine, as a load does with the read document.
        const orcavix::ProposalContent content = orcavix::readPacket(packet);
        // The document as a write document, over the content the real read
        // document gives.
        static const orcavix::MappingDocument read =
            orcavix::MappingDocument::fromText(orcavix::embedded::xml_to_datapacket2, "read");
        const orcavix::ProposalContent real = orcavix::readPacket(read.toPacket(sampleProposal()));
        mapping.toFile(orcavix::writePacket(real));
        (void)content;
    } catch (const orcavix::Error &) {
    }
    return 0;
}
