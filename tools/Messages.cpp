// Classes are tested from the most to the least specific; the engine's own
// exceptions by their code, which each class fixes. A wrapped stream failure
// is described by the failure it wraps.
#include "tools/Messages.h"

#include "archive/Errors.h"
#include "platform/HostPaths.h"

#include <cctype>
#include <filesystem>
#include <new>
#include <optional>
#include <vector>

namespace {

std::string Described(const std::exception& E);

bool& PasswordGiven() {
    static bool Given = false;
    return Given;
}

// "PATH: text" for a failure on a file, the path shown as the host names it.
std::string OnFile(const std::string& InternalName, const std::string& Text) {
    if (InternalName.empty()) return Text;
    return HostPath(InternalName).value_or(InternalName) + ": " + Text;
}

// The cause held by the Deflate engine's text, without the routine's tag:
// "... (Internal cause: CAUSE [Routine])" gives "CAUSE".
std::string DeflateCause(const std::string& Text) {
    static const std::string Marker = "(Internal cause: ";
    std::string Cause = Text;
    if (const size_t At = Cause.find(Marker); At != std::string::npos) {
        Cause = Cause.substr(At + Marker.size());
        if (!Cause.empty() && Cause.back() == ')') Cause.pop_back();
    }
    if (const size_t Tag = Cause.rfind(" ["); Tag != std::string::npos && Cause.back() == ']')
        Cause.erase(Tag);
    return Cause;
}

// The engine's codes whose table text is written for programmers.
std::optional<std::string> CodeText(int32_t Code) {
    switch (Code) {
    case 2:
        return "unsupported compression method";
    case 4:
        return PasswordGiven() ? "wrong password" : "password required (give it with -p PASSWORD)";
    case 9:
        return "aborted";
    case 23:
    case 401:
        return "CRC error: the data is damaged";
    case 25:
        return "not found";
    case 28:
        return "invalid zip data (a damaged archive, or not a zip)";
    case 35:
        return "not an archive (or a kind this program does not read)";
    default:
        return std::nullopt;
    }
}

// The files a failure left behind: named by the exception itself, or by the
// one a stream failure wraps.
std::vector<std::string> LeftBehind(const std::exception& E) {
    if (const auto* Platform = dynamic_cast<const Exception*>(&E);
        Platform && !Platform->LeftBehind().empty())
        return Platform->LeftBehind();
    if (const auto* Bad = dynamic_cast<const EAbBadStream*>(&E); Bad && Bad->WrappedException) {
        try {
            std::rethrow_exception(Bad->WrappedException);
        } catch (const std::exception& Inner) {
            return LeftBehind(Inner);
        } catch (...) {
        }
    }
    return {};
}

// The engine's text without the lines naming files left behind, for the
// failures shown as it words them.
std::string Head(const std::exception& E) {
    const auto* Platform = dynamic_cast<const Exception*>(&E);
    return Platform ? Platform->MessageHead() : E.what();
}

std::string ArchiveText(const EAbException& E) {
    if (const auto* Bad = dynamic_cast<const EAbBadStream*>(&E); Bad && Bad->WrappedException) {
        try {
            std::rethrow_exception(Bad->WrappedException);
        } catch (const std::exception& Inner) {
            return Described(Inner);
        } catch (...) {
        }
    }
    return CodeText(E.ErrorCode).value_or(Head(E));
}

std::string StreamText(const EStreamError& E) {
    if (E.ErrorCode != 0) return OnFile(E.FileName, SystemErrorText(E.ErrorCode));
    if (dynamic_cast<const EReadError*>(&E)) return OnFile(E.FileName, "read error");
    if (dynamic_cast<const EWriteError*>(&E)) return OnFile(E.FileName, "write error");
    if (dynamic_cast<const EFOpenError*>(&E)) return OnFile(E.FileName, "cannot open the file");
    if (dynamic_cast<const EFCreateError*>(&E)) return OnFile(E.FileName, "cannot create the file");
    return OnFile(E.FileName, "stream error");
}

} // namespace

void SetPasswordGiven(bool Given) {
    PasswordGiven() = Given;
}

std::string SystemErrorText(int32_t Code) {
    switch (Code) {
    case 2:
        return "not found";
    case 3:
        return "path not found";
    case 4:
        return "too many open files";
    case 5:
        return "access denied";
    case 8:
        return "not enough memory";
    case 17:
        return "cannot move the file to another disk";
    case 29:
        return "write error (device)";
    case 30:
        return "read error (device)";
    case 32:
        return "in use by another process";
    case 50:
        return "operation not supported";
    case 80:
        return "already exists";
    case 87:
        return "invalid parameter";
    case 100:
        return "read past the end of the file";
    case 112:
        return "disk full";
    case 145:
        return "folder not empty";
    case 206:
        return "name too long";
    case 223:
        return "file too large";
    case 1117:
        return "input/output error";
    case 1921:
        return "too many symbolic links in the path";
    default:
        return "system error " + std::to_string(Code);
    }
}

std::string ErrorText(const std::exception& E) {
    // The files a failed save or extraction could not remove, one line each,
    // so that the user can remove them.
    std::string Lines;
    for (const std::string& Name : LeftBehind(E))
        Lines += "\ntemporary file left behind: " + HostPath(Name).value_or(Name);
    return Described(E) + Lines;
}

namespace {

std::string Described(const std::exception& E) {
    if (dynamic_cast<const EAbUnsafeName*>(&E))
        return "unsafe name refused (it would land outside the target folder)";
    if (const auto* Archive = dynamic_cast<const EAbException*>(&E)) return ArchiveText(*Archive);
    if (dynamic_cast<const EAbInflatePasswordError*>(&E)) return *CodeText(4);
    if (dynamic_cast<const EAbInflateError*>(&E) || dynamic_cast<const EAbInternalInflateError*>(&E))
        return "damaged compressed data (" + DeflateCause(E.what()) + ")";
    if (dynamic_cast<const EAbDeflateError*>(&E) || dynamic_cast<const EAbInternalDeflateError*>(&E))
        return "compression failed (" + DeflateCause(E.what()) + ")";
    if (const auto* InOut = dynamic_cast<const EInOutError*>(&E))
        return OnFile(InOut->FileName, SystemErrorText(InOut->ErrorCode));
    if (const auto* Stream = dynamic_cast<const EStreamError*>(&E)) return StreamText(*Stream);
    if (dynamic_cast<const EAssertionFailed*>(&E) || dynamic_cast<const EListError*>(&E) ||
        dynamic_cast<const EInvalidCast*>(&E) || dynamic_cast<const EConvertError*>(&E))
        return "damaged data (an internal check failed)";
    if (const auto* Files = dynamic_cast<const std::filesystem::filesystem_error*>(&E)) {
        std::string Text = Files->code().message();
        if (!Text.empty()) Text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(Text[0])));
        return Files->path1().empty() ? Text : Files->path1().string() + ": " + Text;
    }
    if (dynamic_cast<const std::bad_alloc*>(&E)) return "not enough memory";
    return Head(E);
}

} // namespace

std::string ArchiveCodeText(int32_t Code) {
    if (auto Text = CodeText(Code)) return *Text;
    std::string Text = MessageText(Code);
    return Text.empty() ? "error " + std::to_string(Code) : Text;
}

std::string ExceptionText(std::exception_ptr Failure, const std::string& Fallback) {
    if (Failure) {
        try {
            std::rethrow_exception(Failure);
        } catch (const std::exception& E) {
            if (*E.what() != '\0') return ErrorText(E);
        } catch (...) {
        }
    }
    return Fallback;
}
