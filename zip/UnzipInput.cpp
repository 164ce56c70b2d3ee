// Chunked, optionally decrypted reading of legacy item data; see UnzipInput.h.
#include "zip/UnzipInput.h"

#include "archive/Errors.h"

#include <algorithm>

TAbUnzipInput::TAbUnzipInput(TStream& Source, int32_t DataSize)
    : FSource(&Source), FInputLeft(std::max<int32_t>(DataSize, 0)) {}

bool TAbUnzipInput::RefillInput() {
    if (FInputLeft == 0) {
        FExhausted = true;
        return false;
    }
    if (FNextSpan && FSource->Position() >= FSource->Size()) FSource = &FNextSpan();
    const int32_t Remaining = FSource->Size() - FSource->Position();
    const int32_t Wanted = std::max<int32_t>(0, std::min({FInputLeft, kChunkSize, Remaining}));
    const int32_t Got = Wanted > 0 ? FSource->Read(FBuffer.data(), Wanted) : 0;
    if (Got <= 0) throw EAbReadError();
    if (FDecrypt) FDecrypt(FBuffer.data(), Got);
    FInputLeft -= Got;
    FIndex = 0;
    FCount = Got;
    return true;
}
