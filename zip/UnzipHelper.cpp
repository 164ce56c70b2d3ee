// Sets up input and output for one legacy item and runs its method's decoder.
#include "zip/UnzipHelper.h"

#include "archive/Errors.h"
#include "deflate/ZDecoder.h"
#include "zip/Explode.h"
#include "zip/Unreduce.h"
#include "zip/Unshrink.h"
#include "zip/UnzipOutput.h"

// Execute checks the method, has the decoder verify the encryption header, then builds an input
// and an output and hands both to one method's decoder. It reads the settings when it runs, so the
// setters must come first: the initial method 8 is refused, and the compressed size starts as the
// size of the whole archive stream.
TAbUnzipHelper::TAbUnzipHelper(TStream& ArchiveStream, TStream& OutStream, TAbZDecoder* Decoder)
    : FArchiveStream(ArchiveStream), FOutStream(OutStream), FDecoder(Decoder),
      FCompressedSize(ArchiveStream.Size()) {}

uint32_t TAbUnzipHelper::Execute() {
    if (FCompressionMethod < 1 || FCompressionMethod > 6) throw EAbZipInvalidMethod();
    int64_t DataSize = FCompressedSize;
    if (FDecoder) {
        if (!FDecoder->VerifyHeader()) throw EAbZipInvalidPassword();
        // The compressed size counts the encryption header, which is not item data.
        DataSize -= ZipCryptHeaderSize;
    }
    TAbUnzipInput Input(FArchiveStream, DataSize);
    Input.SetNextSpan(FOnNextSpan);
    if (FDecoder)
        Input.SetDecryptChunk([this](uint8_t* Buffer, int32_t Count) { FDecoder->Decode(Buffer, Count); });
    TAbUnzipOutput Output(FOutStream, FUnCompressedSize);
    Output.SetOnProgress(FOnProgress);
    try {
        // Methods 2 to 5 reach the last branch as factors 1 to 4.
        if (FCompressionMethod == 1)
            Unshrink(Input, Output);
        else if (FCompressionMethod == 6)
            Explode(Input, Output, FDictionarySize == ds8K, FShannonFanoTreeCount == 3);
        else
            Unreduce(Input, Output, FCompressionMethod - 1);
    } catch (...) {
        Output.FlushOutput();
        throw;
    }
    // Output short of the expected size may still be buffered, and Crc() covers flushed bytes
    // only.
    Output.FlushOutput();
    return Output.Crc();
}
