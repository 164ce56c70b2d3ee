// The PPMd variant I (revision 1) model and its range decoder, the coder
// behind zip method 98. The model lives in one block of memory of the size
// the item names, addressed by 32-bit offsets (0 is "none"), and allocates
// its contexts and symbol lists in 12-byte units from it exactly as the
// encoder does: when and how the memory runs out decides when the model is
// restarted or cut down, so the allocator is part of the format.
#pragma once

#include <cstdint>
#include <memory>

// Where the decoder takes its compressed bytes from.
class TPpmdByteSource {
public:
    virtual ~TPpmdByteSource() = default;
    virtual uint8_t Next() = 0;
};

// What to do once the model memory is full.
enum class TPpmdRestore { Restart = 0, CutOff = 1 };

class TPpmdDecoder {
public:
    static constexpr int kEndMark = -1;
    static constexpr int kDamaged = -2;
    static constexpr unsigned kMinOrder = 2;
    static constexpr unsigned kMaxOrder = 16;

    // MemorySize is in bytes, a multiple of the 12-byte unit's 1 MiB blocks;
    // the caller bounds it. Reads the coder's first four bytes.
    TPpmdDecoder(unsigned MaxOrder, uint32_t MemorySize, TPpmdRestore Restore, TPpmdByteSource& Source);
    ~TPpmdDecoder();
    TPpmdDecoder(const TPpmdDecoder&) = delete;
    TPpmdDecoder& operator=(const TPpmdDecoder&) = delete;

    // The next byte (0-255), kEndMark at the encoder's end mark, or kDamaged.
    int DecodeSymbol();

private:
    struct TModel;
    std::unique_ptr<TModel> FModel;
};
