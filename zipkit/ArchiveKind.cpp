// Kind detection. Probes read through a shared read-only file stream and
// leave nothing open; the cabinet probe only checks the signature, since no
// cabinet archive is ever opened. Without the extension's help, content is
// probed in the order that avoids false matches: a tar header and the gzip
// magic sit at the start, while a zip's end record is searched from the end
// and could be found inside a tar's or an executable's data.
#include "zipkit/ArchiveKind.h"

#include "gzip/GzipArchive.h"
#include "platform/FileNames.h"
#include "platform/FileSystem.h"
#include "platform/Streams.h"
#include "tar/TarFormat.h"
#include "zip/ZipProbe.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

std::string UpperExtension(const std::string& FileName) {
    std::string Ext = ExtractFileExt(FileName);
    std::transform(Ext.begin(), Ext.end(), Ext.begin(),
                   [](char C) { return C >= 'a' && C <= 'z' ? static_cast<char>(C - 'a' + 'A') : C; });
    return Ext;
}

bool ProbeCabinet(TStream& Source) {
    std::array<char, 4> Signature{};
    Source.SetPosition(0);
    return Source.Read(Signature.data(), 4) == 4 && std::memcmp(Signature.data(), "MSCF", 4) == 0;
}

TAbArchiveType ProbeContent(const std::string& Ext, TStream& Source) {
    if (Ext == ".EXE") return static_cast<TAbArchiveType>(ProbeSelfExtracting(Source));
    if (Ext == ".ZIP" || Ext == ".JAR") return static_cast<TAbArchiveType>(ProbeZip(Source));
    if (Ext == ".TAR") return ProbeTar(Source) ? akTar : akUnknown;
    if (Ext == ".GZ" || Ext == ".TGZ") return ProbeGzip(Source, Ext == ".TGZ");
    if (Ext == ".CAB") return ProbeCabinet(Source) ? akCabinet : akUnknown;
    return akUnknown;
}

TAbArchiveType ContentKind(TStream& Source) {
    if (ProbeTar(Source)) return akTar;
    if (const TAbArchiveType Gzip = ProbeGzip(Source, false); Gzip != akUnknown) return Gzip;
    if (ProbeSelfExtracting(Source)) return akSelfExtractingZip;
    switch (ProbeZip(Source)) {
    case 1:
        return akZip;
    case 2:
        return akSpannedZip;
    default:
        return akUnknown;
    }
}

TAbArchiveType KindOfUpperExtension(const std::string& Ext) {
    if (Ext == ".ZIP" || Ext == ".JAR") return akZip;
    if (Ext == ".TAR") return akTar;
    if (Ext == ".GZ") return akGzip;
    if (Ext == ".TGZ") return akGzippedTar;
    if (Ext == ".CAB") return akCabinet;
    return akUnknown;
}

} // namespace

TAbArchiveType KindOfExtension(const std::string& FileName) {
    return KindOfUpperExtension(UpperExtension(FileName));
}

TAbArchiveType DetectArchiveKind(const std::string& FileName) {
    std::string Ext = UpperExtension(FileName);
    if (FileExists(FileName)) {
        TFileStream File(FileName, fmOpenRead | fmShareDenyNone);
        if (File.Size() != 0) {
            const TAbArchiveType Kind = ProbeContent(Ext, File);
            return Kind != akUnknown ? Kind : ContentKind(File);
        }
    }
    return KindOfUpperExtension(Ext);
}
