// Makes the decryptor of an encrypted legacy item for item extraction, turning
// the Deflate engine's sender-carrying password event into a plain request.
#pragma once

#include "platform/Streams.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class TAbZDecoder;

// Asked for another password after a failed attempt; may replace it.
using TAbLegacyPasswordRequest = std::function<void(std::string& NewPassword)>;

// A decoder that checks only the header's last byte against Verifier and tries
// up to Retries passwords, asking Request (when set) after each failure.
std::shared_ptr<TAbZDecoder> NewLegacyDecoder(const std::string& Password, TStream& Stream, uint32_t Verifier,
                                              uint8_t Retries, TAbLegacyPasswordRequest Request);
