// Constructors of the engine's exceptions and the classification of caught
// exceptions. Every constructor takes its text from the message table, so a
// class and its code cannot drift apart.
#include "archive/Errors.h"

#include "platform/Format.h"

EAbException::EAbException(std::string Message, int32_t ErrorCode)
    : Exception(std::move(Message)), ErrorCode(ErrorCode) {}

EAbException::EAbException(std::string Message, int32_t ErrorCode, std::string FileName,
                           const std::string& OtherName)
    : Exception(std::move(Message), std::move(FileName), OtherName), ErrorCode(ErrorCode) {}

EAbException::EAbException(int32_t Code) : Exception(MessageText(Code)), ErrorCode(Code) {}

EAbBadStream::EAbBadStream() : EAbException(21) {}

EAbBadStream::EAbBadStream(const std::exception& E)
    : EAbException(MessageText(21) + "\r\n" + E.what(), 21), WrappedException(std::current_exception()) {}
EAbDuplicateName::EAbDuplicateName() : EAbException(7) {}
EAbFileNotFound::EAbFileNotFound() : EAbException(25) {}
EAbNoArchive::EAbNoArchive() : EAbException(27) {}
EAbUserAbort::EAbUserAbort() : EAbException(9) {}
EAbNoSuchDirectory::EAbNoSuchDirectory() : EAbException(19) {}
EAbUnhandledType::EAbUnhandledType() : EAbException(35) {}
EAbSpanningNotSupported::EAbSpanningNotSupported() : EAbException(36) {}
EAbZipBadSpanStream::EAbZipBadSpanStream() : EAbZipException(13) {}
EAbZipBadCRC::EAbZipBadCRC() : EAbZipException(23) {}
EAbZipInvalid::EAbZipInvalid() : EAbZipException(28) {}
EAbZipInvalidFactor::EAbZipInvalidFactor() : EAbZipException(6) {}
EAbZipInvalidLFH::EAbZipInvalidLFH() : EAbZipException(26) {}
EAbZipInvalidMethod::EAbZipInvalidMethod() : EAbZipException(2) {}
EAbZipInvalidPassword::EAbZipInvalidPassword() : EAbZipException(4) {}
EAbZipNoExtraction::EAbZipNoExtraction() : EAbZipException(3) {}
EAbZipNoInsertion::EAbZipNoInsertion() : EAbZipException(5) {}
EAbZipSpanOverwrite::EAbZipSpanOverwrite() : EAbZipException(15) {}
EAbZipStreamFull::EAbZipStreamFull() : EAbZipException(18) {}
EAbZipVersion::EAbZipVersion() : EAbZipException(1) {}
EAbReadError::EAbReadError() : EAbZipException(29) {}
EAbBBSSeekOutsideBuffer::EAbBBSSeekOutsideBuffer() : EAbZipException(41) {}
EAbBBSInvalidOrigin::EAbBBSInvalidOrigin() : EAbZipException(42) {}
EAbNoCabinetDll::EAbNoCabinetDll() : EAbCabException(50) {}
EAbFCIFileOpenError::EAbFCIFileOpenError() : EAbCabException(51) {}
EAbFCIFileReadError::EAbFCIFileReadError() : EAbCabException(52) {}
EAbFCIFileWriteError::EAbFCIFileWriteError() : EAbCabException(53) {}
EAbFCIFileCloseError::EAbFCIFileCloseError() : EAbCabException(54) {}
EAbFCIFileSeekError::EAbFCIFileSeekError() : EAbCabException(55) {}
EAbFCIFileDeleteError::EAbFCIFileDeleteError() : EAbCabException(56) {}
EAbFCIAddFileError::EAbFCIAddFileError() : EAbCabException(57) {}
EAbFCICreateError::EAbFCICreateError() : EAbCabException(58) {}
EAbFDICopyError::EAbFDICopyError() : EAbCabException(61) {}
EAbFDICreateError::EAbFDICreateError() : EAbCabException(62) {}
EAbInvalidCabFile::EAbInvalidCabFile() : EAbCabException(64) {}
EAbGzipBadCRC::EAbGzipBadCRC() : EAbGzipException(401) {}
EAbGzipBadFileSize::EAbGzipBadFileSize() : EAbGzipException(402) {}
EAbGzipInvalid::EAbGzipInvalid() : EAbGzipException(400) {}

EAbVMSInvalidOrigin::EAbVMSInvalidOrigin(int32_t Value)
    : EAbZipException(Format(MessageText(201), {Value}), 201) {}

EAbVMSErrorOpenSwap::EAbVMSErrorOpenSwap(const std::string& Value)
    : EAbZipException(Format(MessageText(202), {Value}), 202, Value) {}

EAbVMSSeekFail::EAbVMSSeekFail(const std::string& Value)
    : EAbZipException(Format(MessageText(203), {Value}), 203, Value) {}

EAbVMSReadFail::EAbVMSReadFail(int32_t Count, const std::string& Value)
    : EAbZipException(Format(MessageText(204), {Count, Value}), 204, Value) {}

EAbVMSWriteFail::EAbVMSWriteFail(int32_t Count, const std::string& Value)
    : EAbZipException(Format(MessageText(205), {Count, Value}), 205, Value) {}

EAbBBSReadTooManyBytes::EAbBBSReadTooManyBytes(int32_t Count)
    : EAbZipException(Format(MessageText(40), {Count}), 40) {}

EAbBBSWriteTooManyBytes::EAbBBSWriteTooManyBytes(int32_t Count)
    : EAbZipException(Format(MessageText(43), {Count}), 43) {}

void ClassifyException(const std::exception& E, TAbErrorClass& ErrorClass, int32_t& ErrorCode) {
    ErrorCode = 0;
    if (const auto* Archive = dynamic_cast<const EAbException*>(&E)) {
        ErrorClass = errArchive;
        ErrorCode = Archive->ErrorCode;
    } else if (const auto* InOut = dynamic_cast<const EInOutError*>(&E)) {
        ErrorClass = errInOut;
        ErrorCode = InOut->ErrorCode;
    } else if (dynamic_cast<const EFilerError*>(&E)) {
        ErrorClass = errFiler;
    } else if (dynamic_cast<const EFOpenError*>(&E)) {
        ErrorClass = errFileOpen;
    } else if (dynamic_cast<const EFCreateError*>(&E)) {
        ErrorClass = errFileCreate;
    } else {
        ErrorClass = errOther;
    }
}
