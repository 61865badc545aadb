/*
 * Turns a Windows error code into a short Portuguese reason for messages shown to the user.
 * Related codes share one phrase, and any other code falls back to its bare number.
 */
#include "proposal/files/windows_errors.h"

#include <windows.h>

namespace orcavix {

std::string windowsReason(unsigned long code)
{
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return "o arquivo ou a pasta não existe";
    case ERROR_ACCESS_DENIED:
        return "o usuário não tem permissão";
    case ERROR_WRITE_PROTECT:
        return "o disco só permite leitura";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return "o disco está cheio";
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
        return "o arquivo está aberto em outro programa";
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_INVALID_NAME:
        return "o nome do arquivo é inválido ou longo demais";
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return "não há memória suficiente";
    // A code not listed keeps its number, so code 5000 reads "erro 5000 do Windows".
    default:
        return "erro " + std::to_string(code) + " do Windows";
    }
}

} // namespace orcavix
