/*
 * Mounts a tmpfs of the given size, with mode 0777, on a fresh temporary folder and records
 * strerror when that fails. The destructor unmounts and removes the folder.
 */
#include "support/tmpfs_mount.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/mount.h>
#include <unistd.h>

namespace test_support {

namespace fs = std::filesystem;

TmpfsMount::TmpfsMount(std::string_view size)
{
    std::string pattern = (fs::temp_directory_path() / "files-tmpfs-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        m_error = std::strerror(errno);
        return;
    }
    m_path = pattern;
    std::string options = "size=" + std::string(size) + ",mode=0777";
    if (::mount("tmpfs", m_path.c_str(), "tmpfs", 0, options.c_str()) != 0) {
        m_error = std::strerror(errno);
        return;
    }
    m_mounted = true;
}

TmpfsMount::~TmpfsMount()
{
    // MNT_DETACH unmounts even while files are still open, so the rmdir that follows finds an
    // empty folder.
    if (m_mounted)
        ::umount2(m_path.c_str(), MNT_DETACH);
    if (!m_path.empty())
        ::rmdir(m_path.c_str());
}

} // namespace test_support
