/*
 * Turns failures and outside input into Portuguese text that the user reads: system error codes
 * become plain reasons, long quoted input is cut to a readable length, left-out rows are counted,
 * and messages are closed with a period for the error box. The functions share no state and can be
 * called in any order.
 */
#include "proposal/base/error.h"

#include <cerrno>

namespace orcavix {

std::string systemReason(int err)
{
    // Some codes share one reason, such as EACCES with EPERM, EMFILE with ENFILE, and EBUSY with
    // ETXTBSY. Any code not listed falls to the default, which still names the number: 9999 gives
    // "erro 9999 do sistema".
    switch (err) {
    case ENOENT:
        return "o arquivo ou a pasta não existe";
    case EACCES:
    case EPERM:
        return "o usuário não tem permissão";
    case EROFS:
        return "o disco só permite leitura";
    case ENOSPC:
        return "o disco está cheio";
#ifdef EDQUOT // not in the Windows C library
    case EDQUOT:
        return "a cota de disco do usuário acabou";
#endif
    case EFBIG:
        return "o arquivo ficaria grande demais";
    case EIO:
        return "erro de leitura ou gravação no disco";
    case EISDIR:
        return "é uma pasta, não um arquivo";
    case ENOTDIR:
        return "uma parte do caminho não é uma pasta";
    case ENAMETOOLONG:
        return "o nome do arquivo é longo demais";
    case ELOOP:
        return "há ligações simbólicas demais no caminho";
    case EMFILE:
    case ENFILE:
        return "há arquivos abertos demais";
    case ENOMEM:
        return "não há memória suficiente";
    case EBUSY:
    case ETXTBSY:
        return "o arquivo está em uso";
    case EEXIST:
        return "o arquivo já existe";
    case EXDEV:
        return "o arquivo está em outro disco";
    case EINVAL:
        return "o sistema recusou a operação";
    case ENXIO:
        return "nenhum programa está lendo do outro lado";
    case EPIPE:
        return "o programa que lia do outro lado parou";
    case ENODEV:
        return "o dispositivo não está disponível";
    default:
        return "erro " + std::to_string(err) + " do sistema";
    }
}

std::string clipped(std::string_view utf8, size_t maxChars)
{
    size_t chars = 0;
    for (size_t at = 0; at < utf8.size(); ++at) {
        // A character starts at every byte that does not continue one.
        if ((static_cast<unsigned char>(utf8[at]) & 0xC0) == 0x80)
            continue;
        // The check comes before a new start byte is counted, so the cut lands just before the
        // (maxChars+1)-th character. With maxChars 3, "abcd" gives "abc…" and "abc" comes back
        // whole. With maxChars 0, any nonempty text becomes just "…".
        if (chars == maxChars)
            return std::string(utf8.substr(0, at)) + "\u2026";
        ++chars;
    }
    return std::string(utf8);
}

std::string moreRows(size_t left)
{
    // Only 1 takes the singular, so moreRows(0) gives "e mais 0 linhas".
    return "e mais " + std::to_string(left) + (left == 1 ? " linha" : " linhas");
}

std::string errorBoxText(std::string_view message)
{
    std::string text(message);
    // Byte order equals character order here: every byte of a multi-byte
    // UTF-8 character sorts after ".".
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.')
        text += '.';
    return text;
}

} // namespace orcavix
