// The PPMd variant I (revision 1) model and its range decoder, the coder
// behind zip method 98. The decoder must rebuild the encoder's model byte for
// byte, its memory included (PpmdMemory.h), so nothing here is a free choice.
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

    // MaxOrder from kMinOrder to 16, MemorySize in bytes (whole MiB, bounded
    // by the caller). Reads the coder's first four bytes.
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
