// TAbDeflateHelper: the options of one Deflate or Inflate run and the two
// counts the run reports back. Level letters set several tuning values at
// once; any individual change afterwards marks the letter as '?'.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// Options bits.
enum : int32_t {
    dfoStoredBlocks = 1,
    dfoStaticBlocks = 2,
    dfoDynamicBlocks = 4,
    dfoLazyMatch = 8,
    dfoDeflate64 = 16,
    dfoAdler32 = 32,
    dfoTestOnly = 1073741824,
};

// Called with the percentage (0-100) of the source consumed.
using TAbProgressStep = std::function<void(int32_t Percent)>;

class TAbDeflateHelper {
public:
    TAbDeflateHelper() = default;

    // Copies every field except the two result counts.
    void Assign(const TAbDeflateHelper& Source);

    int32_t SufficientLength() const { return FSufficientLength; }
    int32_t ChainLimit() const { return FChainLimit; }
    int32_t LazyLimit() const { return FLazyLimit; }
    int32_t Options() const { return FOptions; }
    uint32_t VerifierValue() const { return FVerifierValue; }
    const std::string& LogFileName() const { return FLogFileName; }
    const TAbProgressStep& ProgressStep() const { return FProgressStep; }
    int32_t PartLimit() const { return FPartLimit; }
    const std::string& PasswordText() const { return FPasswordText; }
    int64_t CompressedCount() const { return FCompressedCount; }
    int64_t PlainCount() const { return FPlainCount; }
    int64_t SourceSize() const { return FSourceSize; }
    int32_t WindowBytes() const { return FWindowBytes; }
    char LevelLetter() const { return FLevelLetter; }

    // -1 means no limit; any other value below 4 becomes 4.
    void SetSufficientLength(int32_t Value);
    void SetChainLimit(int32_t Value);
    void SetLazyLimit(int32_t Value);
    void SetOptions(int32_t Value);
    // Applies the tuning of a level letter ('0', '2', 'f', 'n', 's', 'x', any case).
    void SetLevelLetter(char Letter);

    // The verifier value: its top byte checks the encryption header.
    void SetVerifierValue(uint32_t Value) { FVerifierValue = Value; }
    void SetPasswordText(const std::string& Value) { FPasswordText = Value; }
    void SetProgressStep(TAbProgressStep Value) { FProgressStep = std::move(Value); }
    void SetLogFileName(const std::string& Value) { FLogFileName = Value; }
    void SetPartLimit(int32_t Value) { FPartLimit = Value; }
    void SetSourceSize(int64_t Value) { FSourceSize = Value; }
    void SetWindowBytes(int32_t Value) { FWindowBytes = Value; }
    void SetCompressedCount(int64_t Value) { FCompressedCount = Value; }
    void SetPlainCount(int64_t Value) { FPlainCount = Value; }

private:
    void SetLimit(int32_t& Field, int32_t Value);

    int32_t FSufficientLength = 8;
    int32_t FChainLimit = 32;
    uint32_t FVerifierValue = 0xFFFFFFFFu;
    std::string FLogFileName;
    int32_t FLazyLimit = 16;
    TAbProgressStep FProgressStep;
    int32_t FOptions = 15;
    int32_t FPartLimit = 0;
    std::string FPasswordText;
    int64_t FCompressedCount = 0;
    int64_t FPlainCount = 0;
    int64_t FSourceSize = 0;
    int32_t FWindowBytes = 32768;
    char FLevelLetter = 'n';
};
