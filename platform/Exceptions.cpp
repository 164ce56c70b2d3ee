// The paths a message names, the French texts for Windows-numbered error
// codes and the raising helpers; each backend turns its own failures into
// those codes (see ErrorCodes.cpp).
#include "platform/Exceptions.h"

Exception::Exception(std::string Message, std::string FileName, const std::string& OtherName)
    : FileName(std::move(FileName)), FMessage(std::move(Message)) {
    Name(this->FileName, 0);
    if (!OtherName.empty()) Name(OtherName, FNamed.empty() ? 0 : FNamed.back().At + FNamed.back().Length);
}

void Exception::Name(const std::string& Path, size_t From) {
    if (Path.empty()) return;
    if (const size_t At = FMessage.find(Path, From); At != std::string::npos)
        FNamed.push_back({At, Path.size()});
}

void Exception::SetMessage(std::string Message) {
    if (Message.compare(0, FMessage.size(), FMessage) != 0) {
        FNamed.clear();
        FLeftBehind.clear();
    }
    FMessage = std::move(Message);
}

void Exception::AppendLeftBehind(const std::string& Text, const std::string& Path) {
    if (FLeftBehind.empty()) FHeadLength = FMessage.size();
    FLeftBehind.push_back(Path);
    FMessage += Text;
    if (!Path.empty()) FNamed.push_back({FMessage.size(), Path.size()});
    FMessage += Path;
}

std::string Exception::MessageShowing(const std::function<std::string(const std::string&)>& Show) const {
    std::string Text;
    size_t Done = 0;
    for (const TNamed& Named : FNamed) {
        Text += FMessage.substr(Done, Named.At - Done) + Show(FMessage.substr(Named.At, Named.Length));
        Done = Named.At + Named.Length;
    }
    return Text + FMessage.substr(Done);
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
    case 4:
        return "Trop de fichiers ouverts";
    case 8:
        return "Mémoire insuffisante";
    case 17:
        return "Impossible de déplacer le fichier vers un autre disque";
    case 29:
        return "Erreur d'écriture sur le disque";
    case 30:
        return "Erreur de lecture sur le disque";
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
    case 206:
        return "Le nom de fichier est trop long";
    case 223:
        return "Le fichier est trop volumineux";
    case 1117:
        return "Erreur de périphérique d'entrée/sortie";
    case 1921:
        return "Trop de liens symboliques dans le chemin d'accès";
    default:
        return "Erreur d'entrée/sortie " + std::to_string(ErrorCode);
    }
}

void RaiseLastOSError() {
    RaiseOSError(LastOSError());
}

void RaiseOSError(int32_t ErrorCode) {
    throw EInOutError(SystemErrorMessage(ErrorCode), ErrorCode);
}

void RaiseLastOSError(const std::string& FileName) {
    RaiseOSError(LastOSError(), FileName);
}

void RaiseOSError(int32_t ErrorCode, const std::string& FileName) {
    if (FileName.empty()) RaiseOSError(ErrorCode);
    throw EInOutError(SystemErrorMessage(ErrorCode) + " : " + FileName, ErrorCode, FileName);
}
