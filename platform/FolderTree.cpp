// A depth-first walk through descriptors (openat with O_NOFOLLOW), so a
// folder renamed or replaced by a link during the walk is not followed.
#include "platform/FolderTree.h"

#include "platform/HostPaths.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Empties the folder open as Handle (which this call closes).
bool EmptyFolder(int Handle) {
    DIR* Listing = ::fdopendir(Handle);
    if (!Listing) {
        ::close(Handle);
        return false;
    }
    std::vector<std::string> Names;
    while (const dirent* Entry = ::readdir(Listing)) {
        const std::string Name = Entry->d_name;
        if (Name != "." && Name != "..") Names.push_back(Name);
    }
    bool Ok = true;
    const int Folder = ::dirfd(Listing);
    for (const std::string& Name : Names) {
        if (::unlinkat(Folder, Name.c_str(), 0) == 0) continue;
        if (errno != EISDIR && errno != EPERM) {
            Ok = Ok && errno == ENOENT;
            continue;
        }
        const int Child = ::openat(Folder, Name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        Ok = Child >= 0 && EmptyFolder(Child) && ::unlinkat(Folder, Name.c_str(), AT_REMOVEDIR) == 0 && Ok;
    }
    ::closedir(Listing);
    return Ok;
}

} // namespace

bool RemoveFolderTree(const std::string& Folder) {
    const auto Host = HostPath(Folder);
    if (!Host || Host->empty()) return false;
    std::string Path = *Host;
    while (Path.size() > 1 && Path.back() == '/') Path.pop_back();
    const int Handle = ::open(Path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (Handle < 0) return errno == ENOENT;
    return EmptyFolder(Handle) && ::rmdir(Path.c_str()) == 0;
}
