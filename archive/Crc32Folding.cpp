// CRC-32 by carry-less multiplication folding, for x86-64 processors that have
// it, chosen at run time. The buffer is split into 128-bit lanes read least
// significant bit first, so a lane's bit i is the coefficient of x^(127 - i).
// Moving a lane D bits further along the message is multiplying it by x^D mod
// P; with the lane as A x^64 + B that is A (x^(D+64) mod P) + B (x^D mod P),
// two 64 x 32-bit carry-less products that fit one lane again and are XORed
// into the lane found there. Many lanes are folded side by side to hide the
// multiplier's latency, then folded into one; that last lane and the tail go
// through the table path with a register of 0, which needs no reduction step.
// The register enters as the first four bytes XORed with it.
// The functions carry target attributes, so the build's flags stay as they are.
#include "archive/Crc32.h"

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

#include <cstring>

namespace {

#if defined(__x86_64__)

// x^N mod P, bit d holding the coefficient of x^d (P = 0x104C11DB7).
constexpr uint32_t XPowMod(int N) {
    uint32_t R = 1;
    for (int I = 0; I < N; ++I) R = (R << 1) ^ ((R & 0x80000000u) != 0 ? 0x04C11DB7u : 0u);
    return R;
}

// A remainder as a multiplier for a reflected 64-bit operand: the product of
// two reflected operands stands one degree low in a lane, hence x^(n-1).
constexpr uint64_t Multiplier(int N) {
    uint32_t Poly = XPowMod(N - 1), Reversed = 0;
    for (int I = 0; I < 32; ++I) Reversed |= ((Poly >> I) & 1u) << (31 - I);
    return uint64_t{Reversed} << 32;
}

// The two multipliers that move a lane D bits on: for its low (earlier) and high halves.
struct Fold {
    uint64_t Low, High;
};
constexpr Fold FoldBy(int D) {
    return {Multiplier(D + 64), Multiplier(D)};
}

constexpr Fold By128 = FoldBy(128), By512 = FoldBy(512), By2048 = FoldBy(2048);

[[gnu::target("pclmul,sse4.1")]] __m128i FoldLane(__m128i Lane, __m128i K) {
    return _mm_xor_si128(_mm_clmulepi64_si128(Lane, K, 0x00), _mm_clmulepi64_si128(Lane, K, 0x11));
}

[[gnu::target("pclmul,sse4.1")]] __m128i Constants(Fold F) {
    return _mm_set_epi64x(static_cast<long long>(F.High), static_cast<long long>(F.Low));
}

[[gnu::target("pclmul,sse4.1")]] __m128i Load(const uint8_t* P) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(P));
}

// Folds the lanes X[0] ... X[3] (in message order) into one and finishes with the tables.
[[gnu::target("pclmul,sse4.1")]] uint32_t Finish(const __m128i (&X)[4], const uint8_t* P, std::size_t Count) {
    const __m128i K = Constants(By128);
    __m128i Lane = X[0];
    for (int I = 1; I < 4; ++I) Lane = _mm_xor_si128(FoldLane(Lane, K), X[I]);
    for (; Count >= 16; P += 16, Count -= 16) Lane = _mm_xor_si128(FoldLane(Lane, K), Load(P));
    uint8_t Bytes[16];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Bytes), Lane);
    return Crc32Detail::UpdateByTables(Crc32Detail::UpdateByTables(0, Bytes, 16), P, Count);
}

// At least 64 bytes.
[[gnu::target("pclmul,sse4.1")]] uint32_t UpdateBy128(uint32_t Crc, const uint8_t* P, std::size_t Count) {
    __m128i X[4];
    for (int I = 0; I < 4; ++I) X[I] = Load(P + 16 * I);
    X[0] = _mm_xor_si128(X[0], _mm_cvtsi32_si128(static_cast<int>(Crc)));
    P += 64;
    Count -= 64;
    const __m128i K = Constants(By512);
    for (; Count >= 64; P += 64, Count -= 64)
        for (int I = 0; I < 4; ++I) X[I] = _mm_xor_si128(FoldLane(X[I], K), Load(P + 16 * I));
    return Finish(X, P, Count);
}

#define CUMULOR_WIDE_TARGET "pclmul,sse4.1,avx2,avx512f,avx512bw,avx512vl,vpclmulqdq"

[[gnu::target(CUMULOR_WIDE_TARGET)]] __m512i FoldWide(__m512i Lanes, __m512i K) {
    return _mm512_xor_si512(_mm512_clmulepi64_epi128(Lanes, K, 0x00),
                            _mm512_clmulepi64_epi128(Lanes, K, 0x11));
}

[[gnu::target(CUMULOR_WIDE_TARGET)]] __m512i WideConstants(Fold F) {
    const auto Low = static_cast<long long>(F.Low), High = static_cast<long long>(F.High);
    return _mm512_set_epi64(High, Low, High, Low, High, Low, High, Low);
}

// At least 256 bytes: four 512-bit registers of four lanes each.
[[gnu::target(CUMULOR_WIDE_TARGET)]] uint32_t UpdateBy512(uint32_t Crc, const uint8_t* P, std::size_t Count) {
    __m512i Z[4];
    for (int I = 0; I < 4; ++I) Z[I] = _mm512_loadu_si512(P + 64 * I);
    Z[0] = _mm512_xor_si512(Z[0], _mm512_zextsi128_si512(_mm_cvtsi32_si128(static_cast<int>(Crc))));
    P += 256;
    Count -= 256;
    const __m512i K4 = WideConstants(By2048);
    for (; Count >= 256; P += 256, Count -= 256)
        for (int I = 0; I < 4; ++I)
            Z[I] = _mm512_xor_si512(FoldWide(Z[I], K4), _mm512_loadu_si512(P + 64 * I));
    const __m512i K1 = WideConstants(By512);
    __m512i All = Z[0];
    for (int I = 1; I < 4; ++I) All = _mm512_xor_si512(FoldWide(All, K1), Z[I]);
    for (; Count >= 64; P += 64, Count -= 64)
        All = _mm512_xor_si512(FoldWide(All, K1), _mm512_loadu_si512(P));
    uint8_t Lanes[64];
    _mm512_storeu_si512(Lanes, All);
    const __m128i X[4] = {Load(Lanes), Load(Lanes + 16), Load(Lanes + 32), Load(Lanes + 48)};
    return Finish(X, P, Count);
}

bool HasWideFolding() {
    unsigned A, B, C, D;
    if (!__builtin_cpu_supports("avx512f") || !__builtin_cpu_supports("avx512bw") ||
        !__builtin_cpu_supports("avx512vl") || !__get_cpuid_count(7, 0, &A, &B, &C, &D))
        return false;
    return (C & bit_VPCLMULQDQ) != 0;
}

#endif

} // namespace

namespace Crc32Detail {

TUpdatePath FoldingPath() {
#if defined(__x86_64__)
    if (__builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1")) return UpdateBy128;
#endif
    return nullptr;
}

TUpdatePath WideFoldingPath() {
#if defined(__x86_64__)
    if (FoldingPath() != nullptr && HasWideFolding()) return UpdateBy512;
#endif
    return nullptr;
}

} // namespace Crc32Detail
