// The platform's exception tree: a base exception carrying a message, and the
// I/O, stream, list, cast and assertion failures that the engine raises or
// classifies. Messages are French, as the host platform's own are.
//
// An exception about a file carries that file's internal name as a field, and
// keeps where its message names it (and a second path, for a move), taken
// when it is made: a program can then show the message with the host's form
// of those paths without ever looking for paths in the text.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <vector>

class Exception : public std::exception {
public:
    explicit Exception(std::string Message) : FMessage(std::move(Message)) {}
    // A failure concerning FileName (internal form), which Message names,
    // with OtherName, when given, the other path a message about a move names.
    Exception(std::string Message, std::string FileName, const std::string& OtherName = {});
    const std::string& Message() const { return FMessage; }
    // A message that adds to the end of the old one keeps the paths it names.
    void SetMessage(std::string Message);
    // Adds Text, then Path (internal form), to the end of the message, naming
    // Path as a file that the failure left behind for the user to remove.
    void AppendLeftBehind(const std::string& Text, const std::string& Path);
    const std::vector<std::string>& LeftBehind() const { return FLeftBehind; }
    // The message without the lines that name files left behind.
    std::string MessageHead() const {
        return FLeftBehind.empty() ? FMessage : FMessage.substr(0, FHeadLength);
    }
    const char* what() const noexcept override { return FMessage.c_str(); }
    // The message with each path it names written as Show gives it.
    std::string MessageShowing(const std::function<std::string(const std::string&)>& Show) const;

    // The internal name of the file or folder concerned; empty when none is.
    std::string FileName;

private:
    // A path the message names: its place in the message and its length.
    struct TNamed {
        size_t At;
        size_t Length;
    };
    void Name(const std::string& Path, size_t From);

    std::string FMessage;
    std::vector<TNamed> FNamed;
    std::vector<std::string> FLeftBehind;
    size_t FHeadLength = 0;
};

// An operating-system failure; ErrorCode uses Windows numbering
// (2 file not found, 3 path not found, 5 access denied, 112 disk full, ...).
// FileName is the internal name of the file or folder concerned, when known.
class EInOutError : public Exception {
public:
    EInOutError(std::string Message, int32_t ErrorCode)
        : Exception(std::move(Message)), ErrorCode(ErrorCode) {}
    EInOutError(std::string Message, int32_t ErrorCode, std::string FileName)
        : Exception(std::move(Message), std::move(FileName)), ErrorCode(ErrorCode) {}
    int32_t ErrorCode;
};

// A stream failure. When a system call caused it (a file that cannot be
// created or opened), ErrorCode holds its Windows-numbered code and FileName
// the file; otherwise they are 0 and empty.
class EStreamError : public Exception {
public:
    using Exception::Exception;
    EStreamError(std::string Message, int32_t ErrorCode, std::string FileName)
        : Exception(std::move(Message), std::move(FileName)), ErrorCode(ErrorCode) {}
    int32_t ErrorCode = 0;
};
class EFCreateError : public EStreamError {
public:
    using EStreamError::EStreamError;
};
class EFOpenError : public EStreamError {
public:
    using EStreamError::EStreamError;
};
class EFilerError : public EStreamError {
public:
    using EStreamError::EStreamError;
};
class EReadError : public EFilerError {
public:
    using EFilerError::EFilerError;
};
class EWriteError : public EFilerError {
public:
    using EFilerError::EFilerError;
};
class EInvalidCast : public Exception {
public:
    using Exception::Exception;
};
class EListError : public Exception {
public:
    using Exception::Exception;
};
// A text that cannot be converted, or a format that does not fit its arguments.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};
// A failed internal check; the message is the fixed text naming the routine.
class EAssertionFailed : public Exception {
public:
    using Exception::Exception;
};

// Windows-numbered error code for a POSIX errno value. EIO, with no
// direction known, is 1117 (device I/O error).
int32_t WindowsErrorCode(int PosixErrno);
// The same for a failed read (EIO is 30, read fault) and for a failed write,
// flush or close after writing (EIO is 29, write fault).
int32_t ReadFaultCode(int PosixErrno);
int32_t WriteFaultCode(int PosixErrno);
// Whether a failed lookup means that the entry is not there (ENOENT, or a
// component of the path that is no folder): the only errors an existence
// check may answer "absent" for.
bool IsAbsentError(int PosixErrno);

// The French message the platform gives for a Windows-numbered error code.
std::string SystemErrorMessage(int32_t ErrorCode);

// The Windows-numbered code of the last failed system call (errno).
int32_t LastOSError();

// Raises EInOutError for the current errno.
[[noreturn]] void RaiseLastOSError();
// Raises EInOutError for a Windows-numbered code.
[[noreturn]] void RaiseOSError(int32_t ErrorCode);
// The same for a failure concerning FileName (an internal name): the message
// names it ("Espace insuffisant sur le disque : Z:\a\b.sav").
[[noreturn]] void RaiseLastOSError(const std::string& FileName);
[[noreturn]] void RaiseOSError(int32_t ErrorCode, const std::string& FileName);
