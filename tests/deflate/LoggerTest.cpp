// The log stream: lines end in CR LF, the file is truncated, reading and
// seeking are refused except for the position query.
#include "deflate/Logger.h"

#include "platform/Exceptions.h"
#include "platform/HostPaths.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

// Writes a log over an existing file, tries the refused calls while it is open, then reads the
// file back and compares it byte for byte.
TEST(Logger, WritesLinesAndRefusesReading) {
    const TTempFolder Dir;
    const fs::path File = Dir.Path() / "inflate.log";
    // The temporary stream closes at the end of this statement, before the logger opens the same
    // file.
    std::ofstream(File) << "old content that must disappear";
    const std::string Name = *InternalPath(File.string());
    std::string Expected;
    {
        TAbLogger Log(Name);
        Log.WriteLine("INFLATING STREAM...");
        Log.WriteLine("");
        const std::string Long(5000, 'x');
        // Write adds no line end, so the expected size is 19 + 4 + 5000 = 5023.
        EXPECT_EQ(Log.Write(Long.data(), 5000), 5000);
        Expected = "INFLATING STREAM...\r\n\r\n" + Long;
        EXPECT_EQ(Log.Seek(0, soFromCurrent), static_cast<int32_t>(Expected.size()));
        char Byte;
        EXPECT_THROW(Log.Read(&Byte, 1), EAssertionFailed);
        EXPECT_THROW(Log.Seek(1, soFromBeginning), EAssertionFailed);
    }
    std::stringstream Content;
    // Binary mode keeps CR LF as it was written.
    Content << std::ifstream(File, std::ios::binary).rdbuf();
    EXPECT_EQ(Content.str(), Expected);
    EXPECT_THROW(TAbLogger(""), EAssertionFailed);
}
