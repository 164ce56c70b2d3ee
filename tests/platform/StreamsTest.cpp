// Memory and file streams: derived size and position, full transfers, copies.
#include "platform/Streams.h"
#include "platform/Exceptions.h"
#include "platform/HostPaths.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>

namespace {

TEST(MemoryStream, WriteSeekReadAndDerivedSize) {
    TMemoryStream S;
    S.WriteBuffer("hello world", 11);
    EXPECT_EQ(S.Size(), 11);
    EXPECT_EQ(S.Position(), 11);
    S.SetPosition(6);
    char Buf[5];
    S.ReadBuffer(Buf, 5);
    EXPECT_EQ(std::string(Buf, 5), "world");
    EXPECT_EQ(S.Read(Buf, 5), 0);
    EXPECT_THROW(S.ReadBuffer(Buf, 1), EReadError);
    S.Seek(-5, soFromEnd);
    EXPECT_EQ(S.Position(), 6);
}

TEST(MemoryStream, WriteBeyondEndFillsWithZeros) {
    TMemoryStream S;
    S.Seek(4, soFromBeginning);
    S.WriteBuffer("x", 1);
    ASSERT_EQ(S.Size(), 5);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(S.Memory()), 5), std::string("\0\0\0\0x", 5));
}

TEST(Stream, CopyFromZeroCopiesWholeSource) {
    TMemoryStream Source, Dest;
    Source.WriteBuffer("abcdef", 6);
    EXPECT_EQ(Dest.CopyFrom(Source, 0), 6);
    EXPECT_EQ(Dest.Size(), 6);
    Source.SetPosition(2);
    EXPECT_EQ(Dest.CopyFrom(Source, 3), 3);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(Dest.Memory()), 9), "abcdefcde");
}

TEST(FileStream, CreateWriteReopenRead) {
    const TTempFolder Temp;
    const auto& Dir = Temp.Path();
    const std::string Name = *InternalPath((Dir / "f.bin").string());
    {
        TFileStream F(Name, fmCreate);
        F.WriteBuffer("0123456789", 10);
        F.SetSize(4);
        EXPECT_EQ(F.Size(), 4);
    }
    {
        TFileStream F(Name, fmOpenRead | fmShareDenyWrite);
        char Buf[8];
        EXPECT_EQ(F.Read(Buf, 8), 4);
        EXPECT_EQ(std::string(Buf, 4), "0123");
        EXPECT_THROW(F.Write("x", 1), EInOutError) << "a file opened to read";
    }
    EXPECT_THROW(TFileStream(Name + ".missing", fmOpenRead), EFOpenError);
    // Only regular files open: a folder or a pipe would fail later or block.
    ::mkfifo((Dir / "pipe").c_str(), 0600);
    EXPECT_THROW(TFileStream(*InternalPath((Dir / "pipe").string()), fmOpenRead), EFOpenError);
    EXPECT_THROW(TFileStream(*InternalPath(Dir.string()), fmOpenRead), EFOpenError);
    int32_t Code = 0;
    EXPECT_FALSE(TFileStream::TryOpen(Name + ".missing", fmOpenRead, Code));
    EXPECT_EQ(Code, 2);
    EXPECT_TRUE(TFileStream::TryOpen(Name, fmOpenRead, Code));
    EXPECT_EQ(Code, 0);
    EXPECT_THROW(TFileStream("C:\\nowhere\\f.bin", fmCreate), EFCreateError);
}

TEST(HostPaths, DriveZIsTheRoot) {
    EXPECT_EQ(*HostPath("Z:\\home\\ann\\a.zip"), "/home/ann/a.zip");
    EXPECT_EQ(*HostPath("a\\b"), "a/b");
    EXPECT_FALSE(HostPath("C:\\x"));
    EXPECT_FALSE(HostPath("\\\\server\\share\\x"));
    EXPECT_EQ(*InternalPath("/home/ann"), "Z:\\home\\ann");
    EXPECT_FALSE(InternalPath("/tmp/odd\\name"));
}

} // namespace
