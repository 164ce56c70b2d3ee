// ExtractItemToFile: decode into a temporary file first, so that a failed
// decode never touches the target, then copy the result into place and give it
// the item's time stamp and attributes. The temporary file never outlives the
// call; the target is removed after a failure only once the copy had begun.
#include "archive/Errors.h"
#include "archive/FileServices.h"
#include "archive/TempFileStream.h"
#include "platform/FileSystem.h"
#include "platform/Format.h"
#include "zip/ZipExtract.h"

namespace {

// Deletes the temporary file when the extraction leaves it behind.
class TTempFileGuard {
public:
    ~TTempFileGuard() {
        if (!Name.empty()) DeleteFile(Name);
    }
    std::string Name;
};

} // namespace

void ExtractItemToFile(TAbZipArchive& Archive, TAbZipItem& Item, const std::string& OutputName) {
    std::string Target = OutputName;
    if (!Archive.ConfirmOutputPath(Archive.BaseDirectory(), Target, Archive.ExtractOptions(),
                                   Archive.OnConfirmOverwrite))
        return;

    TTempFileGuard Temp;
    bool Replacing = false;
    try {
        {
            TAbTempFileStream Stream(false);
            Temp.Name = Stream.TempName();
            ExtractItemToStream(Archive, Item, Stream);
        }
        Replacing = true;
        if (!CopyFile(Temp.Name, Target) || !FileExists(Target))
            throw EAbException(Format("Error Moving File %s to %s", {Temp.Name, Target}));
        const uint32_t DateTime = (static_cast<uint32_t>(Item.GetModDate()) << 16) | Item.GetModTime();
        SetFileDosDateTime(Target, DateTime);
        WriteFileAttributes(Target, static_cast<int32_t>(Item.GetExternalAttributes()));
    } catch (const EAbUserAbort&) {
        Archive.SetStatus(asInvalid);
        if (Replacing && FileExists(Target)) DeleteFile(Target);
        throw;
    } catch (...) {
        if (Replacing && FileExists(Target)) DeleteFile(Target);
        throw;
    }
}
