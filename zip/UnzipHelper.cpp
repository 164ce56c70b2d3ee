// Sets up input and output for one legacy item and runs its method's decoder.
#include "zip/UnzipHelper.h"

#include "archive/Errors.h"
#include "zip/Explode.h"
#include "zip/Unreduce.h"
#include "zip/Unshrink.h"
#include "zip/UnzipOutput.h"

TAbUnzipHelper::TAbUnzipHelper(TStream& ArchiveStream, TStream& OutStream)
    : FArchiveStream(ArchiveStream), FOutStream(OutStream), FCompressedSize(ArchiveStream.Size()) {}

uint32_t TAbUnzipHelper::Execute() {
    TAbUnzipInput Input(FArchiveStream, FCompressedSize);
    Input.SetNextSpan(FOnNextSpan);
    TAbUnzipOutput Output(FOutStream, FUnCompressedSize);
    try {
        switch (FCompressionMethod) {
        case 1:
            Unshrink(Input, Output);
            break;
        case 2:
        case 3:
        case 4:
        case 5:
            Unreduce(Input, Output, FCompressionMethod - 1);
            break;
        case 6:
            Explode(Input, Output, FDictionarySize == ds8K, FShannonFanoTreeCount == 3);
            break;
        default:
            throw EAbZipInvalidMethod();
        }
    } catch (...) {
        Output.FlushOutput();
        throw;
    }
    Output.FlushOutput();
    return Output.Crc();
}
