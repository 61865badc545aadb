/*
 * Helpers for tests that build proposal files, read and write files, and run code with root's
 * permission-override capabilities out of effect. The markup helpers chain together: item builds
 * an ItemSpec, propostaXml wraps items in one Proposta element, and proposalFile puts a
 * declaration in front of the propostas. Workspace puts mapping documents into its temporary
 * folder when it is constructed. writeProposal is the step that configures the provider with that
 * folder and the written file.
 */
#include "tests/testsupport.h"

#include "proposal/base/error.h"
#include "proposal/base/utf8_path.h"

#include <fstream>
#include <sstream>

#ifdef __linux__
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace testsupport {

// Only orcavix::Error is caught; any other exception passes on to the test.
std::string errorOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const orcavix::Error &e) {
        return e.what();
    }
    return {};
}

std::string fixture(const std::string &relative)
{
    return std::string(ORCAVIX_FIXTURES) + "/" + relative;
}

std::string readFile(const std::string &path)
{
    // Binary mode keeps the bytes as they are. When the file cannot be opened, the stream buffer
    // yields nothing, so the result is empty.
    std::ifstream in(orcavix::utf8Path(path), std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void writeFile(const std::string &path, const std::string &bytes)
{
    // Truncating makes the file hold exactly these bytes. A failure to open or write is not
    // reported.
    std::ofstream out(orcavix::utf8Path(path), std::ios::binary | std::ios::trunc);
    out << bytes;
}

ItemSpec item(const std::string &number, const std::string &qtde, const std::string &valor,
              const std::string &valorTotal)
{
    ItemSpec i;
    // item("3") gives idItem "103" and item "3".
    i.idItem = "10" + number;
    i.item = number;
    i.qtde = qtde;
    i.valor = valor;
    i.valorTotal = valorTotal;
    return i;
}

std::string propostaXml(const std::vector<ItemSpec> &items, const std::string &nome,
                        const std::string &entidade)
{
    std::string x;
    proposalmarkup::openProposta(x, {.entidade = entidade});
    proposalmarkup::appendSupplier(x, {{"Nome", nome}});
    for (const ItemSpec &i : items)
        proposalmarkup::appendItem(x, i);
    proposalmarkup::closeProposta(x);
    return x;
}

std::string proposalFile(const std::string &propostas, const std::string &declaration)
{
    std::string x;
    // propostas is inserted unchanged, so several Proposta elements can be concatenated
    // beforehand.
    proposalmarkup::openFile(x, declaration);
    x += propostas;
    proposalmarkup::closeFile(x);
    return x;
}

#ifdef __linux__
namespace {

// The capabilities that override file permissions and give files away.
constexpr unsigned PermissionOverrides =
    (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER) | (1u << CAP_CHOWN);

// Reads the current capability sets and changes only the override bits of the first data word,
// then writes them back. It returns false when either call fails. When re-enabling, only bits that
// are also permitted are set.
bool setEffectiveCapabilities(bool withOverrides)
{
    // Version 3 uses two data words; pid 0 names the calling thread.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (syscall(SYS_capget, &header, data) != 0)
        return false;
    if (withOverrides)
        data[0].effective |= PermissionOverrides & data[0].permitted;
    else
        data[0].effective &= ~PermissionOverrides;
    return syscall(SYS_capset, &header, data) == 0;
}

} // namespace

AsOrdinaryUser::AsOrdinaryUser()
{
    // m_dropped records success, so the destructor restores only what was actually dropped.
    if (::geteuid() == 0)
        m_dropped = setEffectiveCapabilities(false);
}

AsOrdinaryUser::~AsOrdinaryUser()
{
    if (m_dropped)
        setEffectiveCapabilities(true);
}
#else
// Elsewhere no user overrides file permissions the way root does.
AsOrdinaryUser::AsOrdinaryUser() = default;
AsOrdinaryUser::~AsOrdinaryUser() = default;
#endif

Workspace::Workspace()
{
    // Runs first, so the mapping documents are in the folder before any proposal is written.
    orcavix::XMLTransformProvider::ensureMappingDocuments(dir());
}

std::string Workspace::dir() const
{
    return m_dir.path().toStdString();
}

std::string Workspace::path(const std::string &name) const
{
    return dir() + "/" + name;
}

std::string Workspace::writeProposal(const std::string &bytes, const std::string &name)
{
    const std::string p = path(name);
    writeFile(p, bytes);
    // Each call configures the provider again with the newly written file.
    provider.configure(dir(), p);
    return p;
}

} // namespace testsupport
