// Items written by peer tools: Deflate64 items from 7-Zip (long distances and
// lengths), encrypted deflated items from Info-ZIP and 7-Zip, and a wrong
// password that is refused before any output.
#include "InflateHelpers.h"
#include "PeerArchive.h"
#include "tests/support/PeerToolsSkip.h"

#include "deflate/DeflateExceptions.h"
#include "deflate/ZipCrypt.h"

#include <gtest/gtest.h>

using namespace inflate_test;

TEST(InflatePeer, SevenZipDeflate64) {
    SKIP_WITHOUT_PEER_TOOLS();
    TTempFolder Dir;
    // A random block repeated at distances beyond 32 KiB, and long runs
    // that only lengths above 258 cover well.
    const Bytes Block = SampleRandom(40000, 11);
    Bytes Far = Block;
    for (int I = 0; I < 6; ++I) Far.insert(Far.end(), Block.begin(), Block.end());
    const Bytes Runs = SampleRuns(200000, 12);
    const Bytes Text = SampleText(300000, 13);
    peer::WriteFile(Dir / "far.bin", Far);
    peer::WriteFile(Dir / "runs.bin", Runs);
    peer::WriteFile(Dir / "text.txt", Text);
    ASSERT_TRUE(peer::Run(Dir, "7zz a -tzip -mm=Deflate64 -mx=9 d64.zip far.bin runs.bin text.txt"));
    const std::vector<peer::RawItem> Items = peer::ReadItems(Dir / "d64.zip");
    ASSERT_EQ(Items.size(), 3u);
    for (const peer::RawItem& Item : Items) {
        ASSERT_EQ(Item.Method, 9) << Item.Name;
        // Far only compresses this well when matches reach back 40000 bytes.
        if (Item.Name == "far.bin") {
            EXPECT_LT(Item.Data.size(), Block.size() + Block.size() / 2);
        }
        const Bytes Expected = peer::ReadFile(Dir / Item.Name);
        const Inflated Result = InflateBytes(Item.Data, 15 | dfoDeflate64);
        EXPECT_TRUE(Result.Output == Expected) << Item.Name;
        EXPECT_EQ(Result.Checksum, Item.Crc) << Item.Name;
    }
}

TEST(InflatePeer, EncryptedDeflatedItems) {
    SKIP_WITHOUT_PEER_TOOLS();
    TTempFolder Dir;
    const Bytes Text = SampleText(120000, 21);
    peer::WriteFile(Dir / "notes.txt", Text);
    const struct {
        const char* Archive;
        const char* Command;
    } Cases[] = {
        {"info.zip", "zip -q -P 'mot de passe' info.zip notes.txt"},
        {"seven.zip", "7zz a -tzip -mem=ZipCrypto '-pmot de passe' seven.zip notes.txt"},
    };
    for (const auto& Case : Cases) {
        ASSERT_TRUE(peer::Run(Dir, Case.Command)) << Case.Archive;
        const std::vector<peer::RawItem> Items = peer::ReadItems(Dir / Case.Archive);
        ASSERT_EQ(Items.size(), 1u);
        const peer::RawItem& Item = Items[0];
        ASSERT_EQ(Item.Method, 8) << Case.Archive;

        TAbDeflateHelper Helper;
        Helper.SetPasswordText("mot de passe");
        Helper.SetVerifierValue(Item.Verifier());
        const Inflated Result = InflateBytes(Item.Data, 15, &Helper);
        EXPECT_TRUE(Result.Output == Text) << Case.Archive;
        EXPECT_EQ(Result.Checksum, Item.Crc) << Case.Archive;
        EXPECT_EQ(Helper.CompressedCount(), static_cast<int32_t>(Item.Data.size())) << "header included";

        // A password whose header check fails (found by decrypting the header
        // here) is refused before anything reaches the destination.
        std::string Wrong;
        for (int N = 0; Wrong.empty(); ++N) {
            const std::string Candidate = "faux" + std::to_string(N);
            TAbZipKeys Keys;
            Keys.Init(Candidate);
            Bytes Header(Item.Data.begin(), Item.Data.begin() + 12);
            Keys.Decrypt(Header.data(), 12);
            if (Header[11] != static_cast<uint8_t>(Item.Verifier() >> 24)) Wrong = Candidate;
        }
        Helper.SetPasswordText(Wrong);
        TMemoryStream Source = StreamOf(Item.Data);
        TMemoryStream Dest;
        EXPECT_THROW(Inflate(Source, Dest, &Helper), EAbInflatePasswordError) << Case.Archive;
        EXPECT_EQ(Dest.Size(), 0);
        EXPECT_EQ(Source.Position(), 0) << "the header is given back";
    }
}
