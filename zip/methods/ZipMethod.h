// The compression methods beyond Deflate, each in a file pair of its own
// behind this one small interface: bzip2, LZMA, XZ and Zstandard coded by
// their reference libraries, PPMd (read only) by the decoder written here.
// A method sees only a bounded input and a checked output:
// the input ends at the item's compressed size, and the output counts and
// checksums what it is given and refuses anything past the declared size, so
// no method can read into the next item or write more than the item claims.
#pragma once

#include "platform/Streams.h"

#include <cstddef>
#include <cstdint>
#include <functional>

// At most Count bytes of Source, in pieces. Each piece read reports the share
// of the whole read so far to the progress step, which may raise to abort.
class TMethodInput {
public:
    TMethodInput(TStream& Source, int64_t Count, std::function<void(uint8_t)> Progress = {});
    // Up to Capacity bytes; 0 once the input is used up.
    size_t Read(uint8_t* Buffer, size_t Capacity);
    bool AtEnd() const { return FLeft == 0; }
    // Of the bytes read so far.
    uint32_t Crc32() const { return ~FCrc; }

private:
    TStream& FSource;
    uint32_t FCrc = 0xFFFFFFFFu;
    int64_t FTotal;
    int64_t FLeft;
    std::function<void(uint8_t)> FProgress;
};

// Takes the decoded or encoded bytes; counts them and keeps their CRC-32.
class TMethodOutput {
public:
    explicit TMethodOutput(TStream& Target) : FTarget(Target) {}
    void Write(const uint8_t* Buffer, size_t Count);
    uint32_t Crc32() const { return ~FCrc; }
    int64_t Count() const { return FCount; }

private:
    TStream& FTarget;
    uint32_t FCrc = 0xFFFFFFFFu;
    int64_t FCount = 0;
};

// How hard an encoder works, from the deflation option of the archive.
enum class TMethodEffort { Fastest, Fast, Normal, Maximum };

struct TZipMethod {
    uint16_t Number;
    // The version needed to extract that items of the method carry.
    uint8_t VersionNeeded;
    const char* Name;
    // Decodes the whole input. DeclaredSize is the item's uncompressed size,
    // for methods whose data may not mark its own end (LZMA without an end
    // marker); Flag is the item's general purpose bit flag. Damaged data
    // raises EAbException naming the method.
    void (*Decode)(TMethodInput& Input, TMethodOutput& Output, uint64_t DeclaredSize, uint16_t Flag);
    // Encodes the whole input; returns the flag bits the item must carry.
    uint16_t (*Encode)(TMethodInput& Input, TMethodOutput& Output, TMethodEffort Effort);
};

// The method of this number, or none.
const TZipMethod* FindZipMethod(uint16_t Number);

// The error raised for damaged data of a method ("bzip2 data is damaged (detail)").
[[noreturn]] void RaiseDamaged(const char* Method, const char* Detail);

// Size of the pieces the methods read and write.
constexpr size_t kMethodChunk = 32768;
