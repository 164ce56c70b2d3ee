// Chunked, optionally decrypted reading of legacy item data; see UnzipInput.h.
#include "zip/UnzipInput.h"

#include "archive/Errors.h"

#include <algorithm>

// RefillInput takes the least of the item bytes left, the chunk size and the bytes left in the
// current stream, so a read never runs past the item. A negative size counts as 0.
TAbUnzipInput::TAbUnzipInput(TStream& Source, int64_t DataSize)
    : FSource(&Source), FInputLeft(std::max<int64_t>(DataSize, 0)) {}

bool TAbUnzipInput::RefillInput() {
    if (FInputLeft == 0) {
        FExhausted = true;
        return false;
    }
    if (FNextSpan && FSource->Position() >= FSource->Size()) FSource = &FNextSpan();
    const int64_t Remaining = FSource->Size() - FSource->Position();
    const auto Wanted =
        static_cast<int32_t>(std::max<int64_t>(0, std::min({FInputLeft, int64_t{kChunkSize}, Remaining})));
    const int32_t Got = Wanted > 0 ? FSource->Read(FBuffer.data(), Wanted) : 0;
    // Item data is still due here, so reading nothing is an error, unlike the plain end above.
    if (Got <= 0) throw EAbReadError();
    if (FDecrypt) FDecrypt(FBuffer.data(), Got);
    FInputLeft -= Got;
    FIndex = 0;
    FCount = Got;
    return true;
}
