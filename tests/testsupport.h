#pragma once
#include "bench/proposal_markup.h"
#include "proposal/exchange/proposal_exchange.h"

#include <QTemporaryDir>

#include <csignal>
#include <functional>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/resource.h>
#endif

namespace testsupport {

// The message of the Error `f` throws; empty when it throws none.
std::string errorOf(const std::function<void()> &f);

// Path of a file below tests/fixtures.
std::string fixture(const std::string &relative);
// Reads a whole file as bytes; empty when missing.
std::string readFile(const std::string &path);
void writeFile(const std::string &path, const std::string &bytes);

// One item of a generated proposal file; texts are UTF-8 as they stand in the file.
using ItemSpec = proposalmarkup::ItemSpec;

// An item numbered `number` (IdItem "10" + number) with these texts.
ItemSpec item(const std::string &number, const std::string &qtde = "2",
              const std::string &valor = "", const std::string &valorTotal = "");

// A <Proposta> element with the seven attributes, a full Fornecedor and the items.
std::string propostaXml(const std::vector<ItemSpec> &items, const std::string &nome = "",
                        const std::string &entidade = "Prefeitura");
// A whole proposal file; `declaration` is put in front as it is.
std::string
proposalFile(const std::string &propostas,
             const std::string &declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");

// While it lives, file permissions apply to this process as to an ordinary
// user, also when the tests run as root: the capabilities that let root
// write anywhere and give files to other users are out of effect. Nothing
// changes for other users.
class AsOrdinaryUser
{
public:
    AsOrdinaryUser();
    ~AsOrdinaryUser();
    AsOrdinaryUser(const AsOrdinaryUser &) = delete;
    AsOrdinaryUser &operator=(const AsOrdinaryUser &) = delete;

private:
    bool m_dropped = false;
};

// A folder holding the mapping documents and one proposal file, with an
// exchange configured for it.
class Workspace
{
public:
    Workspace();
    std::string dir() const;
    std::string path(const std::string &name) const;
    // Writes the proposal file (proposta.xml) and points the exchange at it.
    std::string writeProposal(const std::string &bytes, const std::string &name = "proposta.xml");
    orcavix::XMLTransformProvider provider;

private:
    QTemporaryDir m_dir;
};

#ifndef _WIN32
// While it lives, no file of this process grows beyond `bytes`: a write
// beyond fails (EFBIG), as on a disk that fills up in the middle of it.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_before);
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_before;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_before);
        std::signal(SIGXFSZ, m_handler);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit m_before{};
    void (*m_handler)(int) = nullptr;
};
#endif

} // namespace testsupport
