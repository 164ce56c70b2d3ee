// The encoder end to end: every level and block-kind option inflates back with
// zlib on a varied corpus, and the behaviours that fix the output bytes (the
// empty source, stored pieces, the adaptive deepening of the normal level) and
// the run's results (checksums, counts, progress, failures) hold.
#include "deflate/Deflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <numeric>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "deflate/DeflateExceptions.h"
#include "tests/support/DeflateCorpus.h"

namespace {

using DeflateCorpus::Bytes;

TMemoryStream StreamOf(const Bytes& Data) {
    TMemoryStream s;
    if (!Data.empty()) s.WriteBuffer(Data.data(), static_cast<int32_t>(Data.size()));
    s.SetPosition(0);
    return s;
}

Bytes BytesOf(TMemoryStream& Stream) {
    return Bytes(Stream.Memory(), Stream.Memory() + Stream.Size());
}

TAbDeflateHelper LevelHelper(char Letter) {
    TAbDeflateHelper h;
    h.SetLevelLetter('0');
    h.SetLevelLetter(Letter);
    return h;
}

Bytes Compress(const Bytes& Data, TAbDeflateHelper& Helper, uint32_t* Checksum = nullptr) {
    TMemoryStream source = StreamOf(Data);
    TMemoryStream dest;
    const uint32_t sum = Deflate(source, dest, &Helper);
    if (Checksum != nullptr) *Checksum = sum;
    return BytesOf(dest);
}

Bytes ZlibInflate(const Bytes& Compressed) {
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) throw std::runtime_error("inflateInit2");
    Bytes out;
    uint8_t chunk[65536];
    z.next_in = const_cast<Bytef*>(Compressed.data());
    z.avail_in = static_cast<uInt>(Compressed.size());
    int rc;
    do {
        z.next_out = chunk;
        z.avail_out = sizeof chunk;
        rc = inflate(&z, Z_NO_FLUSH);
        out.insert(out.end(), chunk, chunk + (sizeof chunk - z.avail_out));
    } while (rc == Z_OK);
    const bool clean = rc == Z_STREAM_END && z.avail_in == 0;
    inflateEnd(&z);
    if (!clean) throw std::runtime_error("zlib rejected the stream (" + std::to_string(rc) + ")");
    return out;
}

uint32_t ZlibCrc(const Bytes& Data) {
    return static_cast<uint32_t>(crc32(0, Data.data(), static_cast<uInt>(Data.size())));
}

struct OptionCase {
    const char* Name;
    char Letter;
    int32_t Options; // 0: as the letter sets them
};

class DeflateRoundTrip : public testing::TestWithParam<OptionCase> {};

TEST_P(DeflateRoundTrip, ZlibInflatesEveryInputBack) {
    const OptionCase& c = GetParam();
    for (const auto& input : DeflateCorpus::Corpus(c.Options == 0)) {
        SCOPED_TRACE(input.Name);
        TAbDeflateHelper helper = LevelHelper(c.Letter);
        if (c.Options != 0) helper.SetOptions(c.Options);
        uint32_t checksum = 0;
        const Bytes packed = Compress(input.Data, helper, &checksum);
        // The stored-only path writes nothing at all for an empty source.
        if (packed.empty() && input.Data.empty() && c.Letter == '0') continue;
        EXPECT_EQ(ZlibInflate(packed), input.Data);
        EXPECT_EQ(checksum, ZlibCrc(input.Data));
        EXPECT_EQ(helper.PlainCount(), static_cast<int32_t>(input.Data.size()));
        EXPECT_EQ(helper.CompressedCount(), static_cast<int32_t>(packed.size()));
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, DeflateRoundTrip,
                         testing::Values(OptionCase{"normal", 'n', 0}, OptionCase{"maximum", 'x', 0},
                                         OptionCase{"fast", 'f', 0}, OptionCase{"superfast", 's', 0},
                                         OptionCase{"stored", '0', 0}, OptionCase{"fixed_only", 'n', 2 | 8},
                                         OptionCase{"dynamic_only", 'n', 4 | 8},
                                         OptionCase{"stored_or_fixed", 'f', 3}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// The encoder keeps its working memory on the thread from call to call: what
// earlier calls left there, with other windows and other sources, must not
// change a call's bytes.
TEST(Deflate, EarlierCallsOnTheThreadLeaveTheBytesAlone) {
    struct Case {
        std::size_t Input;
        char Letter;
        bool Deflate64;
    };
    const std::vector<DeflateCorpus::Input> inputs = DeflateCorpus::Corpus(false);
    std::vector<Case> cases;
    for (std::size_t i = 0; i < inputs.size(); ++i)
        for (const char letter : {'n', 's'})
            for (const bool deflate64 : {true, false}) cases.push_back({i, letter, deflate64});
    auto compress = [&](const Case& c) {
        TAbDeflateHelper helper = LevelHelper(c.Letter);
        if (c.Deflate64) {
            helper.SetOptions(helper.Options() | dfoDeflate64);
            helper.SetWindowBytes(65536);
        }
        return Compress(inputs[c.Input].Data, helper);
    };
    std::vector<Bytes> alone;
    for (const Case& c : cases) std::thread([&] { alone.push_back(compress(c)); }).join();
    // Longest sources and widest windows first, then short ones over what they left.
    std::vector<std::size_t> order(cases.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t A, std::size_t B) {
        return inputs[cases[A].Input].Data.size() > inputs[cases[B].Input].Data.size();
    });
    for (const std::size_t k : order) {
        SCOPED_TRACE(std::string(inputs[cases[k].Input].Name) + " " + cases[k].Letter +
                     (cases[k].Deflate64 ? " deflate64" : ""));
        EXPECT_EQ(compress(cases[k]), alone[k]);
    }
}

TEST(Deflate, EmptySourceGivesOneFixedBlock) {
    TAbDeflateHelper helper = LevelHelper('n');
    EXPECT_EQ(Compress({}, helper), (Bytes{0x03, 0x00}));
    TAbDeflateHelper stored = LevelHelper('0');
    EXPECT_EQ(Compress({}, stored), Bytes{});
}

TEST(Deflate, StoredOnlyWritesPiecesOf65535Bytes) {
    const Bytes data = DeflateCorpus::RandomBytes(2 * 65535 + 100, 21);
    TAbDeflateHelper helper = LevelHelper('0');
    const Bytes packed = Compress(data, helper);
    ASSERT_EQ(packed.size(), data.size() + 3 * 5);
    const std::size_t starts[] = {0, 65540, 131080};
    const uint8_t finals[] = {0, 0, 1};
    const uint16_t counts[] = {65535, 65535, 100};
    for (int i = 0; i < 3; ++i) {
        const uint8_t* h = packed.data() + starts[i];
        EXPECT_EQ(h[0], finals[i]);
        EXPECT_EQ(h[1] | (h[2] << 8), counts[i]);
        EXPECT_EQ(h[3] | (h[4] << 8), 0xFFFF ^ counts[i]);
    }
    EXPECT_EQ(ZlibInflate(packed), data);
}

// The normal level deepens its search once the first block covers 1024 bytes
// without a zero literal: from there on it behaves as sufficient 32, chain 64, lazy 48.
TEST(Deflate, NormalLevelDeepensAfter1024BytesWithoutZero) {
    // Set one by one from another level, so that the letter no longer reads 'n'.
    auto withValues = [](int32_t Sufficient, int32_t Chain, int32_t Lazy) {
        TAbDeflateHelper h = LevelHelper('x');
        h.SetSufficientLength(Sufficient);
        h.SetChainLimit(Chain);
        h.SetLazyLimit(Lazy);
        return h;
    };
    // 1024 literal-only bytes (distinct triples), then text with plenty of matches.
    Bytes data;
    for (int i = 0; i < 512; ++i) {
        data.push_back(static_cast<uint8_t>(1 + i / 4));
        data.push_back(static_cast<uint8_t>(128 + i % 127));
    }
    const Bytes text = DeflateCorpus::FromText(DeflateCorpus::EnglishText(60000, 22));
    data.insert(data.end(), text.begin(), text.end());

    TAbDeflateHelper normal = LevelHelper('n');
    TAbDeflateHelper before = withValues(16, 32, 24);
    TAbDeflateHelper after = withValues(32, 64, 48);
    const Bytes deepened = Compress(data, normal);
    EXPECT_NE(deepened, Compress(data, before));
    EXPECT_EQ(deepened, Compress(data, after));

    // A zero byte among the first literals keeps the normal values.
    data[100] = 0;
    TAbDeflateHelper normalWithZero = LevelHelper('n');
    TAbDeflateHelper beforeWithZero = withValues(16, 32, 24);
    EXPECT_EQ(Compress(data, normalWithZero), Compress(data, beforeWithZero));
}

TEST(Deflate, AdlerOptionGivesTheAdlerChecksum) {
    const Bytes data = DeflateCorpus::FromText(DeflateCorpus::SqlScript(50000, 23));
    for (char letter : {'n', '0'}) {
        TAbDeflateHelper helper = LevelHelper(letter);
        helper.SetOptions(helper.Options() | dfoAdler32);
        uint32_t checksum = 0;
        Compress(data, helper, &checksum);
        EXPECT_EQ(checksum, static_cast<uint32_t>(adler32(1, data.data(), static_cast<uInt>(data.size()))));
    }
}

TEST(Deflate, ProgressComesAtEvery4096Bytes) {
    for (const int32_t size : {4095, 40000}) {
        const Bytes data = DeflateCorpus::FromText(DeflateCorpus::EnglishText(size, 24));
        std::vector<int32_t> calls;
        TAbDeflateHelper helper = LevelHelper('n');
        helper.SetProgressStep([&calls](int32_t Percent) { calls.push_back(Percent); });
        helper.SetSourceSize(-1);
        Compress(data, helper);
        std::vector<int32_t> expected;
        for (int32_t used = 4096; used <= size; used += 4096)
            expected.push_back((used * 100 + size / 2) / size);
        // Positions passed inside one match may skip a multiple of 4096.
        for (int32_t percent : calls)
            EXPECT_NE(std::find(expected.begin(), expected.end(), percent), expected.end());
        EXPECT_LE(calls.size(), expected.size());
        // Without a size a progress step gets no calls, on either path.
        for (const char letter : {'n', '0'}) {
            int32_t silent = 0;
            TAbDeflateHelper sizeless = LevelHelper(letter);
            sizeless.SetProgressStep([&silent](int32_t) { ++silent; });
            Compress(data, sizeless);
            EXPECT_EQ(silent, 0);
        }
        if (size == 4095) {
            EXPECT_TRUE(calls.empty());
        }
    }
}

class FailingStream : public TMemoryStream {
public:
    int32_t Write(const void*, int32_t) override { return 0; }
};

TEST(Deflate, FailuresReachTheCaller) {
    const Bytes data = DeflateCorpus::FromText(DeflateCorpus::EnglishText(100000, 25));
    TMemoryStream source = StreamOf(data);
    FailingStream dest;
    TAbDeflateHelper helper = LevelHelper('n');
    EXPECT_THROW(Deflate(source, dest, &helper), EAbDeflateError);

    // An abort raised by the progress step passes out unchanged.
    source.SetPosition(0);
    TMemoryStream sink;
    helper.SetProgressStep([](int32_t) { throw EAbAbortProgress("Process aborted by user"); });
    helper.SetSourceSize(-1);
    EXPECT_THROW(Deflate(source, sink, &helper), EAbAbortProgress);

    TAbDeflateHelper none = LevelHelper('n');
    none.SetOptions(8);
    source.SetPosition(0);
    EXPECT_THROW(Deflate(source, sink, &none), EAssertionFailed);
}

// Streams that act on each write (spanning, progress) see the same pieces from
// every coding path: whole 16384-byte buffers, then the rest.
class WriteSizes : public TMemoryStream {
public:
    std::vector<int32_t> Sizes;
    int32_t Write(const void* Buffer, int32_t Count) override {
        Sizes.push_back(Count);
        return TMemoryStream::Write(Buffer, Count);
    }
};

TEST(Deflate, TargetGetsWholeBuffers) {
    Bytes data = DeflateCorpus::FromText(DeflateCorpus::EnglishText(300000, 7));
    uint32_t seed = 3;
    for (size_t i = 0; i < data.size(); i += 3)
        data[i] = static_cast<uint8_t>((seed = seed * 1103515245 + 12345) >> 24);
    for (const char level : {'s', 'n', 'x'}) {
        for (const bool deflate64 : {false, true}) {
            SCOPED_TRACE(std::string(1, level) + (deflate64 ? " deflate64" : ""));
            TAbDeflateHelper helper = LevelHelper(level);
            if (deflate64) helper.SetOptions(helper.Options() | dfoDeflate64);
            TMemoryStream source = StreamOf(data);
            WriteSizes dest;
            Deflate(source, dest, &helper);
            ASSERT_GT(dest.Sizes.size(), 3u);
            for (size_t i = 0; i + 1 < dest.Sizes.size(); ++i) EXPECT_EQ(dest.Sizes[i], 16384) << i;
        }
    }
}

} // namespace
