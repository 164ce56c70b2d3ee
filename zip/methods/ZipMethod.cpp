// The bounded input, the checked output and the table of methods; see ZipMethod.h.
#include "zip/methods/ZipMethod.h"

#include "archive/Crc32.h"
#include "archive/Errors.h"
#include "archive/PercentOf.h"
#include "zip/methods/Bzip2Method.h"
#include "zip/methods/LzmaMethod.h"
#include "zip/methods/PpmdMethod.h"
#include "zip/methods/XzMethod.h"
#include "zip/methods/ZstdMethod.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

TMethodInput::TMethodInput(TStream& Source, int64_t Count, std::function<void(uint8_t)> Progress)
    : FSource(Source), FTotal(std::max<int64_t>(Count, 0)), FLeft(FTotal), FProgress(std::move(Progress)) {}

size_t TMethodInput::Read(uint8_t* Buffer, size_t Capacity) {
    const auto Wanted = static_cast<int32_t>(std::min<int64_t>(FLeft, static_cast<int64_t>(Capacity)));
    if (Wanted <= 0) return 0;
    const int32_t Got = FSource.Read(Buffer, Wanted);
    // A short read is the end of the file: what is missing counts as read.
    FLeft = Got < Wanted ? 0 : FLeft - Got;
    if (Got > 0) Crc32Update(FCrc, Buffer, Got);
    if (FProgress) FProgress(RoundedPercent(FTotal - FLeft, FTotal));
    return static_cast<size_t>(std::max(Got, 0));
}

void TMethodOutput::Write(const uint8_t* Buffer, size_t Count) {
    if (Count == 0) return;
    Crc32Update(FCrc, Buffer, static_cast<int32_t>(Count));
    FTarget.WriteBuffer(Buffer, static_cast<int32_t>(Count));
    FCount += static_cast<int64_t>(Count);
}

const TZipMethod* FindZipMethod(uint16_t Number) {
    static const std::array<const TZipMethod*, 5> Methods{&Bzip2Method, &LzmaMethod, &XzMethod, &ZstdMethod,
                                                          &PpmdMethod};
    for (const TZipMethod* Method : Methods)
        if (Method->Number == Number) return Method;
    return nullptr;
}

void RaiseDamaged(const char* Method, const char* Detail) {
    throw EAbException(std::string(Method) + " data is damaged (" + Detail + ")");
}
