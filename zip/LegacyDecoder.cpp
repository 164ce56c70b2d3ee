// See LegacyDecoder.h.
#include "zip/LegacyDecoder.h"

#include "deflate/ZDecoder.h"

// Builds the decoder and sets its retry count; Request is wrapped in a handler that ignores the
// sender, and no handler is set when Request is empty.
std::shared_ptr<TAbZDecoder> NewLegacyDecoder(const std::string& Password, TStream& Stream, uint32_t Verifier,
                                              uint8_t Retries, TAbLegacyPasswordRequest Request) {
    auto Decoder = std::make_shared<TAbZDecoder>(Password, Stream, Verifier, true);
    if (Request)
        Decoder->SetOnNeedPassword(
            [Request = std::move(Request)](void*, std::string& NewPassword) { Request(NewPassword); });
    Decoder->SetRetries(Retries);
    return Decoder;
}
