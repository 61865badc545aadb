#include "proposal/xml/xml_document.h"

#include "proposal/base/error.h"
#include "proposal/files/input_files.h"
#include "proposal/xml/encoding.h"
#include "proposal/xml/xml_entities.h"
#include "proposal/xml/xml_messages.h"

#include <libxml/parser.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <vector>

namespace orcavix::xml {

namespace {

// Collects the first error of a parse; libxml2 reports several for one fault,
// and the first names the place the user must look at.
struct ErrorCollector
{
    bool seen = false;
    std::string reason;
    int line = 0;
    int column = 0;

    static void handler(void *self, xmlErrorPtr err)
    {
        auto *c = static_cast<ErrorCollector *>(self);
        if (c->seen || !err || err->level < XML_ERR_ERROR)
            return;
        c->seen = true;
        c->reason = parserReason(*err);
        c->line = err->line;
        c->column = err->int2;
    }
};

// Installs the collector for this thread for the lifetime of the object.
class ScopedErrorHandler
{
public:
    explicit ScopedErrorHandler(ErrorCollector &c)
    {
        xmlSetStructuredErrorFunc(&c, &ErrorCollector::handler);
    }
    ~ScopedErrorHandler() { xmlSetStructuredErrorFunc(nullptr, nullptr); }
    ScopedErrorHandler(const ScopedErrorHandler &) = delete;
    ScopedErrorHandler &operator=(const ScopedErrorHandler &) = delete;
};

struct CtxtDeleter
{
    void operator()(xmlParserCtxt *c) const { xmlFreeParserCtxt(c); }
};

// Outside input: no network, no DTD loading, no entity substitution. Texts
// may be long (a description of any size): libxml2's size limits are lifted,
// and with them its guard against entity amplification and deep nesting,
// which ParseGuard takes over.
// The bytes come decoded to UTF-8 (FileInput, parseText): the declaration's
// encoding is ignored.
constexpr int ParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING |
                             XML_PARSE_HUGE | XML_PARSE_IGNORE_ENC;

} // namespace

namespace {

// A parse that builds no tree: libxml2's events go to an ElementEvents, and
// a document type declaration ends the read (the tree applies what it
// declares). Exceptions are kept here: they cannot cross libxml2's C code.
class EventStream
{
public:
    explicit EventStream(ElementEvents &events) : m_events(events) {}

    // Before the guard, which wraps the start of elements in turn.
    void install(xmlParserCtxt *ctxt)
    {
        xmlSAXHandler *sax = ctxt->sax;
        sax->startElementNs = &EventStream::start;
        sax->endElementNs = &EventStream::end;
        sax->characters = &EventStream::characters;
        sax->ignorableWhitespace = &EventStream::characters;
        sax->cdataBlock = &EventStream::characters;
        sax->internalSubset = &EventStream::doctype;
        sax->comment = nullptr;
        sax->processingInstruction = nullptr;
        sax->reference = nullptr;
    }

    // Whether the read went through; rethrows what a receiver threw.
    bool finish() const
    {
        if (m_thrown)
            std::rethrow_exception(m_thrown);
        return !m_ended;
    }
    bool sawRoot() const { return m_sawRoot; }

private:
    static EventStream &of(void *ctx)
    {
        return *static_cast<EventStream *>(
            ParseGuard::of(static_cast<xmlParserCtxt *>(ctx))->handlerData);
    }

    template <class F> static void deliver(void *ctx, F &&f)
    {
        EventStream &s = of(ctx);
        if (s.m_ended)
            return;
        try {
            if (f(s))
                return;
        } catch (...) {
            s.m_thrown = std::current_exception();
        }
        s.m_ended = true;
        xmlStopParser(static_cast<xmlParserCtxt *>(ctx));
    }

    static void start(void *ctx, const xmlChar *localname, const xmlChar *, const xmlChar *, int,
                      const xmlChar **, int nbAttributes, int, const xmlChar **attributes)
    {
        deliver(ctx, [&](EventStream &s) {
            s.m_sawRoot = true;
            s.m_attributes.clear();
            // Five pointers each: local name, prefix, URI, value and its end.
            for (int i = 0; i < nbAttributes; ++i) {
                const xmlChar **a = attributes + 5 * i;
                s.m_attributes.push_back({reinterpret_cast<const char *>(a[0]),
                                          std::string_view(reinterpret_cast<const char *>(a[3]),
                                                           static_cast<size_t>(a[4] - a[3]))});
            }
            return s.m_events.startElement(reinterpret_cast<const char *>(localname),
                                           s.m_attributes.data(), s.m_attributes.size());
        });
    }
    static void end(void *ctx, const xmlChar *, const xmlChar *, const xmlChar *)
    {
        deliver(ctx, [](EventStream &s) { return s.m_events.endElement(); });
    }
    static void characters(void *ctx, const xmlChar *ch, int len)
    {
        deliver(ctx, [&](EventStream &s) {
            return s.m_events.text(
                std::string_view(reinterpret_cast<const char *>(ch), static_cast<size_t>(len)));
        });
    }
    static void doctype(void *ctx, const xmlChar *, const xmlChar *, const xmlChar *)
    {
        deliver(ctx, [](EventStream &) { return false; });
    }

    ElementEvents &m_events;
    std::vector<ElementEvents::Attribute> m_attributes;
    std::exception_ptr m_thrown;
    bool m_ended = false;
    bool m_sawRoot = false;
};

// Runs one parse with our options and turns its first error into the
// message. With a `stream`, no tree is built: the document returned only
// carries the declaration, and is null when the stream ended early.
template <class Read> DocPtr parseWith(Read &&read, EventStream *stream = nullptr)
{
    xmlInitParser();
    ErrorCollector errors;
    ScopedErrorHandler scope(errors);
    std::unique_ptr<xmlParserCtxt, CtxtDeleter> ctxt(xmlNewParserCtxt());
    if (!ctxt)
        throw Error(parseErrorMessage(reasons::OutOfMemory, 0, 0));
    if (stream)
        stream->install(ctxt.get());
    ParseGuard guard(ctxt.get(), !stream);
    guard.handlerData = stream;
    DocPtr doc(read(ctxt.get()));
    if (stream && !stream->finish())
        return nullptr;
    guard.check();
    if (!doc || !ctxt->wellFormed || errors.seen) {
        if (!errors.seen) {
            const xmlError &last = ctxt->lastError;
            errors.reason = parserReason(last);
            errors.line = last.line;
            errors.column = last.int2;
        }
        throw Error(parseErrorMessage(errors.reason, errors.line, errors.column));
    }
    if (stream ? !stream->sawRoot() : !xmlDocGetRootElement(doc.get()))
        throw Error(parseErrorMessage(reasons::DocumentEmpty, 1, 1));
    if (!stream)
        completeDocument(doc.get());
    return doc;
}

// The first bytes of a file, enough for its byte order mark and declaration.
constexpr size_t HeadSize = 4096;
constexpr size_t PieceSize = 64 * 1024;

// A file's bytes as the parser gets them: UTF-8, decoded from the file's
// encoding by the encoding layer (libxml2 is told to ignore the declaration).
// Streamed in pieces: the file's bytes are never held whole next to the tree.
class FileInput
{
public:
    // The bytes read advance `progress` from 0 to `progressEnd` percent.
    FileInput(InputFile &file, ReadProgress *progress, int progressEnd)
        : m_file(file), m_progress(progress), m_progressEnd(progressEnd)
    {
        std::string head(HeadSize, '\0');
        head.resize(readSome(head.data(), head.size()));
        detected = encoding::detect(head);
        m_decoder = std::make_unique<encoding::Decoder>(detected.encoding);
        m_decoder->decode(head, m_ready, m_atEnd);
    }

    encoding::Detected detected;
    std::optional<Error> decodeError; // kept here: it cannot cross libxml2's C code

    static int read(void *self, char *buffer, int len)
    {
        auto *in = static_cast<FileInput *>(self);
        try {
            return in->next(buffer, static_cast<size_t>(len));
        } catch (const Error &e) {
            in->decodeError = e;
            return -1;
        }
    }
    static int close(void *) { return 0; }

private:
    // Up to `size` bytes of the file, as many as it has; m_atEnd after its end.
    size_t readSome(char *buffer, size_t size)
    {
        size_t done = 0;
        while (done < size && !m_atEnd) {
            const size_t got = m_file.read(buffer + done, size - done);
            m_atEnd = got == 0;
            done += got;
        }
        tellProgress();
        return done;
    }

    // About a hundred reports a file, however small its pieces.
    void tellProgress()
    {
        if (!m_progress || (m_file.bytesRead() < m_nextReport && !m_atEnd))
            return;
        m_progress->advance(0, m_progressEnd, m_file.bytesRead(), m_file.size());
        m_nextReport = m_file.bytesRead() + std::max<uint64_t>(m_file.size() / 100, PieceSize);
    }

    int next(char *buffer, size_t len)
    {
        while (m_readyAt == m_ready.size() && !m_atEnd) {
            m_ready.clear();
            m_readyAt = 0;
            if (m_decoder->passesThrough()) {
                const size_t n = readSome(buffer, len);
                return m_file.failed() ? -1 : static_cast<int>(n);
            }
            std::string piece(PieceSize, '\0');
            piece.resize(readSome(piece.data(), piece.size()));
            if (m_file.failed())
                return -1;
            m_decoder->decode(piece, m_ready, m_atEnd);
        }
        if (m_file.failed())
            return -1;
        const size_t n = std::min(len, m_ready.size() - m_readyAt);
        std::memcpy(buffer, m_ready.data() + m_readyAt, n);
        m_readyAt += n;
        return static_cast<int>(n);
    }

    InputFile &m_file;
    ReadProgress *m_progress;
    int m_progressEnd;
    uint64_t m_nextReport = 0;
    bool m_atEnd = false;
    std::unique_ptr<encoding::Decoder> m_decoder;
    std::string m_ready; // decoded bytes not yet handed out
    size_t m_readyAt = 0;
};

// The declared name as the file wrote it, for the save: libxml2 was told to
// ignore it.
void keepDeclaredEncoding(xmlDoc *doc, const std::optional<std::string> &declared)
{
    if (!declared)
        return;
    xmlFree(const_cast<xmlChar *>(doc->encoding));
    doc->encoding = xmlStrdup(BAD_CAST declared->c_str());
}

} // namespace

DocPtr parseText(std::string_view text, const std::string &name)
{
    const encoding::Detected detected = encoding::detect(text.substr(0, HeadSize));
    encoding::Decoder decoder(detected.encoding);
    std::string decoded;
    if (!decoder.passesThrough()) {
        decoder.decode(text, decoded, true);
        text = decoded;
    }
    if (text.size() > MaxProposalBytes)
        throw Error(
            parseErrorMessage("o arquivo " + tooLargeReason(text.size(), MaxProposalBytes), 0, 0));
    DocPtr doc = parseWith([&](xmlParserCtxt *ctxt) {
        return xmlCtxtReadMemory(ctxt, text.data(), static_cast<int>(text.size()), name.c_str(),
                                 nullptr, ParseOptions);
    });
    keepDeclaredEncoding(doc.get(), detected.declared);
    return doc;
}

namespace {

DocPtr readFile(const std::string &path, std::chrono::milliseconds waitForSaves,
                ReadProgress *progress, EventStream *stream)
{
    // Refused before anything is read: loading takes memory in proportion.
    InputFile file(path, MaxProposalBytes, waitForSaves, progress);
    if (file.failed())
        throw Error(parseErrorMessage(file.failedToOpen()
                                          ? "não foi possível abrir o arquivo \"" + path +
                                                "\": " + file.failure()
                                          : "o arquivo \"" + path + "\" " + file.failure(),
                                      0, 0));
    // A stream's parse is the whole read but its last step, the tables'.
    FileInput input(file, progress, stream ? readsteps::MappingEnd : readsteps::ParseEnd);
    // Without a tree there is no DTD (its declaration ends a stream):
    // references resolve to their text in place.
    const int options = stream ? ParseOptions | XML_PARSE_NOENT : ParseOptions;
    DocPtr doc;
    try {
        doc = parseWith(
            [&](xmlParserCtxt *ctxt) {
                return xmlCtxtReadIO(ctxt, &FileInput::read, &FileInput::close, &input,
                                     path.c_str(), nullptr, options);
            },
            stream);
    } catch (const Error &) {
        if (input.decodeError)
            throw *input.decodeError;
        if (file.failed())
            throw Error(parseErrorMessage(
                "não foi possível ler o arquivo \"" + path + "\": " + file.failure(), 0, 0));
        throw;
    }
    if (doc)
        keepDeclaredEncoding(doc.get(), input.detected.declared);
    return doc;
}

} // namespace

DocPtr parseFile(const std::string &path, std::chrono::milliseconds waitForSaves,
                 ReadProgress *progress)
{
    return readFile(path, waitForSaves, progress, nullptr);
}

StreamedFile streamFile(const std::string &path, std::chrono::milliseconds waitForSaves,
                        ReadProgress *progress, ElementEvents &events)
{
    EventStream stream(events);
    StreamedFile result;
    const DocPtr doc = readFile(path, waitForSaves, progress, &stream);
    if (!doc)
        return result;
    result.complete = true;
    result.encoding = declaredEncoding(doc.get());
    return result;
}

namespace {

// Internal entities are expanded when the document is parsed: a reference
// left in the tree is to an external entity, never read.
void collectText(const xmlNode *node, std::string &out)
{
    for (const xmlNode *n = node; n; n = n->next) {
        switch (n->type) {
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE:
            if (n->content)
                out.append(reinterpret_cast<const char *>(n->content));
            break;
        case XML_ELEMENT_NODE:
            collectText(n->children, out);
            break;
        case XML_ENTITY_REF_NODE:
            throw Error(parseErrorMessage(externalEntity(std::string(localName(n))), n->line, 0));
        default:
            break;
        }
    }
}

} // namespace

std::string textContent(const xmlNode *node)
{
    std::string out;
    if (!node)
        return out;
    if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
        if (node->content)
            out = reinterpret_cast<const char *>(node->content);
        return out;
    }
    collectText(node->children, out);
    return out;
}

std::optional<std::string> attribute(const xmlNode *element, std::string_view name)
{
    if (!element || element->type != XML_ELEMENT_NODE)
        return std::nullopt;
    for (const xmlAttr *a = element->properties; a; a = a->next) {
        if (localName(reinterpret_cast<const xmlNode *>(a)) == name) {
            std::string out;
            collectText(a->children, out);
            return out;
        }
    }
    return std::nullopt;
}

std::optional<std::string> declaredEncoding(const xmlDoc *doc)
{
    // libxml2 keeps the declared name as written; without a declaration
    // (version unset by one) there is none.
    if (!doc || !doc->encoding)
        return std::nullopt;
    return std::string(reinterpret_cast<const char *>(doc->encoding));
}

} // namespace orcavix::xml
