// Mapping of host errno values onto the Windows error numbering that the
// engine's callers expect, and the French texts for those codes.
#include "platform/Exceptions.h"

#include <cerrno>

int32_t WindowsErrorCode(int PosixErrno) {
    switch (PosixErrno) {
    case ENOENT:
        return 2;
    case ENOTDIR:
    case ENAMETOOLONG:
        return 3;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
        return 5;
    case EBADF:
        return 6;
    case ENOMEM:
        return 8;
    case EBUSY:
    case ETXTBSY:
        return 32;
    case EEXIST:
        return 80;
    case EINVAL:
        return 87;
    case ENOSPC:
    case EFBIG:
        return 112;
    case ENOTEMPTY:
        return 145;
    default:
        return 31;
    }
}

std::string SystemErrorMessage(int32_t ErrorCode) {
    switch (ErrorCode) {
    case 2:
        return "Fichier introuvable";
    case 3:
        return "Chemin d'accès introuvable";
    case 5:
        return "Accès au fichier refusé";
    case 6:
        return "Descripteur de fichier non valide";
    case 8:
        return "Mémoire insuffisante";
    case 32:
        return "Le fichier est utilisé par un autre processus";
    case 50:
        return "Cette opération n'est pas prise en charge";
    case 80:
        return "Le fichier existe";
    case 87:
        return "Paramètre incorrect";
    case 100:
        return "Lecture au-delà de la fin du fichier";
    case 103:
        return "Fichier non ouvert";
    case 112:
        return "Espace insuffisant sur le disque";
    case 145:
        return "Le répertoire n'est pas vide";
    default:
        return "Erreur d'entrée/sortie " + std::to_string(ErrorCode);
    }
}

int32_t LastOSError() {
    return WindowsErrorCode(errno);
}

void RaiseLastOSError() {
    RaiseOSError(LastOSError());
}

void RaiseOSError(int32_t ErrorCode) {
    throw EInOutError(SystemErrorMessage(ErrorCode), ErrorCode);
}
