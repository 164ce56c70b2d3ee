// The kinds by class and code. Operating-system codes are in Windows numbering
// (platform/Exceptions.h). The detail is the engine's text with the paths its
// exceptions name (their path fields) shown as host paths; the text itself is
// never searched.
#include "app/run/RunFailure.h"

#include "archive/Errors.h"
#include "platform/HostPaths.h"
#include "platform/Streams.h"

#include <algorithm>

namespace {

// Works on the system's code numbers only; the engine's codes go to EngineKind, where the same
// number means something else (2 is Missing here, Unsupported there). A code not listed gives
// Other, for which IsSystemKind answers false.
TFailureKind SystemKind(int32_t Code) {
    switch (Code) {
    case 112:
        return TFailureKind::DiskFull;
    case 21:
    case 23:
    case 29:
    case 30:
    case 31:
    case 1117:
        return TFailureKind::DiskError;
    case 5:
    case 19:
        return TFailureKind::NoRight;
    case 32:
    case 33:
        return TFailureKind::InUse;
    case 2:
    case 3:
        return TFailureKind::Missing;
    case 206:
        return TFailureKind::NameTooLong;
    case 4:
    case 8:
        return TFailureKind::NoResources;
    default:
        return TFailureKind::Other;
    }
}

// Named codes are settled first, then the range 200 to 209, and whatever is left counts as
// Damaged: 205 gives Other, 210 gives Damaged. A new engine code that does not concern the
// archive's content therefore needs its own case.
TFailureKind EngineKind(const EAbException& E) {
    switch (E.ErrorCode) {
    case 23:
    case 401:
        return TFailureKind::Checksum;
    case 28:
    case 35:
    case 400:
        return TFailureKind::NotAnArchive;
    case 1:
    case 2:
    case 4:
        return TFailureKind::Unsupported;
    case 9:
        return TFailureKind::Other;
    default:
        break;
    }
    // The swap-file failures are the scratch disk's, not the archive's.
    if (E.ErrorCode >= 200 && E.ErrorCode < 210) return TFailureKind::Other;
    return TFailureKind::Damaged;
}

} // namespace

// The list holds the kinds SystemKind can return, apart from Other. A kind added there must be
// added here too, since the default silently answers false.
bool IsSystemKind(TFailureKind Kind) {
    switch (Kind) {
    case TFailureKind::DiskFull:
    case TFailureKind::DiskError:
    case TFailureKind::NoRight:
    case TFailureKind::InUse:
    case TFailureKind::Missing:
    case TFailureKind::NameTooLong:
    case TFailureKind::NoResources:
        return true;
    default:
        return false;
    }
}

// Keeps the code in the detail even when it is 0, unlike DescribeFailure, and leaves FileName
// empty because a bare code names no file.
TFailure SystemFailure(int32_t Code) {
    return {SystemKind(Code), "", SystemErrorMessage(Code) + " (code " + std::to_string(Code) + ")"};
}

TFailure DescribeFailure(const std::exception& E) {
    if (const auto* Wrapper = dynamic_cast<const EAbBadStream*>(&E); Wrapper && Wrapper->WrappedException) {
        try {
            // Rethrowing is the way to reach the exception held in the pointer. The recursion
            // unwraps nested wrappers down to the innermost one; something that is no
            // std::exception is swallowed, and the wrapper itself is then classified below.
            std::rethrow_exception(Wrapper->WrappedException);
        } catch (const std::exception& Inner) {
            TFailure Failure = DescribeFailure(Inner);
            // Kind and file stay those of the inner failure, while the text is taken anew from the
            // wrapper so that it carries both messages.
            Failure.Detail = EngineText(E);
            return Failure;
        } catch (...) {
        }
    }
    TFailure Failure;
    Failure.Detail = EngineText(E);
    int32_t Code = 0;
    if (const auto* InOut = dynamic_cast<const EInOutError*>(&E)) {
        Code = InOut->ErrorCode;
        Failure.FileName = InOut->FileName;
        Failure.Kind = SystemKind(Code);
    } else if (const auto* Stream = dynamic_cast<const EStreamError*>(&E)) {
        Code = Stream->ErrorCode;
        Failure.FileName = Stream->FileName;
        // A read that comes back short without a system error: the data ends
        // before its records say it does.
        Failure.Kind = Code != 0                             ? SystemKind(Code)
                       : dynamic_cast<const EReadError*>(&E) ? TFailureKind::Truncated
                                                             : TFailureKind::Other;
    } else if (const auto* Engine = dynamic_cast<const EAbException*>(&E)) {
        Code = Engine->ErrorCode;
        Failure.Kind = EngineKind(*Engine);
    } else if (dynamic_cast<const EAbInflateError*>(&E) || dynamic_cast<const EAbInternalInflateError*>(&E)) {
        // These classes supply no code here, so Code stays 0 and the detail gets no suffix.
        Failure.Kind = TFailureKind::Damaged;
    }
    if (Code != 0) Failure.Detail += " (code " + std::to_string(Code) + ")";
    return Failure;
}

// False also covers a file that cannot be opened or holds fewer than four bytes, so it does not
// prove the content is something else.
bool StartsAsZip(const std::string& FileName) {
    try {
        TFileStream File(FileName, fmOpenRead | fmShareDenyNone);
        char Signature[4] = {};
        return File.Read(Signature, 4) == 4 && std::string(Signature, 4) == std::string("PK\x03\x04", 4);
    } catch (const std::exception&) {
        return false;
    }
}

std::string ShownPath(const std::string& InternalPath) {
    const auto Host = HostPath(InternalPath);
    if (!Host || Host->empty()) return InternalPath;
    std::string Shown = *Host;
    // The size test keeps the root: "/tmp/run/" becomes "/tmp/run", but "/" stays "/".
    if (Shown.size() > 1 && Shown.back() == '/') Shown.pop_back();
    return Shown;
}

std::string EngineText(const std::exception& E) {
    std::string Text;
    if (const auto* Wrapper = dynamic_cast<const EAbBadStream*>(&E); Wrapper && Wrapper->WrappedException) {
        // The wrapper's text is its own table text, then the wrapped exception's.
        try {
            std::rethrow_exception(Wrapper->WrappedException);
        } catch (const std::exception& Inner) {
            Text = MessageText(Wrapper->ErrorCode) + "\n" + EngineText(Inner);
        } catch (...) {
        }
    }
    // Still empty when E wraps nothing, or wraps something that is no std::exception; E's own text
    // then serves.
    if (Text.empty()) {
        const auto* Named = dynamic_cast<const Exception*>(&E);
        Text = Named ? Named->MessageShowing(ShownPath) : E.what();
    }
    // One line: the detail is printed as the last line of batch mode's message.
    std::replace(Text.begin(), Text.end(), '\r', ' ');
    std::replace(Text.begin(), Text.end(), '\n', ' ');
    // Needs the line breaks already turned into spaces: "Disk full.\r\n" has become "Disk full."
    // with two spaces, this leaves one, and the loop below trims it to "Disk full", ready for a
    // code suffix.
    Text.erase(std::unique(Text.begin(), Text.end(), [](char A, char B) { return A == ' ' && B == ' '; }),
               Text.end());
    while (!Text.empty() && (Text.back() == '.' || Text.back() == ' ')) Text.pop_back();
    return Text;
}
