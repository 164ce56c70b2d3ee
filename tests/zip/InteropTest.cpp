// Interoperation with the peer tools: every item of archives made by Info-ZIP
// zip, 7-Zip, Python's zipfile and bsdtar extracts identical and tests sound
// here; archives written here with every method and Deflate option, with and
// without a password, test sound and extract identical with each peer.
#include "ItemHooks.h"
#include "PeerTools.h"

#include "archive/Errors.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

using namespace PeerTools;
using namespace ItemHooks;

namespace {

// ASSERT_EQ returns from the function it stands in, which must be void. A command that fails is
// reported with its output and marks the test failed, but control goes back to the caller, which
// runs on with its next line.
void MustRun(const TTempFolder& Folder, const std::string& Command) {
    const TRunResult Result = RunTool(Folder.Host(), Command);
    ASSERT_EQ(Result.ExitCode, 0) << Command << "\n" << Result.Output;
}

// Sources named by their stored names: text, noise, a mixture and an empty
// file.
std::map<std::string, std::string> WriteSources(const TTempFolder& Folder) {
    std::map<std::string, std::string> Files = {
        {"text.txt", TextBytes(150000)},
        {"noise.bin", NoiseBytes(40000, 11)},
        {"mixed.dat", TextBytes(30000) + NoiseBytes(30000, 12) + TextBytes(30000)},
        {"empty.txt", ""},
    };
    for (const auto& [Name, Data] : Files) WriteFile(Folder.Host(Name), Data);
    return Files;
}

TEST(Interop, ArchivesOfPeerToolsExtractAndTest) {
    SKIP_WITHOUT_PEER_TOOLS();
    TTempFolder Folder;
    const auto Files = WriteSources(Folder);
    const std::string List = "text.txt noise.bin mixed.dat empty.txt";
    // The index of a file in the argument list picks its method by parity: text.txt and mixed.dat
    // (0 and 2) are stored, noise.bin and empty.txt (1 and 3) are deflated. One archive so holds
    // both kinds.
    const std::string Python = "import sys,zipfile\n"
                               "with zipfile.ZipFile(sys.argv[1],'w') as z:\n"
                               " for i,n in enumerate(sys.argv[2:]):\n"
                               "  "
                               "z.write(n,compress_type=[zipfile.ZIP_STORED,"
                               "zipfile.ZIP_DEFLATED][i%2])\n";
    WriteFile(Folder.Host("make.py"), Python);
    struct TCase {
        const char* Archive;
        const char* Command; // {} stands for the file list
        const char* Password;
    };
    const TCase Cases[] = {
        {"zip0.zip", "zip -q -0 zip0.zip {}", ""},
        {"zip1.zip", "zip -q -1 zip1.zip {}", ""},
        {"zip6.zip", "zip -q -6 zip6.zip {}", ""},
        {"zip9.zip", "zip -q -9 zip9.zip {}", ""},
        {"zipP0.zip", "zip -q -0 -P Secret1 zipP0.zip {}", "Secret1"},
        {"zipP6.zip", "zip -q -6 -P Secret1 zipP6.zip {}", "Secret1"},
        {"7copy.zip", "7zz a -bd -tzip -mm=Copy 7copy.zip {} >/dev/null", ""},
        {"7deflate.zip", "7zz a -bd -tzip -mm=Deflate -mx=9 7deflate.zip {} >/dev/null", ""},
        {"7deflate64.zip", "7zz a -bd -tzip -mm=Deflate64 7deflate64.zip {} >/dev/null", ""},
        {"7crypto.zip", "7zz a -bd -tzip -mem=ZipCrypto -pSecret2 7crypto.zip {} >/dev/null", "Secret2"},
        {"python.zip", "python3 make.py python.zip {}", ""},
        {"bsdtar.zip", "bsdtar -a -cf bsdtar.zip {}", ""},
        {"bsdstore.zip", "bsdtar --options zip:compression=store -a -cf bsdstore.zip {}", ""},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Archive);
        std::string Command = Case.Command;
        // The command must contain the marker: find would otherwise give npos, and replace would
        // throw std::out_of_range.
        Command.replace(Command.find("{}"), 2, List);
        MustRun(Folder, Command);
        auto Archive = Open(Folder.Internal(Case.Archive));
        // The password is set after Open has loaded the list of items, since it is needed for
        // their data and not for the list. Cases without encryption pass an empty one.
        Archive->SetPassword(Case.Password);
        // Without this check an archive listing too few items would pass, because the loop below
        // visits just the items that were found.
        ASSERT_EQ(Archive->Count(), 4);
        for (int32_t I = 0; I < Archive->Count(); ++I) {
            TAbZipItem& Item = ItemAt(*Archive, I);
            SCOPED_TRACE(Item.GetStoredName());
            // The expected bytes are looked up by stored name, so the order in which a peer stores
            // the files does not matter. A name that differs from the source, for example by a
            // folder prefix, makes at() throw.
            EXPECT_EQ(Extract(*Archive, I), Files.at(Item.GetStoredName()));
            EXPECT_NO_THROW(TestItemData(*Archive, Item));
        }
    }
}

// The name ties a source file to the settings it is added with: method 1 with option 2 gives
// m1o2.dat. The loop that writes the sources and the loop that adds them both build names here, so
// their ranges must stay equal.
std::string ExpectedName(int Method, int Option) {
    return "m" + std::to_string(Method) + "o" + std::to_string(Option) + ".dat";
}

TEST(Interop, ArchivesWrittenHerePassEveryPeer) {
    SKIP_WITHOUT_PEER_TOOLS();
    TTempFolder Folder;
    std::map<std::string, std::string> Files;
    for (int Method = smStored; Method <= smBestMethod; ++Method)
        for (int Option = doInvalid; Option <= doSuperFast; ++Option) {
            // The seed varies length and noise from file to file, so that mixed-up items show.
            // Method 1 with option 2 gives seed 12: 12000 + 12 * 97 = 13164 bytes of text, 2000 of
            // noise and 3000 more of text.
            const uint32_t Seed = static_cast<uint32_t>(Method * 10 + Option);
            const std::string Name = ExpectedName(Method, Option);
            Files[Name] = TextBytes(12000 + Seed * 97) + NoiseBytes(2000, Seed) + TextBytes(3000);
            WriteFile(Folder.Host(Name), Files[Name]);
        }
    Files["empty.txt"] = "";
    WriteFile(Folder.Host("empty.txt"), "");

    for (const std::string Password : {"", "Pass word"}) {
        SCOPED_TRACE("password '" + Password + "'");
        const std::string Zip = Password.empty() ? "plain.zip" : "crypt.zip";
        // The archive is opened below for reading and writing, not with fmCreate, so a file must
        // already be there. An empty one stands for an archive without items.
        WriteFile(Folder.Host(Zip), "");
        {
            // This object lives in a block of its own, so it is destroyed before the same file is
            // opened again for reading and handed to the peers.
            auto Archive =
                std::make_unique<TAbZipArchive>(Folder.Internal(Zip), fmOpenReadWrite | fmShareDenyNone);
            Install(*Archive);
            Archive->Load();
            // AddFiles gets bare file names below, so the base directory has to be the folder that
            // holds the sources.
            Archive->SetBaseDirectory(Folder.Internal());
            Archive->SetPassword(Password);
            for (int Method = smStored; Method <= smBestMethod; ++Method)
                for (int Option = doInvalid; Option <= doSuperFast; ++Option) {
                    Archive->SetCompressionMethodToUse(static_cast<TAbZipSupportedMethod>(Method));
                    Archive->SetDeflationOption(static_cast<TAbZipDeflationOption>(Option));
                    Archive->AddFiles(ExpectedName(Method, Option), 0);
                    // Saving after each addition keeps one pair of settings per item; with a
                    // single save at the end, the items could be coded with the last pair. It also
                    // makes later saves work on an archive that already has items.
                    Archive->Save();
                }
            Archive->AddFiles("empty.txt", 0);
            Archive->Save();
        }
        auto Archive = Open(Folder.Internal(Zip));
        Archive->SetPassword(Password);
        ASSERT_EQ(Archive->Count(), static_cast<int32_t>(Files.size()));
        for (int32_t I = 0; I < Archive->Count(); ++I) {
            EXPECT_EQ(Extract(*Archive, I), Files.at(ItemAt(*Archive, I).GetStoredName()));
            EXPECT_NO_THROW(TestItemData(*Archive, ItemAt(*Archive, I)));
        }

        // The quotes keep "Pass word" one shell argument in spite of its space. They also keep an
        // empty password as an argument of its own, without which the output folder would move
        // from sys.argv[3] to sys.argv[2].
        const std::string P = "'" + Password + "'";
        // testzip returns the name of the first bad item or None, so the assert turns damage into
        // a nonzero exit code that MustRun sees. setpassword takes bytes, hence the encode.
        const std::string Py = "import sys,zipfile\n"
                               "z=zipfile.ZipFile(sys.argv[1])\n"
                               "z.setpassword(sys.argv[2].encode())\n"
                               "assert z.testzip() is None\n"
                               "z.extractall(sys.argv[3])\n";
        WriteFile(Folder.Host("check.py"), Py);
        // The first string also names the output folder: a peer's command must extract to "out-"
        // plus that string, which is where the loop below clears and reads. bsdtar needs the mkdir
        // because -C changes into an existing folder.
        const std::vector<std::pair<std::string, std::string>> Peers = {
            {"unzip", "unzip -tq -P " + P + " " + Zip + " && unzip -q -P " + P + " " + Zip + " -d out-unzip"},
            {"7zz", "7zz t -p" + P + " " + Zip + " >/dev/null && 7zz x -bd -p" + P + " -oout-7zz " + Zip +
                        " >/dev/null"},
            {"python", "python3 check.py " + Zip + " " + P + " out-python"},
            {"bsdtar", "mkdir out-bsdtar && bsdtar -xf " + Zip +
                           (Password.empty() ? "" : " --passphrase " + P) + " -C out-bsdtar"},
        };
        for (const auto& [Peer, Command] : Peers) {
            SCOPED_TRACE(Peer);
            // Both password rounds share one temporary folder. Without the removal, files left by
            // the plain round could satisfy the comparison for the encrypted one, and bsdtar's
            // mkdir would fail.
            MustRun(Folder, "rm -rf out-" + Peer + " && " + Command);
            for (const auto& [Name, Data] : Files)
                EXPECT_EQ(ReadFile(Folder.Host("out-" + Peer + "/" + Name)), Data) << Name;
        }
    }
}

} // namespace
