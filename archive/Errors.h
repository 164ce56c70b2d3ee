// The engine's failures: the message table looked up by code, the exception
// tree rooted at EAbException (each class carries its table code), the Deflate
// engine's exceptions (callers tell them apart, so they live here beside the
// others), and the classification of any caught exception for the
// item-failure event.
// Families (zip, cabinet, gzip) exist so that handlers can catch them whole;
// their roots are never raised themselves, so their constructors are protected.
#pragma once

#include "platform/Exceptions.h"

#include <cstdint>
#include <exception>
#include <string>

// The table's text for Code; empty when the table holds no such code.
std::string MessageText(int32_t Code);

class EAbException : public Exception {
public:
    // A literal message; ErrorCode 0 unless a code is given.
    explicit EAbException(std::string Message, int32_t ErrorCode = 0);
    // A literal message naming FileName (and OtherName, for a move).
    EAbException(std::string Message, int32_t ErrorCode, std::string FileName,
                 const std::string& OtherName = {});
    int32_t ErrorCode;

protected:
    // The table's text for Code.
    explicit EAbException(int32_t Code);
};

class EAbBadStream : public EAbException {
public:
    EAbBadStream();
    // "Invalid Stream", CR LF, then E's message. Made inside the handler of E,
    // the wrapped exception is the one being handled.
    explicit EAbBadStream(const std::exception& E);
    std::exception_ptr WrappedException;
};

class EAbDuplicateName : public EAbException {
public:
    EAbDuplicateName();
};
class EAbFileNotFound : public EAbException {
public:
    EAbFileNotFound();
};
class EAbNoArchive : public EAbException {
public:
    EAbNoArchive();
};
class EAbUserAbort : public EAbException {
public:
    EAbUserAbort();
};
class EAbNoSuchDirectory : public EAbException {
public:
    EAbNoSuchDirectory();
};
class EAbUnhandledType : public EAbException {
public:
    EAbUnhandledType();
};
class EAbSpanningNotSupported : public EAbException {
public:
    EAbSpanningNotSupported();
};

class EAbZipException : public EAbException {
protected:
    explicit EAbZipException(int32_t Code) : EAbException(Code) {}
    EAbZipException(std::string Message, int32_t Code) : EAbException(std::move(Message), Code) {}
    EAbZipException(std::string Message, int32_t Code, std::string FileName)
        : EAbException(std::move(Message), Code, std::move(FileName)) {}
};
class EAbZipBadSpanStream : public EAbZipException {
public:
    EAbZipBadSpanStream();
};
class EAbZipBadCRC : public EAbZipException {
public:
    EAbZipBadCRC();
};
class EAbZipInvalid : public EAbZipException {
public:
    EAbZipInvalid();
};
class EAbZipInvalidFactor : public EAbZipException {
public:
    EAbZipInvalidFactor();
};
class EAbZipInvalidLFH : public EAbZipException {
public:
    EAbZipInvalidLFH();
};
class EAbZipInvalidMethod : public EAbZipException {
public:
    EAbZipInvalidMethod();
};
class EAbZipInvalidPassword : public EAbZipException {
public:
    EAbZipInvalidPassword();
};
class EAbZipNoExtraction : public EAbZipException {
public:
    EAbZipNoExtraction();
};
class EAbZipNoInsertion : public EAbZipException {
public:
    EAbZipNoInsertion();
};
class EAbZipSpanOverwrite : public EAbZipException {
public:
    EAbZipSpanOverwrite();
};
class EAbZipStreamFull : public EAbZipException {
public:
    EAbZipStreamFull();
};
class EAbZipVersion : public EAbZipException {
public:
    EAbZipVersion();
};
class EAbReadError : public EAbZipException {
public:
    EAbReadError();
};
class EAbVMSInvalidOrigin : public EAbZipException {
public:
    explicit EAbVMSInvalidOrigin(int32_t Value);
};
class EAbVMSErrorOpenSwap : public EAbZipException {
public:
    explicit EAbVMSErrorOpenSwap(const std::string& Value);
};
class EAbVMSSeekFail : public EAbZipException {
public:
    explicit EAbVMSSeekFail(const std::string& Value);
};
class EAbVMSReadFail : public EAbZipException {
public:
    EAbVMSReadFail(int32_t Count, const std::string& Value);
};
class EAbVMSWriteFail : public EAbZipException {
public:
    EAbVMSWriteFail(int32_t Count, const std::string& Value);
};
class EAbBBSReadTooManyBytes : public EAbZipException {
public:
    explicit EAbBBSReadTooManyBytes(int32_t Count);
};
class EAbBBSSeekOutsideBuffer : public EAbZipException {
public:
    EAbBBSSeekOutsideBuffer();
};
class EAbBBSInvalidOrigin : public EAbZipException {
public:
    EAbBBSInvalidOrigin();
};
class EAbBBSWriteTooManyBytes : public EAbZipException {
public:
    explicit EAbBBSWriteTooManyBytes(int32_t Count);
};

class EAbCabException : public EAbException {
protected:
    explicit EAbCabException(int32_t Code) : EAbException(Code) {}
    EAbCabException(std::string Message, int32_t Code) : EAbException(std::move(Message), Code) {}
};
class EAbNoCabinetDll : public EAbCabException {
public:
    EAbNoCabinetDll();
};
class EAbFCIFileOpenError : public EAbCabException {
public:
    EAbFCIFileOpenError();
};
class EAbFCIFileReadError : public EAbCabException {
public:
    EAbFCIFileReadError();
};
class EAbFCIFileWriteError : public EAbCabException {
public:
    EAbFCIFileWriteError();
};
class EAbFCIFileCloseError : public EAbCabException {
public:
    EAbFCIFileCloseError();
};
class EAbFCIFileSeekError : public EAbCabException {
public:
    EAbFCIFileSeekError();
};
class EAbFCIFileDeleteError : public EAbCabException {
public:
    EAbFCIFileDeleteError();
};
class EAbFCIAddFileError : public EAbCabException {
public:
    EAbFCIAddFileError();
};
class EAbFCICreateError : public EAbCabException {
public:
    EAbFCICreateError();
};
class EAbFDICopyError : public EAbCabException {
public:
    EAbFDICopyError();
};
class EAbFDICreateError : public EAbCabException {
public:
    EAbFDICreateError();
};
class EAbInvalidCabFile : public EAbCabException {
public:
    EAbInvalidCabFile();
};

class EAbGzipException : public EAbException {
protected:
    explicit EAbGzipException(int32_t Code) : EAbException(Code) {}
    EAbGzipException(std::string Message, int32_t Code) : EAbException(std::move(Message), Code) {}
};
class EAbGzipBadCRC : public EAbGzipException {
public:
    EAbGzipBadCRC();
};
class EAbGzipBadFileSize : public EAbGzipException {
public:
    EAbGzipBadFileSize();
};
class EAbGzipInvalid : public EAbGzipException {
public:
    EAbGzipInvalid();
};

// An extracted item refused because its stored name would take it out of the
// target folder (a drive, a leading separator or a ".." component).
class EAbUnsafeName : public EAbException {
public:
    EAbUnsafeName() : EAbException("Unsafe stored name: the item would land outside the target folder") {}
};

// The Deflate engine's exceptions. They derive directly from the platform's
// base exception and carry no error code: the internal kinds hold the bare
// cause, and the entry points wrap it into EAbInflateError / EAbDeflateError.
class EAbInflateError : public Exception {
public:
    explicit EAbInflateError(const std::string& Cause)
        : Exception("Inflate error, possibly a corrupted compressed stream. (Internal cause: " + Cause +
                    ")") {}
};

class EAbInternalInflateError : public Exception {
public:
    using Exception::Exception;
};

class EAbDeflateError : public Exception {
public:
    explicit EAbDeflateError(const std::string& Cause)
        : Exception("Deflate error. (Internal cause: " + Cause + ")") {}
};

class EAbInternalDeflateError : public Exception {
public:
    using Exception::Exception;
};

class EAbInflatePasswordError : public Exception {
public:
    EAbInflatePasswordError() : Exception("Inflate: stream is encrypted but passphrase is wrong") {}
};

// The user aborted through a progress step; the archive engine raises it
// with the text of its "aborted by user" message.
class EAbAbortProgress : public Exception {
public:
    using Exception::Exception;
};

// What kind of exception ended an item's processing. Ordinal 5 is unused.
enum TAbErrorClass : uint8_t {
    errArchive = 0,
    errInOut = 1,
    errFiler = 2,
    errFileCreate = 3,
    errFileOpen = 4,
    errOther = 6,
};

// The class and code of a caught exception; the first matching rule wins:
// engine exception (its code), I/O error (its system code), filer error,
// file-open failure, file-create failure, anything else (code 0).
void ClassifyException(const std::exception& E, TAbErrorClass& ErrorClass, int32_t& ErrorCode);
